#pragma once
#include <string>
#include <vector>

namespace ts {
// Reads the current GL read framebuffer (width × height) and writes it as a PNG.
bool writeScreenshot(const std::string& path, int width, int height, std::string* why);
// The current GL read framebuffer as RGBA, top row first, alpha opaque.
std::vector<unsigned char> readPixels(int width, int height);
// Writes RGBA pixels (top row first) as a PNG.
bool writePng(const std::string& path, int width, int height, const unsigned char* rgba,
              std::string* why);
}  // namespace ts
