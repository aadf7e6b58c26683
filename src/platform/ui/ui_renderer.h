#pragma once
// Draws every canvas with OpenGL after the 3D frame: one small batcher, its own shaders (kept
// within GLES 3.0), rounded shapes as distance fields and text from the distance-field font.
// Needs a current GL context; the toolkit itself does not.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/ui.h"

namespace ts {

class UiRenderer final : public UiPainter {
  public:
    // nullptr with the reason in `why` (a missing font names its file and package).
    static std::unique_ptr<UiRenderer> create(const std::string& fontDir, std::string* why);
    ~UiRenderer() override;
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Draws the event system's canvases into the default framebuffer of that size.
    void render(const EventSystem& es, int width, int height);

    void setClip(const Rect* r) override;
    void roundRect(const Rect& r, float radius, Color top, Color bottom, float stroke,
                   float softness) override;
    void shadowedRect(const Rect& shadow, Color shade, float softness, const Rect& r, float radius,
                      Color top, Color bottom) override;
    void capsule(Vec2 a, Vec2 b, float width, Color c) override;
    void triangle(Vec2 a, Vec2 b, Vec2 c, Color color, int aaEdges) override;
    void text(const std::vector<TextRun>& runs, const Rect& r, const TextStyle& s) override;

    // Width and height of laid-out text in canvas units, on one line per '\n'.
    Vec2 measure(const std::vector<TextRun>& runs) const;
    std::size_t lastDrawCalls() const { return drawCalls_; }

  private:
    UiRenderer() = default;
    struct Vertex {
        float x, y;            // pixels
        float lx, ly;          // shape-local pixels, or atlas coordinates for text
        float sx, sy, sz, sw;  // half size, radius, stroke (or a triangle's edge distances)
        float r, g, b, a;
        float mode, soft;
    };
    bool initGl(std::string* why);
    void flush();
    void quad(const Vertex& v0, const Vertex& v1, const Vertex& v2, const Vertex& v3);
    // A rounded rectangle's quad, all of it or (with `hole`, in pixels, inside it) the four
    // bands round the hole; returns the hole's corners as the rectangle draws them.
    struct Box;
    Box box(const Rect& r, float radius, Color top, Color bottom, float stroke, float softness);
    void emit(const Box& b, const Rect* hole);

    uifont::Atlas atlas_;
    uifont::LayoutCache layouts_;
    std::vector<Vertex> verts_;
    // Where the scissor changes in verts_: the frame's vertices are uploaded once, then drawn
    // clip by clip.
    struct Clip {
        std::size_t first = 0;
        bool on = false;
        int x = 0, y = 0, w = 0, h = 0;
    };
    std::vector<Clip> clips_{Clip{}};  // never empty: the first starts unclipped
    // The frame's runs of one shape kind, grouped for drawing (groupRuns), and the vertices in
    // the groups' order.
    static constexpr std::size_t kNoRun = ~std::size_t{0};
    struct Run {
        std::size_t first, end;
        std::array<float, 4> box;  // x0, y0, x1, y1 in pixels
        std::size_t next;          // the group's next run
    };
    struct Group {
        float mode;
        std::size_t clip, firstRun, lastRun;
    };
    void groupRuns(std::size_t first, std::size_t stop, std::size_t clip);
    std::vector<Run> runs_;
    std::vector<Group> groups_;
    std::vector<Vertex> ordered_;
    std::array<unsigned, 3> progs_{};  // by shape kind: rounded box, glyph, triangle
    unsigned vao_ = 0, vbo_ = 0, tex_ = 0;
    std::array<int, 3> uScreen_{-1, -1, -1};
    std::array<int, 2> screenSet_{0, 0};  // the size uScreen_ holds
    int width_ = 0, height_ = 0;
    std::size_t drawCalls_ = 0;
};

}  // namespace ts
