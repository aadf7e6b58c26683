/*
 * Captures the GL read framebuffer to a PNG: the size is checked, the pixels are fetched and
 * turned upright, then stb encodes them. The GL context must be current on the calling thread.
 */
#include "platform/render/screenshot.h"

#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_UNUSED
#include <stb_image_write.h>

#include "platform/render/gl.h"

namespace ts {

bool writePng(const std::string& path, int width, int height, const unsigned char* rgba,
              std::string* why) {
    // The last argument is the row stride in bytes, so rows must be packed without gaps. stb
    // returns 0 on failure.
    if (stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4) == 0) {
        if (why) *why = "cannot write " + path;
        return false;
    }
    return true;
}

std::vector<unsigned char> readPixels(int width, int height) {
    // Must come before the size is computed: a negative width cast to size_t would ask for an
    // enormous buffer.
    if (width <= 0 || height <= 0) return {};
    std::vector<unsigned char> px(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL's rows run bottom-up; PNG's top-down. Alpha is forced opaque: the sky has none.
    std::vector<unsigned char> flipped(px.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        // With height 3, output row 0 comes from GL row 2, row 1 from row 1 and row 2 from row 0.
        const unsigned char* src = px.data() + (static_cast<size_t>(height - 1 - y) * row);
        unsigned char* dst = flipped.data() + static_cast<size_t>(y) * row;
        for (size_t i = 0; i < row; i += 4) {
            dst[i] = src[i];
            dst[i + 1] = src[i + 1];
            dst[i + 2] = src[i + 2];
            dst[i + 3] = 255;
        }
    }
    return flipped;
}

bool writeScreenshot(const std::string& path, int width, int height, std::string* why) {
    if (width <= 0 || height <= 0) {
        if (why) *why = "nothing to capture";
        return false;
    }
    const std::vector<unsigned char> px = readPixels(width, height);
    return writePng(path, width, height, px.data(), why);
}

}  // namespace ts
