#pragma once
// The OpenGL entry points: libepoxy's OpenGL 3.3 core on the desktop, the GLES 3.0 headers
// (WebGL 2) in the browser. The game's shaders are written in the subset both accept; only the
// version line differs.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace ts {
#ifdef __EMSCRIPTEN__
inline constexpr const char* kGlslVersion = "#version 300 es\n";
// The page's framebuffer has no alpha, and GLES resolves a multisampled picture into it only
// from a target of the same format.
inline constexpr GLenum kTargetColorFormat = GL_RGB8;
#else
inline constexpr const char* kGlslVersion = "#version 330 core\n";
inline constexpr GLenum kTargetColorFormat = GL_RGBA8;
#endif
}  // namespace ts
