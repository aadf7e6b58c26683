#pragma once
// The game window and its OpenGL 3.3 core context. With `offscreen`, SDL's offscreen video
// driver gives a real GL context (EGL on Mesa) with no display, for screenshots in CI.
// The window's own framebuffer is never multisampled: the renderer draws the 3D picture into
// its own target (multisampled as the settings say, at the render scale) and resolves it
// there, so a window and an offscreen run present, and screenshot, the same picture.

#include <memory>
#include <string>

struct SDL_Window;

namespace ts {

struct WindowOptions {
    std::string title = "Tight Spot";
    // The window's class (X11) and app id (Wayland): the desktop entry's name, so that the
    // desktop shows the game's icon on it. The player's own SDL_VIDEO_*_WMCLASS wins.
    std::string appId = "com.tightspot.game";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool offscreen = false;
    bool vsync = true;
};

class Window {
  public:
    // nullptr with the reason in `why` when no window or context can be had.
    static std::unique_ptr<Window> open(const WindowOptions& opts, std::string* why);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void swap();
    void makeCurrent();
    // Drawable size in pixels.
    int width() const;
    int height() const;
    bool offscreen() const { return opts_.offscreen; }
    bool fullscreen() const { return fullscreen_; }
    void setFullscreen(bool on);
    // Windowed, borderless on the desktop's mode, or fullscreen in the display mode nearest
    // `width`x`height` at `hz` (0 0 0: the desktop's own). False, with the reason, on failure.
    enum class Mode { Windowed, Borderless, Fullscreen };
    bool setMode(Mode mode, int width, int height, int hz, std::string* why);
    // Swap interval: adaptive vsync where offered, then plain; off.
    void setVsync(bool on);
    void setTitle(const std::string& title);
    SDL_Window* sdl() const { return window_; }

  private:
    Window() = default;
    WindowOptions opts_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
};

}  // namespace ts
