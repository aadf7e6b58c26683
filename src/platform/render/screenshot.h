#pragma once
#include <string>

namespace ts {
// Reads the current GL read framebuffer (width × height) and writes it as a PNG.
bool writeScreenshot(const std::string& path, int width, int height, std::string* why);
// Writes RGBA pixels (top row first) as a PNG.
bool writePng(const std::string& path, int width, int height, const unsigned char* rgba,
              std::string* why);
}  // namespace ts
