/*
 * Opens one SDL window with its OpenGL context and wraps presenting, size, fullscreen and swap
 * interval around them. open() chooses the driver, starts SDL's video system, makes window and
 * context, and only then sets vsync and logs the GL strings. The options are kept with the window
 * because offscreen runs turn later fullscreen and vsync requests into no-ops or "off".
 * fullscreen_ follows what SDL accepted, not what was asked for.
 */
#include "platform/render/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "platform/engine/log.h"
#include "platform/render/gl.h"

namespace ts {

std::unique_ptr<Window> Window::open(const WindowOptions& opts, std::string* why) {
    // SDL picks its video driver when the subsystem starts, so the hint and the class names below
    // must be set before SDL_InitSubSystem().
    if (opts.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (!opts.appId.empty()) {
        setenv("SDL_VIDEO_X11_WMCLASS", opts.appId.c_str(), 0);
        setenv("SDL_VIDEO_WAYLAND_WMCLASS", opts.appId.c_str(), 0);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (why) *why = std::string("cannot start the video system: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    w->opts_ = opts;

    // The attributes only count for a window made after them, so they come before
    // SDL_CreateWindow(). On failure both handles are null again.
    auto create = [&]() -> bool {
#ifdef __EMSCRIPTEN__
        // WebGL 2, which is OpenGL ES 3.0.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        // High DPI lets the drawable have more pixels than the window's nominal size, which is why
        // width() and height() ask for the drawable.
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (opts.fullscreen && !opts.offscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        w->window_ = SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                      SDL_WINDOWPOS_CENTERED, opts.width, opts.height, flags);
        if (w->window_ == nullptr) return false;
        w->context_ = SDL_GL_CreateContext(w->window_);
        if (w->context_ == nullptr) {
            SDL_DestroyWindow(w->window_);
            w->window_ = nullptr;
            return false;
        }
        return true;
    };
    if (!create()) {
        if (why) *why = std::string("cannot create an OpenGL 3.3 window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    w->fullscreen_ = opts.fullscreen && !opts.offscreen;
    // The swap interval and glGetString() act on the current context, so this comes first.
    SDL_GL_MakeCurrent(w->window_, w->context_);
    w->setVsync(opts.vsync);
    log::info("OpenGL {} on {}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return w;
}

// Taken down in reverse: the context before its window, the video system last.
Window::~Window() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}
void Window::makeCurrent() {
    SDL_GL_MakeCurrent(window_, context_);
}

// Asked of SDL on each call, so it follows a resize without anything to update.
int Window::width() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int Window::height() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

// fullscreen_ does not tell borderless from a real display mode, so `on` does nothing in either. A
// refused change leaves the flag as it was.
void Window::setFullscreen(bool on) {
    if (opts_.offscreen || on == fullscreen_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        fullscreen_ = on;
}

bool Window::setMode(Mode mode, int width, int height, int hz, std::string* why) {
    if (opts_.offscreen) return true;
    auto fail = [why](const char* what) {
        if (why) *why = std::string(what) + ": " + SDL_GetError();
        return false;
    };
    if (mode == Mode::Windowed) {
        if (SDL_SetWindowFullscreen(window_, 0) != 0) return fail("cannot leave fullscreen");
        fullscreen_ = false;
        return true;
    }
    if (mode == Mode::Fullscreen) {
        // A failed lookup gives a negative index, which becomes display 0.
        const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
        SDL_DisplayMode want{}, got{};
        // Starting from the desktop's mode means a zero width or height keeps the desktop's size,
        // while `hz` always replaces the rate. SDL reads a rate of 0 as the desktop's.
        SDL_GetDesktopDisplayMode(display, &want);
        if (width > 0 && height > 0) {
            want.w = width;
            want.h = height;
        }
        want.refresh_rate = hz;
        if (SDL_GetClosestDisplayMode(display, &want, &got) == nullptr)
            return fail("the display has no such mode");
        // The display mode is set before the switch below, which then uses it.
        if (SDL_SetWindowDisplayMode(window_, &got) != 0)
            return fail("cannot set the display mode");
    }
    const Uint32 flag =
        mode == Mode::Fullscreen ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (SDL_SetWindowFullscreen(window_, flag) != 0) return fail("cannot go fullscreen");
    fullscreen_ = true;
    return true;
}

void Window::setVsync(bool on) {
    if (on && !opts_.offscreen) {
        // A nonzero result means adaptive vsync was refused, and plain vsync is asked for instead.
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
}

void Window::setTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
}

}  // namespace ts
