/*
 * Paints 2D shapes and text as coloured triangles over the finished picture, in OpenGL. Painting
 * calls scale their input to pixels and append vertices to one shared list, while clip changes
 * record where in that list they begin. Flushing cuts the list into runs of one shape kind,
 * regroups them where the order cannot be seen, uploads the vertices once and draws each group
 * with its kind's shader. The font atlas must be built before the GL objects, because its pixels
 * become the texture. Flushing relies on the vertex array and buffer that the frame's setup has
 * bound.
 */
#include "platform/ui/ui_renderer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/log.h"
#include "platform/render/gl.h"

namespace ts {
namespace {

// Positions arrive in pixels with y pointing down and leave in clip space with y up. On an 800 by
// 600 screen (0, 0) becomes (-1, 1) and (800, 600) becomes (1, -1). The text has no version line,
// since compile() puts one in front.
const char* kVertex = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aLocal;
layout(location = 2) in vec4 aShape;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec2 aMode;
uniform vec2 uScreen;
out vec2 vLocal;
out vec4 vShape;
out vec4 vColor;
out vec2 vMode;
void main() {
    vLocal = aLocal;
    vShape = aShape;
    vColor = aColor;
    vMode = aMode;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// The varyings change meaning with MODE. For boxes vLocal is the offset from the centre and vShape
// holds half width, half height, radius and stroke; for glyphs vLocal is the texture coordinate;
// for triangles vShape.xyz are distances to the edges. roundBox is negative inside: with half size
// (50, 20) and radius 5 the centre gives -20 and the point (50, 0) gives 0, which is half
// coverage. A stroke of 2 keeps only distances from -2 to 0.
const char* kFragment = R"(precision mediump float;
in vec2 vLocal;
in vec4 vShape;
in vec4 vColor;
in vec2 vMode;
uniform sampler2D uFont;
out vec4 fragColor;
float roundBox(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
// One program per MODE: a software rasteriser works both sides of a branch for every pixel,
// so a box does not pay for the font's texture nor a glyph for the box's distance.
void main() {
#if MODE == 0
    float d = roundBox(vLocal, vShape.xy, vShape.z);
    if (vShape.w > 0.0) d = abs(d + vShape.w * 0.5) - vShape.w * 0.5;
    float a = clamp(0.5 - d / max(vMode.y, 1.0), 0.0, 1.0);
#elif MODE == 1
    float dist = texture(uFont, vLocal).r;
    float w = max(fwidth(dist) * 0.7, 0.002);
    float a = smoothstep(0.5 - w - vMode.y * 0.16, 0.5 + w, dist);
#else
    float d = min(min(vShape.x, vShape.y), vShape.z);
    float a = clamp(d + 0.35, 0.0, 1.0);
#endif
    fragColor = vec4(vColor.rgb, vColor.a * a);
}
)";

// GL joins the three strings, so the version stays first and the defines come before the code that
// tests them. Returns 0 on failure, with the shader already deleted and the log in why if the
// caller passed one.
unsigned compile(GLenum type, const char* src, std::string* why, const char* defines = "") {
    GLuint s = glCreateShader(type);
    const char* parts[3] = {kGlslVersion, defines, src};
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[1024];
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        if (why) *why = std::string("UI shader: ") + buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// The atlas comes first because initGl uploads its pixels. If either step fails, leaving the
// function destroys r, and the destructor releases what was made so far. The GL context must be
// current.
std::unique_ptr<UiRenderer> UiRenderer::create(const std::string& fontDir, std::string* why) {
    std::unique_ptr<UiRenderer> r(new UiRenderer());
    if (!r->atlas_.build(fontDir, why)) return nullptr;
    if (!r->initGl(why)) return nullptr;
    return r;
}

// Zero names are skipped, so this also serves an object whose setup stopped halfway. It needs the
// GL context to be current still.
UiRenderer::~UiRenderer() {
    for (unsigned p : progs_)
        if (p) glDeleteProgram(p);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (tex_) glDeleteTextures(1, &tex_);
}

// One vertex shader is shared by all the programs. The array buffer binding and the unpack
// alignment are put back on success; the program, vertex array and 2D texture bindings end at 0.
bool UiRenderer::initGl(std::string* why) {
    GLint prevBuffer = 0, prevUnpack = 4;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &prevBuffer);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &prevUnpack);
    GLuint vs = compile(GL_VERTEX_SHADER, kVertex, why);
    if (!vs) return false;
    // The index m is both the MODE compiled in and the mode number stored in the vertices, so the
    // order of progs_ must match the branches in kFragment.
    for (std::size_t m = 0; m < progs_.size(); ++m) {
        const std::string define = "#define MODE " + std::to_string(m) + "\n";
        GLuint fs = compile(GL_FRAGMENT_SHADER, kFragment, why, define.c_str());
        if (!fs) {
            glDeleteShader(vs);
            return false;
        }
        const GLuint prog = glCreateProgram();
        // Stored before the link is checked, so that the destructor deletes it if linking fails.
        progs_[m] = prog;
        glAttachShader(prog, vs);
        glAttachShader(prog, fs);
        glLinkProgram(prog);
        // A shader attached to a program is only marked for deletion here and lives until that
        // program goes.
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buf[1024];
            glGetProgramInfoLog(prog, sizeof buf, nullptr, buf);
            if (why) *why = std::string("UI shader link: ") + buf;
            glDeleteShader(vs);
            return false;
        }
        glUseProgram(prog);
        // Uniform values stay with their program, so texture unit 0 is set once. Programs that do
        // not sample the font may report location -1, which glUniform1i ignores.
        glUniform1i(glGetUniformLocation(prog, "uFont"), 0);
        uScreen_[m] = glGetUniformLocation(prog, "uScreen");
    }
    glDeleteShader(vs);
    glUseProgram(0);

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = sizeof(Vertex);
    // Each attribute reads n floats in a row from the named field, so the field order of Vertex is
    // part of the shader's contract. The vertex array remembers the buffer bound at this moment,
    // which is why vbo_ is bound first.
    auto attr = [&](GLuint i, GLint n, std::size_t off) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(off));
    };
    attr(0, 2, offsetof(Vertex, x));
    attr(1, 2, offsetof(Vertex, lx));
    attr(2, 4, offsetof(Vertex, sx));
    attr(3, 4, offsetof(Vertex, r));
    attr(4, 2, offsetof(Vertex, mode));
    glBindVertexArray(0);

    glGenTextures(1, &tex_);
    glBindTexture(GL_TEXTURE_2D, tex_);
    // The atlas has one byte per texel and no padding between rows. With an alignment of 4, a row
    // of 10 texels would be read as 12 bytes and the picture would skew.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_.width(), atlas_.height(), 0, GL_RED,
                 GL_UNSIGNED_BYTE, atlas_.pixels().data());
    // glTexImage2D has copied the pixels by now, so they can go; before the upload this would
    // leave nothing to send.
    atlas_.dropPixels();
    // The default minifying filter wants mipmaps, and without them the texture would count as
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, prevUnpack);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(prevBuffer));
    return true;
}

// A size of zero or less returns before any GL state is touched. Framebuffer 0, the viewport and
// the blend factors stay set afterwards and the scissor test ends off, so code that runs later
// finds them that way.
void UiRenderer::render(const EventSystem& es, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // Set before painting, because setClip needs the height to turn y over.
    width_ = width;
    height_ = height;
    drawCalls_ = 0;

    // Only what the UI needs is set, and the switches the 3D pass may count on are put back.
    GLint prevProgram = 0, prevVao = 0, prevTex = 0, prevActive = 0, prevBuffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prevProgram);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &prevBuffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &prevVao);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &prevActive);
    // The texture binding belongs to the active unit, so the old unit is read first, then unit 0
    // is selected, and only then is its texture asked for.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTex);
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean cull = glIsEnabled(GL_CULL_FACE);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The picture's alpha stays opaque: screenshots read it back.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The programs keep uScreen between frames, so it is sent again only when the size changes.
    if (width != screenSet_[0] || height != screenSet_[1]) {
        for (std::size_t m = 0; m < progs_.size(); ++m) {
            glUseProgram(progs_[m]);
            glUniform2f(uScreen_[m], static_cast<float>(width), static_cast<float>(height));
        }
        screenSet_ = {width, height};
    }
    glBindTexture(GL_TEXTURE_2D, tex_);
    glBindVertexArray(vao_);
    // The vertex array does not bring back this binding, and flush uploads into whatever buffer is
    // bound here.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);

    glDisable(GL_SCISSOR_TEST);
    // The shape and text calls only append to verts_, and setClip to clips_; flush turns them into
    // draws.
    es.draw(*this);
    flush();
    layouts_.endFrame();

    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(static_cast<GLuint>(prevVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(prevBuffer));
    // Unit 0 is still active here, so its texture must go back before the active unit does.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prevTex));
    glActiveTexture(static_cast<GLenum>(prevActive));
    glUseProgram(static_cast<GLuint>(prevProgram));
    glDepthMask(depthMask);
    // Depth test and culling were turned off above and blending on, so each needs undoing only if
    // it was the other way before.
    if (depth) glEnable(GL_DEPTH_TEST);
    if (cull) glEnable(GL_CULL_FACE);
    if (!blend) glDisable(GL_BLEND);
}

namespace {
// Boxes are left, top, right, bottom. The comparison is strict, so a shared edge alone does not
// count; the margin groupRuns adds makes it count.
bool overlaps(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}
}  // namespace

// Within one clip, the runs of one shape kind are drawn together where nothing of another
// kind between them shares a pixel with them: each program switch costs a software GL a
// fresh shader state, and moving a run past runs it does not touch changes no pixel.
void UiRenderer::groupRuns(std::size_t first, std::size_t stop, std::size_t clip) {
    // Groups before this index belong to earlier clips and must not be joined, as they are drawn
    // under another scissor. Within the clip a run joins the latest group of its kind unless a
    // group in between touches it. For box A, text B, box C, the boxes draw together before B if C
    // is clear of B; otherwise C starts a third group.
    const std::size_t groupsFrom = groups_.size();
    while (first < stop) {
        const float mode = verts_[first].mode;
        std::size_t end = first + 1;
        std::array<float, 4> box{verts_[first].x, verts_[first].y, verts_[first].x,
                                 verts_[first].y};
        for (; end < stop && verts_[end].mode == mode; ++end) {
            box[0] = std::min(box[0], verts_[end].x);
            box[1] = std::min(box[1], verts_[end].y);
            box[2] = std::max(box[2], verts_[end].x);
            box[3] = std::max(box[3], verts_[end].y);
        }
        // A pixel of margin: shapes that only meet at an edge count as touching.
        box = {box[0] - 1, box[1] - 1, box[2] + 1, box[3] + 1};
        std::size_t into = groups_.size();
        // Walks back from the newest group; the decrement inside the test keeps the unsigned index
        // from wrapping at zero.
        for (std::size_t g = groups_.size(); g-- > groupsFrom;) {
            // Overlap with the same kind needs no test: the run goes to the end of the group, so
            // paint order inside it holds.
            if (groups_[g].mode == mode) {
                into = g;
                break;
            }
            bool touches = false;
            // Each run's own box is tested, not one box around the group, so a run lying in a gap
            // between them can still pass.
            for (std::size_t r = groups_[g].firstRun; r != kNoRun && !touches; r = runs_[r].next)
                touches = overlaps(runs_[r].box, box);
            if (touches) break;
        }
        const std::size_t run = runs_.size();
        // Runs are linked by index, not pointer, because runs_ may move its storage as it grows.
        runs_.push_back({first, end, box, kNoRun});
        if (into == groups_.size()) {
            groups_.push_back({mode, clip, run, run});
        } else {
            runs_[groups_[into].lastRun].next = run;
            groups_[into].lastRun = run;
        }
        first = end;
    }
}

// Even an empty frame resets clips_ to one entry, since setClip reads clips_.back().
void UiRenderer::flush() {
    if (verts_.empty()) {
        clips_.assign(1, Clip{});
        return;
    }
    runs_.clear();
    groups_.clear();
    for (std::size_t c = 0; c < clips_.size(); ++c) {
        // A clip covers the vertices from its own first up to the next clip's first, and the last
        // one runs to the end. A clip set after the last shape has an empty range and is skipped.
        const std::size_t stop = c + 1 < clips_.size() ? clips_[c + 1].first : verts_.size();
        if (clips_[c].first < stop) groupRuns(clips_[c].first, stop, c);
    }
    // The whole frame's vertices go up at once, group by group; then a draw per group.
    ordered_.clear();
    for (const Group& g : groups_)
        for (std::size_t r = g.firstRun; r != kNoRun; r = runs_[r].next)
            ordered_.insert(ordered_.end(),
                            verts_.begin() + static_cast<std::ptrdiff_t>(runs_[r].first),
                            verts_.begin() + static_cast<std::ptrdiff_t>(runs_[r].end));
    // Handing over a whole new store each time lets the driver avoid waiting for draws that still
    // read the old one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ordered_.size() * sizeof(Vertex)),
                 ordered_.data(), GL_STREAM_DRAW);
    bool scissor = false;
    std::size_t clip = kNoRun, at = 0;
    for (const Group& g : groups_) {
        // Groups were made clip by clip, so those of one clip stand together and the scissor
        // changes only between clips. The kNoRun start makes the first group set its own.
        if (g.clip != clip) {
            clip = g.clip;
            const Clip& cl = clips_[clip];
            if (cl.on) {
                if (!scissor) glEnable(GL_SCISSOR_TEST);
                glScissor(cl.x, cl.y, cl.w, cl.h);
            } else if (scissor) {
                glDisable(GL_SCISSOR_TEST);
            }
            scissor = cl.on;
        }
        // ordered_ was filled by this same walk, so a running sum finds each group. Runs of 6 and
        // 12 vertices give a count of 18, and the next group starts at 18.
        std::size_t count = 0;
        for (std::size_t r = g.firstRun; r != kNoRun; r = runs_[r].next)
            count += runs_[r].end - runs_[r].first;
        // The mode is kept as a float for the vertex attribute; the limit of 2 keeps the index
        // within the three modes.
        glUseProgram(progs_[std::min<std::size_t>(static_cast<std::size_t>(g.mode), 2)]);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(at), static_cast<GLsizei>(count));
        ++drawCalls_;
        at += count;
    }
    if (scissor) glDisable(GL_SCISSOR_TEST);
    verts_.clear();
    clips_.assign(1, Clip{});
}

// Null turns clipping off. Edges round outward so that partly covered pixels stay visible, and y
// is turned over because glScissor counts from the bottom. At scale 1.5 and height 600, y 10 with
// h 21 spans 15 to 46.5, which becomes 15 to 47: scissor y 553, height 32.
void UiRenderer::setClip(const Rect* r) {
    Clip next{verts_.size()};
    if (r) {
        const float k = scale;
        const int x0 = static_cast<int>(std::floor(r->x * k));
        const int y0 = static_cast<int>(std::floor(r->y * k));
        const int x1 = static_cast<int>(std::ceil(r->xMax() * k));
        const int y1 = static_cast<int>(std::ceil(r->yMax() * k));
        // glScissor refuses negative sizes, so an inverted rectangle becomes an empty one that
        // hides everything.
        next = {verts_.size(), true, x0, height_ - y1, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    const Clip& now = clips_.back();
    if (now.on == next.on &&
        (!next.on || (now.x == next.x && now.y == next.y && now.w == next.w && now.h == next.h)))
        return;  // the same scissor: the vertices carry on in the same draws
    if (now.first == next.first)
        clips_.back() = next;  // nothing drawn under the last one
    else
        clips_.push_back(next);
}

// Corners must go round the outline in order, because the two triangles share the diagonal from v0
// to v2.
void UiRenderer::quad(const Vertex& v0, const Vertex& v1, const Vertex& v2, const Vertex& v3) {
    verts_.push_back(v0);
    verts_.push_back(v1);
    verts_.push_back(v2);
    verts_.push_back(v0);
    verts_.push_back(v2);
    verts_.push_back(v3);
}

// A rounded box in pixels: centre, half size, and in ex and ey the half size of the larger quad
// that leaves room for the soft edge. The zero defaults make a fresh one empty.
struct UiRenderer::Box {
    float cx = 0, cy = 0, hw = 0, hh = 0, rad = 0, soft = 1, stroke = 0, ex = 0, ey = 0;
    Color top, bottom;
    bool empty() const { return hw <= 0 || hh <= 0; }
    // The colour a pixel row gets: the quad's corners' mixed by height.
    Color at(float y) const {
        // Height is measured over the padded quad, not the visible shape: with cy 100 and ey 50, y
        // 75 gives 0.25. The box must not be empty, or ey could be zero.
        const float t = std::clamp((y - (cy - ey)) / (2 * ey), 0.0f, 1.0f);
        return {top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                top.b + (bottom.b - top.b) * t, top.a + (bottom.a - top.a) * t};
    }
    // The shader finds coverage from the offset to the centre, so a slice of the box shows the
    // same pixels as the whole quad would.
    Vertex vertex(float x, float y, const Color& c) const {
        return {x, y, x - cx, y - cy, hw, hh, rad, stroke, c.r, c.g, c.b, c.a, 0, soft};
    }
    // Where its coverage is whole: in from the corners' radius and the soft edge (pixels).
    Rect solid() const {
        // Coverage is full once a pixel lies half the softness inside the edge, and the inset by
        // the radius avoids the corner arcs. Radius 8 and softness 20 give an inset of 11, so a
        // half width of 50 leaves 78. A small box gives a negative size.
        const float m = std::max(rad, soft * 0.5f) + 1.0f;
        return {cx - hw + m, cy - hh + m, 2 * (hw - m), 2 * (hh - m)};
    }
};

UiRenderer::Box UiRenderer::box(const Rect& r, float radius, Color top, Color bottom, float stroke,
                                float softness) {
    const float k = scale;
    Box b;
    b.hw = r.w * k * 0.5f;
    b.hh = r.h * k * 0.5f;
    // The remaining fields stay at their defaults, so callers check empty() before using them.
    if (b.empty()) return b;
    b.cx = (r.x + r.w * 0.5f) * k;
    b.cy = (r.y + r.h * 0.5f) * k;
    // The radius stops at half the shorter side: a 100 by 20 box asked for 30 at scale 1 gets 10,
    // and its ends become half circles.
    b.rad = std::clamp(radius * k, 0.0f, std::min(b.hw, b.hh));
    // At least one pixel, which is the ordinary smoothed edge.
    b.soft = std::max(1.0f, softness * k);
    // Coverage reaches zero half the softness outside the shape, and the quad goes 1.5 pixels
    // further so it never cuts the fade.
    const float pad = b.soft * 0.5f + 1.5f;
    b.stroke = stroke * k;
    b.ex = b.hw + pad;
    b.ey = b.hh + pad;
    b.top = top;
    b.bottom = bottom;
    return b;
}

void UiRenderer::emit(const Box& b, const Rect* hole) {
    auto part = [&](float x0, float y0, float x1, float y1) {
        if (x1 <= x0 || y1 <= y0) return;
        // Colours are taken at the slice's own edges, so the gradient carries on unbroken from one
        // slice to the next.
        const Color a = b.at(y0), c = b.at(y1);
        quad(b.vertex(x0, y0, a), b.vertex(x1, y0, a), b.vertex(x1, y1, c), b.vertex(x0, y1, c));
    };
    const float x0 = b.cx - b.ex, x1 = b.cx + b.ex, y0 = b.cy - b.ey, y1 = b.cy + b.ey;
    if (hole == nullptr) {
        const Vertex v0 = b.vertex(x0, y0, b.top), v1 = b.vertex(x1, y0, b.top);
        quad(v0, v1, b.vertex(x1, y1, b.bottom), b.vertex(x0, y1, b.bottom));
        return;
    }
    // Full-width strips above and below the hole, then the two sides between them. They do not
    // overlap, so no translucent pixel is blended twice.
    part(x0, y0, x1, hole->y);
    part(x0, hole->yMax(), x1, y1);
    part(x0, hole->y, hole->x, hole->yMax());
    part(hole->xMax(), hole->y, x1, hole->yMax());
}

void UiRenderer::roundRect(const Rect& r, float radius, Color top, Color bottom, float stroke,
                           float softness) {
    const Box b = box(r, radius, top, bottom, stroke, softness);
    if (!b.empty()) emit(b, nullptr);
}

// Where both the shadow and the rectangle cover a pixel whole, the two blends are one: the
// rectangle's colour over the shadow's, drawn once. A software rasteriser pays for every pixel
// it blends, and a panel's shadow lies mostly under the panel.
void UiRenderer::shadowedRect(const Rect& shadow, Color shade, float softness, const Rect& r,
                              float radius, Color top, Color bottom) {
    const Box s = box(shadow, radius, shade, shade, 0, softness);
    const Box b = box(r, radius, top, bottom, 0, 0);
    // Inside this area both shapes have full coverage, so their colours can be mixed once at the
    // corners without regard to edges.
    const Rect hole = s.solid().intersect(b.solid());
    // An empty or small overlap takes the base class's way instead. This must come before at(),
    // which needs boxes that are not empty.
    if (s.empty() || b.empty() || hole.w < 8 || hole.h < 8) {
        UiPainter::shadowedRect(shadow, shade, softness, r, radius, top, bottom);
        return;
    }
    // The shadow goes first so that the rectangle's soft edge blends over it around the hole.
    emit(s, &hole);
    emit(b, &hole);
    auto over = [&](float y) {
        const Color c = b.at(y);
        // The blend multiplies by alpha again, so the mixed colour is divided by it here; the
        // small floor prevents dividing by zero when both are clear. With both alphas at 0.5, a is
        // 0.75 and ks 0.25: two thirds rectangle, one third shadow.
        const float a = std::max(1 - (1 - shade.a) * (1 - c.a), 1e-6f);
        const float ks = shade.a * (1 - c.a);
        return Color{(c.r * c.a + shade.r * ks) / a, (c.g * c.a + shade.g * ks) / a,
                     (c.b * c.a + shade.b * ks) / a, a};
    };
    const Color ct = over(hole.y), cb = over(hole.yMax());
    quad(b.vertex(hole.x, hole.y, ct), b.vertex(hole.xMax(), hole.y, ct),
         b.vertex(hole.xMax(), hole.yMax(), cb), b.vertex(hole.x, hole.yMax(), cb));
}

// A rounded box turned to lie along the line: corners are placed in screen space while the shader
// gets coordinates along and across it. From (0, 0) to (10, 0) with width 4 at scale 1, hx is 7
// and hy 2, so the round ends reach from -2 to 12.
void UiRenderer::capsule(Vec2 a, Vec2 b, float width, Color c) {
    const float k = scale;
    const Vec2 pa = a * k, pb = b * k;
    const float w = width * k * 0.5f;
    Vec2 d = pb - pa;
    const float len = glm::length(d);
    // Points that coincide have no direction; any unit vector will do, and the result is a dot as
    // wide as the line.
    d = len > 1e-4f ? d / len : Vec2{1, 0};
    const Vec2 n{-d.y, d.x};
    const Vec2 ctr = (pa + pb) * 0.5f;
    const float hx = len * 0.5f + w, hy = w;
    const float ex = hx + 1.5f, ey = hy + 1.5f;
    auto v = [&](float lx, float ly) {
        const Vec2 p = ctr + d * lx + n * ly;
        return Vertex{p.x, p.y, lx, ly, hx, hy, w, 0, c.r, c.g, c.b, c.a, 0, 1};
    };
    quad(v(-ex, -ey), v(ex, -ey), v(ex, ey), v(-ex, ey));
}

void UiRenderer::triangle(Vec2 a, Vec2 b, Vec2 c, Color col, int aaEdges) {
    const float k = scale;
    const Vec2 p[3] = {a * k, b * k, c * k};
    // The distance from corner i to the facing edge: the cross product is twice the area, and
    // dividing by the base leaves the height. For (0, 0), (4, 0), (0, 3), corner 0 gives 12 / 5 =
    // 2.4.
    auto height = [&](int i) {
        const Vec2 e0 = p[(i + 1) % 3], e1 = p[(i + 2) % 3];
        const Vec2 e = e1 - e0;
        const float len = glm::length(e);
        // An edge without length would divide by zero, and such a triangle has no area to fill.
        if (len < 1e-5f) return 0.0f;
        const Vec2 q = p[i] - e0;
        return std::fabs(e.x * q.y - e.y * q.x) / len;
    };
    // Each corner carries its distance to the edge it faces; interpolated, the three give a
    // fragment's distance to every edge. A hard edge reads as far away everywhere.
    float d[3][3] = {};
    for (int i = 0; i < 3; ++i) {
        // Bit i smooths the edge facing corner i, not the edge starting there: a mask of 5 smooths
        // those facing corners 0 and 2.
        const bool soft = (aaEdges >> i) & 1;
        for (int v = 0; v < 3; ++v) d[v][i] = soft ? (v == i ? height(i) : 0.0f) : 1e4f;
    }
    // The triangle is not widened, so a soft edge fades inward: the shader gives 0.35 on the edge
    // and full coverage 0.65 pixels in.
    for (int v = 0; v < 3; ++v)
        verts_.push_back(
            {p[v].x, p[v].y, 0, 0, d[v][0], d[v][1], d[v][2], 0, col.r, col.g, col.b, col.a, 2, 0});
}

// --------------------------------------------------------------------------- text

using uifont::blockSize;
using uifont::layoutText;
using uifont::Line;
using uifont::lineHeight;
using uifont::PlacedGlyph;

// Lays the runs out afresh, past the layouts_ cache, and the result does not depend on scale.
Vec2 UiRenderer::measure(const std::vector<TextRun>& runs) const {
    return blockSize(layoutText(atlas_, runs, 1.0f, 0, false));
}

// Layout and alignment stay in unscaled units, and scale enters only when pixel positions are
// made.
void UiRenderer::text(const std::vector<TextRun>& runs, const Rect& r, const TextStyle& st) {
    if (runs.empty()) return;
    const uifont::LayoutCache::Laid& laid =
        layouts_.get(atlas_, runs, r.size(), st.bestFit, st.wrap);
    const std::vector<Line>& lines = laid.lines;
    const Vec2 block = laid.block;
    // Alignment values go row by row, three to a row: 5 gives column 2 and row 1, right and
    // middle.
    const int col = static_cast<int>(st.align) % 3;  // 0 left, 1 centre, 2 right
    const int row = static_cast<int>(st.align) / 3;  // 0 top, 1 middle, 2 bottom
    // A block taller than the rectangle makes the middle offset negative, so it sticks out equally
    // above and below.
    float y = row == 0 ? r.y : row == 1 ? r.y + (r.h - block.y) * 0.5f : r.yMax() - block.y;
    const float k = scale;
    // One face sets the baseline for the whole text, so runs in different faces sit on the same
    // line.
    const float ascentFrac = atlas_.face(false).ascent() / uifont::Atlas::kBakeSize;

    auto emit = [&](bool shadowPass) {
        float ly = y;
        for (const Line& line : lines) {
            const float lh = lineHeight(line.size);
            float x0 = col == 0   ? r.x
                       : col == 1 ? r.x + (r.w - line.width) * 0.5f
                                  : r.xMax() - line.width;
            // The line is centred in its height, then the baseline is rounded to a whole pixel so
            // that letters do not blur or wobble. Size 20 in a height of 24 with an ascent of 0.8
            // lies at 18; at scale 1.3 that is 23.4, rounded to 23.
            const float base =
                std::round((ly + (lh - line.size) * 0.5f + line.size * ascentFrac) * k);
            const float left = std::round(x0 * k);
            for (const PlacedGlyph& p : line.glyphs) {
                // Glyphs without a picture need no quad; the others keep their places, since p.x
                // is already worked out.
                if (!p.g->hasBitmap) continue;
                // Turns sizes in the atlas into screen pixels: half the bake size at scale 2 gives
                // 1.
                const float gk = p.size / uifont::Atlas::kBakeSize * k;
                float px = left + p.x * k + p.g->xoff * gk;
                float py = base + p.g->yoff * gk;
                Color c = p.color;
                float soft = 0;
                if (shadowPass) {
                    // The shadow drops by a twentieth of the letter size but at least one pixel,
                    // and half as far to the right: size 40 at scale 1 moves 2 down and 1 right.
                    // Its alpha follows the text's, so both fade together.
                    const float off = std::max(1.0f, p.size * k * 0.05f);
                    px += off * 0.5f;
                    py += off;
                    c = {0.02f, 0.05f, 0.12f, c.a * 0.45f};
                    soft = 1;
                }
                const float w = p.g->w * gk, h = p.g->h * gk;
                auto v = [&](float x, float yy, float u, float vv) {
                    return Vertex{x, yy, u, vv, 0, 0, 0, 0, c.r, c.g, c.b, c.a, 1, soft};
                };
                quad(v(px, py, p.g->u0, p.g->v0), v(px + w, py, p.g->u1, p.g->v0),
                     v(px + w, py + h, p.g->u1, p.g->v1), v(px, py + h, p.g->u0, p.g->v1));
            }
            ly += lh;
        }
    };
    // The whole shadow goes before the letters, so no letter's shadow darkens its neighbour.
    if (st.shadow) emit(true);
    emit(false);
}

}  // namespace ts
