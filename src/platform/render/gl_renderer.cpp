// The GL renderer. Every mesh renderer becomes one 96-byte instance record; records are
// grouped by mesh and drawn instanced, so 500 objects cost a few dozen draw calls per pass.
// What stands still keeps its records on the GPU (still_batches.h); only what moves, and what
// is see-through, is gathered, sorted and uploaded each frame.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <span>
#include <unordered_map>
#include <utility>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/engine/files.h"
#include "platform/engine/log.h"
#include "platform/render/gl.h"
#include "platform/render/render.h"
#include "platform/render/render_quality.h"
#include "platform/render/shaders.h"
#include "platform/render/sky_parts.h"
#include "platform/render/still_batches.h"
#include "platform/render/surface_loader.h"
#include "platform/render/window.h"

namespace ts {
namespace {

using still::Instance;
using still::Run;

struct ParticleInstance {
    Vec4 posSize;
    Vec4 color;
    Vec4 shape;
};

struct DrawItem {
    const Mesh* mesh;
    Instance inst;
    float sortKey;  // view distance for transparent items
    bool decal;
    bool transparentDecal;  // a see-through mark (a tinted bay): transparent pass, decal bias
    bool transparent;
    bool additive;
    bool casts;
};

// EXT_texture_filter_anisotropic's names, which not every GL header carries.
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;
constexpr GLenum kMaxAnisotropy = 0x84FF;

// How far ahead of the gather's walk the renderers' state is fetched.
constexpr std::size_t kLookAhead = 8;

// Triangles drawn in a frame (the cached shadow layer's redraws aside) past which frames no
// longer overlap. The courses draw at most about 32000; a lot of 3000 boxes 40000 and more.
constexpr std::uint64_t kLargeFrameTriangles = 36000;

// A caster that has stood still this many frames joins the cached static shadow layer.
constexpr std::uint64_t kStillFrames = 30;

// The browser paces frames itself (and may not block on a fence).
#ifdef __EMSCRIPTEN__
constexpr bool kFenceFrames = false;
#else
constexpr bool kFenceFrames = true;
#endif

struct GpuMesh {
    std::weak_ptr<const Mesh> source;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;  // indices
    GLenum indexType = GL_UNSIGNED_SHORT;
};

class Program {
  public:
    bool build(const char* name, const char* vs, const char* fs, std::string* why,
               const std::string& defines = {}) {
        GLuint v = compile(GL_VERTEX_SHADER, vs, name, why, defines);
        if (!v) return false;
        GLuint f = compile(GL_FRAGMENT_SHADER, fs, name, why, defines);
        if (!f) {
            glDeleteShader(v);
            return false;
        }
        id = glCreateProgram();
        glAttachShader(id, v);
        glAttachShader(id, f);
        glLinkProgram(id);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetProgramInfoLog(id, sizeof log, nullptr, log);
            if (why) *why = std::string("cannot link the ") + name + " shader: " + log;
            destroy();
            return false;
        }
        return true;
    }
    // Uniform names are the renderer's own literals: looked up by their address, never copied.
    GLint loc(const char* uniform) {
        auto it = locs_.find(uniform);
        if (it != locs_.end()) return it->second;
        GLint l = glGetUniformLocation(id, uniform);
        locs_.emplace(uniform, l);
        return l;
    }
    void destroy() {
        if (id) glDeleteProgram(id);
        id = 0;
        locs_.clear();
    }
    GLuint id = 0;

  private:
    static GLuint compile(GLenum type, const char* body, const char* name, std::string* why,
                          const std::string& defines) {
        const char* src[3] = {kGlslVersion, defines.c_str(), body};
        GLuint s = glCreateShader(type);
        glShaderSource(s, 3, src, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            if (why)
                *why = std::string("cannot compile the ") + name +
                       (type == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log;
            glDeleteShader(s);
            return 0;
        }
        return s;
    }
    std::unordered_map<const char*, GLint> locs_;
};

Vec3 lin(const Color& c, float k = 1.0f) {
    return Vec3(c.r * c.r, c.g * c.g, c.b * c.b) * k;
}
Vec3 rgb(const Color& c) {
    return {c.r, c.g, c.b};
}

// Frustum planes (inward normals) of a view-projection matrix.
std::array<Vec4, 6> frustumPlanes(const Mat4& m) {
    const Mat4 t = glm::transpose(m);
    std::array<Vec4, 6> p{t[3] + t[0], t[3] - t[0], t[3] + t[1],
                          t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (auto& pl : p) pl /= glm::length(Vec3(pl));
    return p;
}

// The view distance past which the fog hides everything (a linear fog's end; where the
// squared-exponential one is 99.9% dense).
float fogCutoff(const EnvironmentSettings& env) {
    constexpr float kHuge = 1e30f;
    switch (env.fog) {
        case FogMode::Linear:
            return std::max(env.fogEnd, std::max(env.fogStart, 0.0f));
        case FogMode::Exponential2:
            return env.fogDensity > 0 ? 2.63f / env.fogDensity : kHuge;
        case FogMode::Off:
            break;
    }
    return kHuge;
}

bool sphereVisible(const std::array<Vec4, 6>& planes, const Vec3& c, float r) {
    for (const auto& p : planes)
        if (glm::dot(Vec3(p), c) + p.w < -r) return false;
    return true;
}

class GlRenderer final : public Renderer {
  public:
    GlRenderer(Engine& engine, Window& window, const RendererOptions& opts)
        : engine_(engine), window_(window), opts_(opts) {}
    ~GlRenderer() override { destroy(); }

    bool init(std::string* why) {
        // The variant without lamps that the options' shadows draw with is made now (a shader
        // that does not build fails here, with its reason); the others when a frame first asks
        // for them. A linked program the frames never use costs the driver megabytes.
        if (!buildLit(opts_.shadows != ShadowFilter::Hard, false, 0, why)) return false;
        anisotropyMax_ = maxAnisotropy();
        if (!shadow_.build("shadow", shaders::kShadowVertex, shaders::kShadowFragment, why))
            return false;
        if (!sky_.build("sky", shaders::kSkyVertex, shaders::kSkyFragment, why)) return false;
        // The particles' program waits for the first smoke or halo: many a run shows none, and
        // a linked program holds a megabyte of the driver's memory (linking it takes a
        // millisecond or two; its first draw's compile is the same either way).
        glGenBuffers(1, &instanceVbo_);
        glGenBuffers(1, &particleVbo_);
        glGenVertexArrays(1, &emptyVao_);
        glGenBuffers(1, &skyVbo_);
        glBindVertexArray(emptyVao_);
        glBindBuffer(GL_ARRAY_BUFFER, skyVbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vec2), nullptr);
        glBindVertexArray(0);
        // The particle quad and its instance attributes.
        const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f,  0.5f,
                                 -0.5f, -0.5f, 0.5f, 0.5f,  -0.5f, 0.5f};
        glGenVertexArrays(1, &particleVao_);
        glGenBuffers(1, &quadVbo_);
        glBindVertexArray(particleVao_);
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        for (GLuint a = 1; a <= 3; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        glBindVertexArray(0);
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
        samples_ = samplesFor(opts_);
        if (const GLubyte* name = glGetString(GL_RENDERER))
            name_ = reinterpret_cast<const char*>(name);
        const GLenum err = glGetError();
        if (err != GL_NO_ERROR) {
            if (why)
                *why = "the renderer's GL set-up failed (GL error " + std::to_string(err) + ")";
            return false;
        }
        return true;
    }

    bool drawsFrames() const override { return true; }
    Vec2 viewportSize() const override {
        return {static_cast<float>(window_.width()), static_cast<float>(window_.height())};
    }
    const RenderStats& stats() const override { return stats_; }
    std::string rendererName() const override { return name_; }
    void setOptions(const RendererOptions& o) override {
        const bool wasLean = lean();
        opts_ = o;
        if (lean() != wasLean) {  // the lit programs are made again, with or without textures
            leanChanged_ = true;
            dropLit();
        }
        staticChanged_ = true;  // the cached shadows follow the new shadow choices
        const int samples = samplesFor(o);
        if (samples == samples_) return;
        samples_ = samples;
        releaseTargets();  // remade with the new count by the next frame
    }
    RendererOptions options() const override { return opts_; }
    void render() override { draw(); }

  private:
    // Soft shadows take two filtered taps; a softness of 0 gets the one-tap variant. Each
    // comes with and without the lamps' loop, and open (variant 1: for draws wholly outside the
    // sun's maps, the scenery beyond the walls) without any tap: the light there is unshadowed.
    bool buildLit(bool soft, bool lamps, int variant, std::string* why) {
        const std::string defines =
            "#define SURFACE_LAYERS " + std::to_string(kSurfaceLayers) + "\n#define GLASS_LAYER " +
            std::to_string(textures::layerOf(Surface::Glass)) + ".0\n#define MAX_LIGHTS " +
            std::to_string(PointLight::kMaxLights) + "\n" + (lamps ? "#define LIGHTS 1\n" : "") +
            "#define SHADOW_TAPS " +
            (variant == 1 ? "0"
             : soft       ? "2"
                          : "1") +
            "\n" + (lean() ? "#define LEAN 1\n" : "") + (litExp2_ ? "#define FOG_EXP2 1\n" : "");
        return lit_[(soft ? 1 : 0) | (lamps ? 2 : 0)][variant].build(
            "mesh", shaders::kMeshVertex, shaders::kMeshFragment, why, defines);
    }
    void dropLit() {
        for (auto& row : lit_)
            for (Program& p : row) p.destroy();
        litFailed_ = 0;
    }
    // The lit program a frame draws with, made on first use; one that fails to build is
    // reported once and a variant that did build stands in (the full one for a draw variant).
    Program& litProgram(bool soft, bool lamps, int variant = 0) {
        const int row = (soft ? 1 : 0) | (lamps ? 2 : 0);
        Program& p = lit_[row][variant];
        const std::uint32_t bit = 1u << (row * still::kLitVariants + variant);
        if (p.id == 0 && (litFailed_ & bit) == 0) {
            std::string why;
            if (!buildLit(soft, lamps, variant, &why)) {
                log::error("{}; drawing without it", why);
                litFailed_ |= bit;
            }
        }
        if (p.id != 0) return p;
        if (variant != 0) return litProgram(soft, lamps);
        for (auto& other : lit_)
            if (other[0].id != 0) return other[0];
        return p;
    }

    void destroy() {
        for (auto& [id, m] : gpuMeshes_) release(m);
        gpuMeshes_.clear();
        recent_ = {};
        batches_.clear();
        for (auto& row : lit_)
            for (Program& p : row) p.destroy();
        if (surfaces_) glDeleteTextures(1, &surfaces_);
        if (relief_) glDeleteTextures(1, &relief_);
        surfaces_ = relief_ = 0;
        loader_.reset();
        shadow_.destroy();
        sky_.destroy();
        particle_.destroy();
        GLuint bufs[] = {instanceVbo_, particleVbo_, quadVbo_, skyVbo_};
        glDeleteBuffers(4, bufs);
        GLuint vaos[] = {emptyVao_, particleVao_};
        glDeleteVertexArrays(2, vaos);
        releaseTargets();
        waitForLastFrame();
        atlas_.release();
    }

    static void release(GpuMesh& m) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }

    // An offscreen target: colour (and depth) renderbuffers, multisampled or not.
    struct Target {
        GLuint fbo = 0, color = 0, depth = 0;
        int w = 0, h = 0, samples = 0;
        void release() {
            if (fbo) glDeleteFramebuffers(1, &fbo);
            if (color) glDeleteRenderbuffers(1, &color);
            if (depth) glDeleteRenderbuffers(1, &depth);
            *this = {};
        }
        // False when the GL cannot make it (the target is then released).
        bool make(int width, int height, int sampleCount, bool withDepth) {
            if (fbo && w == width && h == height && samples == sampleCount &&
                (depth != 0) == withDepth)
                return true;
            release();
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glGenRenderbuffers(1, &color);
            glBindRenderbuffer(GL_RENDERBUFFER, color);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, sampleCount, kTargetColorFormat,
                                             width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
            if (withDepth) {
                glGenRenderbuffers(1, &depth);
                glBindRenderbuffer(GL_RENDERBUFFER, depth);
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, sampleCount, GL_DEPTH24_STENCIL8,
                                                 width, height);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                                          GL_RENDERBUFFER, depth);
            }
            const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            if (!ok) {
                release();
                return false;
            }
            w = width;
            h = height;
            samples = sampleCount;
            return true;
        }
    };

    // One frame in flight at most besides the one being drawn. Nothing else waits on the GPU
    // when the sun's depth maps are not drawn (their render target is what makes the driver
    // finish the last frame) and an offscreen swap does not either, so a driver that queues
    // work would hold every frame's buffers until the end. The last frame's fence is set as
    // the next one starts, with its UI in too: a fence hands over what came before it, and a
    // software rasteriser pays for each hand-over with a round of all its threads.
    // Once a frame has drawn more than kLargeFrameTriangles, each frame is finished before the
    // next is drawn: a software rasteriser keeps a binned frame's memory until it reuses that
    // frame's slot, so frames drawn beside one another leave it holding a second large frame
    // for good (a lot of 3000 boxes: 9-12 MiB more, growing over a minute of play).
    void fenceLastFrame() {
        if (!kFenceFrames) return;
        GLsync last = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        waitForLastFrame();
        frameFence_ = last;
        if (frameTriangles_ > kLargeFrameTriangles) largeFrames_ = true;
        if (largeFrames_) waitForLastFrame();
        frameTriangles_ = 0;
    }
    void waitForLastFrame() {
        if (!frameFence_) return;
        glClientWaitSync(frameFence_, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64{1000000000});
        glDeleteSync(frameFence_);
        frameFence_ = nullptr;
    }

    void releaseTargets() {
        scene_.release();
        resolve_.release();
    }

    // Where the 3D picture is drawn: the window itself at full scale without multisampling,
    // else a target of the scaled size (multisampled as asked), resolved and scaled into the
    // window by present().
    GLuint target(int w, int h, int sw, int sh) {
        if (samples_ == 0 && sw == w && sh == h) {
            releaseTargets();
            return 0;
        }
        if (!scene_.make(sw, sh, samples_, true)) {
            if (samples_ > 0) {
                log::warning("multisampled target unavailable; drawing without anti-aliasing");
                samples_ = 0;
                return target(w, h, sw, sh);
            }
            log::warning("scaled target unavailable; drawing at the window's resolution");
            opts_.renderScale = 1.0f;
            return 0;
        }
        // A multisampled picture of another size than the window resolves first, then scales.
        if (samples_ > 0 && (sw != w || sh != h)) {
            if (!resolve_.make(sw, sh, 0, false)) {
                log::warning("scaled target unavailable; drawing at the window's resolution");
                opts_.renderScale = 1.0f;
                return target(w, h, w, h);
            }
        } else {
            resolve_.release();
        }
        return scene_.fbo;
    }

    void present(int w, int h) {
        if (scene_.fbo == 0) return;
        GLuint from = scene_.fbo;
        if (resolve_.fbo != 0) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_.fbo);
            glBlitFramebuffer(0, 0, scene_.w, scene_.h, 0, 0, scene_.w, scene_.h,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
            from = resolve_.fbo;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        const bool same = scene_.w == w && scene_.h == h;
        glBlitFramebuffer(0, 0, scene_.w, scene_.h, 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                          same ? GL_NEAREST : GL_LINEAR);
    }

    // The sun's depth maps in one texture: the still casters' layer (res × res) at the
    // bottom, the moving casters' small one (moving × moving) above it. One texture means
    // one set of taps per pixel: the shader picks the layer by where the pixel falls.
    struct ShadowAtlas {
        GLuint tex = 0, fbo = 0;
        int res = 0, moving = 0;
        Mat4 staticVP{1}, movingVP{1};
        int width() const { return res; }
        int height() const { return res + moving; }
        void release() {
            if (fbo) glDeleteFramebuffers(1, &fbo);
            if (tex) glDeleteTextures(1, &tex);
            *this = {};
        }
        // True when the texture was (re)made and holds nothing yet.
        bool ensure(int size, int movingSize) {
            if (tex && size == res && movingSize == moving) return false;
            if (!tex) glGenTextures(1, &tex);
            if (!fbo) glGenFramebuffers(1, &fbo);
            res = size;
            moving = movingSize;
            glBindTexture(GL_TEXTURE_2D, tex);
            // 16 bits: a few mm steps over the ~200 m the sun's view spans, and half the memory
            // and reading of 24.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, width(), height(), 0,
                         GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
            const GLenum none = GL_NONE;
            glDrawBuffers(1, &none);
            glReadBuffer(GL_NONE);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return true;
        }
        // Clip space of a layer to the atlas's texture coordinates (and depth 0..1).
        Mat4 toAtlas(bool movingLayer) const {
            const float w = static_cast<float>(std::max(width(), 1)),
                        h = static_cast<float>(std::max(height(), 1));
            const float side = static_cast<float>(movingLayer ? moving : res);
            const float y0 = movingLayer ? static_cast<float>(res) : 0.0f;
            const Mat4 t = glm::translate(Mat4(1), Vec3(0, y0 / h, 0.5f));
            const Mat4 sc = glm::scale(Mat4(1), Vec3(side / w, side / h, 0.5f));
            // Clip x, y in -1..1 → 0..1 first, then into the layer's rectangle.
            return t * sc * glm::scale(Mat4(1), Vec3(0.5f, 0.5f, 1.0f)) *
                   glm::translate(Mat4(1), Vec3(1, 1, 0));
        }
        // A layer's rectangle in texture coordinates, `in` texels in from its edges (where the
        // soft taps around a pixel still land inside the layer).
        Vec4 region(bool movingLayer, float in) const {
            const float w = static_cast<float>(std::max(width(), 1)),
                        h = static_cast<float>(std::max(height(), 1));
            const float side = static_cast<float>(movingLayer ? moving : res);
            const float y0 = movingLayer ? static_cast<float>(res) : 0.0f;
            return {in / w, (y0 + in) / h, (side - in) / w, (y0 + side - in) / h};
        }
    };

    GpuMesh* gpuMesh(const MeshHandle& mesh) {
        // A frame draws a few dozen meshes, each several times (a batch's cells, every pass):
        // those seen lately are found by their id's last bits before the map is asked.
        const std::uint64_t id = mesh->id();
        Recent& recent = recent_[id % recent_.size()];
        if (recent.gpu != nullptr && recent.id == id) return recent.gpu;
        auto it = gpuMeshes_.find(id);
        if (it != gpuMeshes_.end()) {
            recent = {id, &it->second};
            return recent.gpu;
        }
        // Every corner carries the smooth and the face normal side by side; corners that agree
        // in all three (the two halves of a flat quad) are one vertex, shaded once: a software
        // GL shades vertices on the main thread.
        using GpuVertex = std::array<float, 9>;  // position, normal, face normal
        const auto& v = mesh->vertices();
        const auto& idx = mesh->indices();
        std::vector<GpuVertex> corners;
        std::vector<std::uint32_t> order;
        std::map<GpuVertex, std::uint32_t> seen;
        order.reserve(idx.size());
        for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
            const MeshVertex &a = v[idx[t]], &b = v[idx[t + 1]], &c = v[idx[t + 2]];
            Vec3 fn = glm::cross(b.position - a.position, c.position - a.position);
            const float len = glm::length(fn);
            fn = len > 0 ? fn / len : a.normal;
            for (const MeshVertex* m : {&a, &b, &c}) {
                const GpuVertex gv{m->position.x, m->position.y, m->position.z,
                                   m->normal.x,   m->normal.y,   m->normal.z,
                                   fn.x,          fn.y,          fn.z};
                auto [at, fresh] = seen.try_emplace(gv, static_cast<std::uint32_t>(corners.size()));
                if (fresh) corners.push_back(gv);
                order.push_back(at->second);
            }
        }
        GpuMesh g;
        g.source = mesh;
        g.count = static_cast<GLsizei>(order.size());
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(GpuVertex)),
                     corners.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        if (corners.size() <= 0xffff) {
            const std::vector<std::uint16_t> narrow(order.begin(), order.end());
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(narrow.size() * sizeof(std::uint16_t)),
                         narrow.data(), GL_STATIC_DRAW);
        } else {
            g.indexType = GL_UNSIGNED_INT;
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(order.size() * sizeof(std::uint32_t)),
                         order.data(), GL_STATIC_DRAW);
        }
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                              reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(8);
        glVertexAttribPointer(8, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                              reinterpret_cast<void*>(6 * sizeof(float)));
        for (GLuint a = 2; a <= 7; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        glBindVertexArray(0);
        return &gpuMeshes_.emplace(mesh->id(), g).first->second;
    }

    // Meshes nobody holds any more leave the GPU too (a vehicle's custom body, say).
    void purgeMeshes() {
        nearest_.clear();  // meshes gone leave no entries behind
        recent_ = {};
        for (auto it = gpuMeshes_.begin(); it != gpuMeshes_.end();) {
            if (it->second.source.expired()) {
                release(it->second);
                it = gpuMeshes_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The live renderers in the order their objects were made, so that passes sorted by
    // mesh come out the same from frame to frame and run to run; each keeps its place.
    const std::vector<MeshRenderer*>& renderersInOrder() {
        const auto& list = engine_.liveList<MeshRenderer>();
        if (list.version() != rendererVersion_ || ordered_.size() != list.size()) {
            ordered_ = list.items();
            std::stable_sort(ordered_.begin(), ordered_.end(),
                             [](const MeshRenderer* a, const MeshRenderer* b) {
                                 return a->gameObject().id() < b->gameObject().id();
                             });
            for (std::size_t i = 0; i < ordered_.size(); ++i)
                ordered_[i]->drawState().order = static_cast<std::uint32_t>(i);
            rendererVersion_ = list.version();
        }
        return ordered_;
    }

    // The renderers this frame must look at, in their objects' order: every live one when the
    // list changed, else those gathered last frame (moving or see-through), those whose
    // placement changed and those whose mesh or material was written. The rest stand still
    // in their batches.
    const std::vector<MeshRenderer*>& renderersToVisit(bool everyOne) {
        auto& written = engine_.liveList<MeshRenderer::Written>();
        if (everyOne) {
            // Their marks are read on the way; the list is only emptied.
            while (written.size() > 0) written.leave(written.items().back()->slot);
            return renderersInOrder();
        }
        visit_.swap(drawnLast_);
        visit_.insert(visit_.end(), moved_.begin(), moved_.end());
        while (written.size() > 0) {
            MeshRenderer::Written* w = written.items().back();
            visit_.push_back(w->renderer);
            written.leave(w->slot);
        }
        std::sort(visit_.begin(), visit_.end(), [](const MeshRenderer* a, const MeshRenderer* b) {
            return a->drawState().order < b->drawState().order;
        });
        visit_.erase(std::unique(visit_.begin(), visit_.end()), visit_.end());
        return visit_;
    }

    void gather(const Vec3& camPos, const std::array<Vec4, 6>& viewPlanes, float fogCut) {
        items_.clear();
        particleSystems_.clear();
        ++gatherFrame_;
        // Only what moved since the last frame works out its placement again.
        engine_.takePlacementChanges(PlacementReader::Culling, changed_);
        moved_.clear();
        for (GameObject* o : changed_)
            for (const auto& c : o->components())
                if (auto* r = dynamic_cast<MeshRenderer*>(c.get())) {
                    r->drawState().stale = true;
                    if (r->listed()) moved_.push_back(r);
                }
        // New options that switch textures on or off change which renderers are drawn.
        const bool listChanged =
            engine_.liveList<MeshRenderer>().version() != rendererVersion_ || leanChanged_;
        leanChanged_ = false;
        batches_.begin(listChanged);
        const std::vector<MeshRenderer*>& renderers = renderersToVisit(listChanged);
        drawnLast_.clear();
        for (std::size_t k = 0; k < renderers.size(); ++k) {
            MeshRenderer* mr = renderers[k];
            // The software rasteriser's threads have run through the caches since the last
            // frame: the renderers a few places on are asked for ahead.
            if (k + kLookAhead < renderers.size())
                __builtin_prefetch(&renderers[k + kLookAhead]->drawState().batched);
            // Still, unchanged and on the GPU already: nothing to do.
            if (batches_.holds(*mr)) continue;
            const GameObject& o = mr->gameObject();
            MeshRenderer::DrawState& ds = mr->drawState();
            if (o.destroyed() || !mr->mesh() || mr->mesh()->indices().empty()) {
                batches_.leave(*mr);
                continue;
            }
            const Mesh* mesh = mr->mesh().get();
            if (ds.stale) {
                ds.stale = false;
                const Mat4 m = o.transform().localToWorld();
                // What appears stands still until it moves.
                if (ds.placed && ds.world != m) ds.stillSince = gatherFrame_;
                ds.world = m;
                ds.placed = true;
            }
            const Material& mat = std::as_const(*mr).material();
            // A blended contact shade costs a software rasteriser a pass over every pixel it
            // covers: the plain colours go without them (and the textured presets without the
            // plain colours' stand-ins).
            if (lean() ? mat.surface == Surface::Shade : mat.plainOnly) {
                batches_.leave(*mr);
                continue;
            }
            const bool moving = ds.stillSince != 0 && gatherFrame_ - ds.stillSince < kStillFrames;
            if (!moving && !mat.transparent()) {
                batches_.place(*mr, still::Batches::keyOf(*mesh, mat));
                ds.dirty = false;
                continue;
            }
            batches_.leave(*mr);
            ds.dirty = false;
            const Mat4& m = ds.world;
            const Vec4 sphere = still::boundsOf(*mesh, m);
            const Vec3 center(sphere);
            const float radius = sphere.w;
            DrawItem d;
            d.mesh = mesh;
            d.inst = still::makeInstance(mat, m);
            d.transparent = mat.transparent();
            d.additive = mat.blend == BlendMode::Additive;
            d.decal = mat.decal && !d.transparent;
            d.transparentDecal = mat.decal && d.transparent;
            d.casts = mat.castsShadows && !mat.decal && !d.transparent;
            // Transparent: centre distance. Opaque: the far edge, so that a lawn that
            // everything stands on is drawn after what stands on it.
            const float dist = glm::length(center - camPos);
            d.sortKey = dist + (d.transparent ? 0.0f : radius);
            // Wholly inside the fog: the fog colour is all it would show.
            visible_.push_back(dist - radius <= fogCut &&
                               sphereVisible(viewPlanes, center, radius));
            bounds_.push_back(sphere);
            items_.push_back(d);
            meshRefs_.push_back(&mr->mesh());
            drawnLast_.push_back(mr);
        }
        // A caster that joins or leaves the still batches (it appears, goes, starts or stops
        // moving) changes the cached shadow layer; anything else that blinks does not.
        if (batches_.finish()) staticChanged_ = true;
        for (ParticleSystem* ps : engine_.live<ParticleSystem>())
            if (!ps->gameObject().destroyed() && !ps->particles().empty())
                particleSystems_.push_back(ps);
        std::sort(particleSystems_.begin(), particleSystems_.end(),
                  [](const ParticleSystem* a, const ParticleSystem* b) {
                      return a->gameObject().id() < b->gameObject().id();
                  });
    }

    // Writes `order`'s records after `base` and returns one draw per run of equal meshes.
    void appendRuns(const std::vector<std::size_t>& order, std::vector<Run>& runs) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::size_t i = order[k];
            const bool decal = items_[i].decal || items_[i].transparentDecal;
            if (runs.empty() || runs.back().mesh->get() != items_[i].mesh ||
                runs.back().additive != items_[i].additive || runs.back().decal != decal)
                runs.push_back(
                    {meshRefs_[i], instanceVbo_, instances_.size(), 0, items_[i].additive, decal});
            instances_.push_back(items_[i].inst);
            ++runs.back().count;
        }
    }

    void drawRuns(std::span<const Run> runs) {
        for (const Run& r : runs) {
            GpuMesh* g = gpuMesh(*r.mesh);
            glBindVertexArray(g->vao);
            glBindBuffer(GL_ARRAY_BUFFER, r.vbo);
            const auto base = static_cast<std::uintptr_t>(r.first * sizeof(Instance));
            for (GLuint a = 0; a < 6; ++a)
                glVertexAttribPointer(2 + a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                      reinterpret_cast<void*>(base + a * 16));
            glDrawElementsInstanced(GL_TRIANGLES, g->count, g->indexType, nullptr,
                                    static_cast<GLsizei>(r.count));
            ++stats_.drawCalls;
            frameTriangles_ += static_cast<std::uint64_t>(g->count / 3) * r.count;
        }
    }

    // The sun's view, turned only (no position): light-space x and y span the map, z runs
    // along the light.
    static Mat4 sunView(const EnvironmentSettings& env) {
        const Vec3 sun = glm::length(env.sunDirection) > 1e-6f ? glm::normalize(env.sunDirection)
                                                               : Vec3(0, -1, 0);
        const Vec3 up = std::abs(sun.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        return glm::lookAtLH(Vec3(0), sun, up);
    }

    // The ground the cached map covers: the scene's shadow area if it fits in a square of
    // shadowDistance, else such a square around the camera's focus, placed on a grid of a
    // quarter of its side so that it only moves (and is redrawn) now and then.
    static Vec4 shadowGround(const EnvironmentSettings& env, const Vec4& a, const Vec3& camPos,
                             const Vec3& camFwd) {
        const float side = std::max(env.shadowDistance, 1.0f);
        if (a.z > a.x && a.w > a.y && a.z - a.x <= side && a.w - a.y <= side) return a;
        const float r = side * 0.5f;
        Vec3 focus = camPos + camFwd * (r * 0.9f);
        if (camFwd.y < -0.05f) {
            const float t = -camPos.y / camFwd.y;
            if (t > 0 && t < r * 2.0f) focus = camPos + camFwd * t;
        }
        const float step = side * 0.25f;
        const float cx = std::round(focus.x / step) * step, cz = std::round(focus.z / step) * step;
        const float h = r + step * 0.5f;
        Vec4 g{cx - h, cz - h, cx + h, cz + h};
        if (a.z > a.x && a.w > a.y)  // only as much of the area as the square holds
            g = {std::max(g.x, a.x), std::max(g.y, a.y), std::min(g.z, a.z), std::min(g.w, a.w)};
        if (g.z <= g.x || g.w <= g.y) g = {cx - h, cz - h, cx + h, cz + h};
        return g;
    }

    // An orthographic sun view over a light-space box (x, y from lo to hi; z depth range).
    static Mat4 sunOrtho(const Mat4& view, Vec3 lo, Vec3 hi) {
        return glm::orthoLH_NO(lo.x, hi.x, lo.y, hi.y, lo.z, hi.z) * view;
    }

    // Light-space bounds of the ground rectangle from y = -0.5 to y = 4: what receives the
    // shadows (a caster above it lands on the same light-space x and y as its shadow).
    static void groundBounds(const Mat4& view, const Vec4& g, Vec3& lo, Vec3& hi) {
        lo = Vec3(1e30f);
        hi = Vec3(-1e30f);
        for (float x : {g.x, g.z})
            for (float z : {g.y, g.w})
                for (float y : {-0.5f, 4.0f}) {
                    const Vec3 p = Vec3(view * Vec4(x, y, z, 1));
                    lo = glm::min(lo, p);
                    hi = glm::max(hi, p);
                }
    }

    // The settings' shadow choices over the scene's.
    void applyOptions(EnvironmentSettings& env) const {
        switch (opts_.shadows) {
            case ShadowFilter::Soft:
                env.shadowSoftness = env.shadowSoftness > 0 ? env.shadowSoftness : 1.5f;
                break;
            case ShadowFilter::Hard:
                env.shadowSoftness = 0;
                break;
            case ShadowFilter::Off:
                env.shadows = false;
                break;
            case ShadowFilter::Scene:
                break;
        }
        if (opts_.shadowMapSize > 0) env.shadowResolution = opts_.shadowMapSize;
        if (opts_.shadowDistance > 0) env.shadowDistance = opts_.shadowDistance;
        if (opts_.drawDistance > 0 && env.fog == FogMode::Linear) {
            env.fogEnd = std::min(env.fogEnd, opts_.drawDistance);
            env.fogStart = std::min(env.fogStart, env.fogEnd * 0.5f);
        }
    }

    int samplesFor(const RendererOptions& o) const {
        const int s = std::clamp(maxSamples_, 0, std::max(o.msaaSamples, 0));
        return s == 1 ? 0 : s;
    }

    // The largest anisotropy the GL filters with; 0 without the extension.
    static float maxAnisotropy() {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) {
            const auto* ext =
                reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (ext == nullptr) continue;
            const std::string name(ext);
            if (name == "GL_EXT_texture_filter_anisotropic" ||
                name == "GL_ARB_texture_filter_anisotropic" ||
                name == "EXT_texture_filter_anisotropic") {
                GLfloat most = 0;
                glGetFloatv(kMaxAnisotropy, &most);
                glGetError();
                return most;
            }
        }
        return 0;
    }

    // A layered texture of `size`, its layers uploaded one at a time as `each` hands them over
    // (only one is ever held besides the GL's copy), then its mipmaps.
    static void uploadLayers(GLuint& tex, int size, GLenum internal, GLenum format,
                             void (*each)(int, const std::string&, const textures::LayerFn&)) {
        allocateLayers(tex, size, internal, format);
        each(size, files::cacheDir(), [&](int layer, const std::uint8_t* texels) {
            uploadLayer(layer, size, format, texels);
        });
        finishLayers();
    }
    static void allocateLayers(GLuint& tex, int size, GLenum internal, GLenum format) {
        if (tex == 0) glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D_ARRAY, tex);
        // The whole mipmap chain is told up front: a driver that sized the storage for the
        // first level alone makes it anew when the mipmaps are generated, both copies standing
        // side by side for a moment (High's peak).
        int last = 0;
        while ((size >> (last + 1)) > 0) ++last;
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, last);
        glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, static_cast<GLint>(internal), size, size,
                     kSurfaceLayers, 0, format, GL_UNSIGNED_BYTE, nullptr);
    }
    static void uploadLayer(int layer, int size, GLenum format, const std::uint8_t* texels) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, size, size, 1, format,
                        GL_UNSIGNED_BYTE, texels);
    }
    // The bound array's mipmaps and tiling, once its layers are in.
    static void finishLayers() {
        glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }

    // The surfaces' layers at the options' size, drawn in code once and kept on the GPU with
    // their mipmaps (so the bay's lines and the grain stay clean however far away), and their
    // relief at half that size (it reads at play distance; a quarter of the memory).
    int surfaceSizeWanted() const {
        return opts_.textureSize > 0 ? std::clamp(opts_.textureSize, 16, 1024) : 0;
    }
    void ensureSurfaces() {
        const int size = surfaceSizeWanted();
        if (size == 0) {
            if (surfaces_) glDeleteTextures(1, &surfaces_);
            if (relief_) glDeleteTextures(1, &relief_);
            surfaces_ = relief_ = 0;
            surfaceSize_ = 0;
            loader_.reset();
            return;
        }
        if (opts_.surfacesInBackground && surfaceSize_ != size) return;  // pumpSurfaces' work
        if (surfaces_ == 0 || surfaceSize_ != size) {
            glActiveTexture(GL_TEXTURE2);
            uploadLayers(relief_, std::max(size / 2, 16), GL_RG8, GL_RG,
                         textures::eachReliefLayerKept);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
            glActiveTexture(GL_TEXTURE1);
            uploadLayers(surfaces_, size, GL_RGBA8, GL_RGBA, textures::eachLayerKept);
            surfaceSize_ = size;
            surfaceAniso_ = -1;
        }
        // A software rasteriser filters anisotropically on the CPU, several times the work
        // of every texture tap at a grazing angle: there only the mipmaps keep lines clean.
        const bool software = isSoftwareRenderer(name_);
        const int aniso = anisotropyMax_ > 1 && !software
                              ? std::min(opts_.anisotropy, static_cast<int>(anisotropyMax_))
                              : 0;
        if (aniso != surfaceAniso_) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D_ARRAY, surfaces_);
            // Without anisotropy the cheaper filter: one mip level per look-up.
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER,
                            aniso > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
            if (anisotropyMax_ > 1)
                glTexParameterf(GL_TEXTURE_2D_ARRAY, kTextureMaxAnisotropy,
                                static_cast<float>(std::max(aniso, 1)));
            surfaceAniso_ = aniso;
        }
    }

    // Layers loaded off the frame's thread go up a colour and a relief layer a frame as they
    // come; the frame that finishes them switches the lit programs to the textured ones.
    void pumpSurfaces() {
        const int size = surfaceSizeWanted();
        if (!opts_.surfacesInBackground || size == 0 || surfaceSize_ == size) return;
        if (!loader_ || loader_->size() != size) {
            loader_ = std::make_unique<SurfaceLoader>(size, files::cacheDir());
            surfaceStep_ = 0;
        }
        if (!loader_->ready()) return;
        int layer = 0;
        if (loader_->next(layer, layerTexels_)) {
            const int rs = loader_->reliefSize();
            const std::size_t reliefBytes = static_cast<std::size_t>(rs) * rs * 2;
            glActiveTexture(GL_TEXTURE2);
            if (surfaceStep_ == 0) allocateLayers(relief_, rs, GL_RG8, GL_RG);
            glBindTexture(GL_TEXTURE_2D_ARRAY, relief_);
            uploadLayer(layer, rs, GL_RG,
                        loader_->relief().data() + reliefBytes * static_cast<std::size_t>(layer));
            glActiveTexture(GL_TEXTURE1);
            if (surfaceStep_ == 0) allocateLayers(surfaces_, size, GL_RGBA8, GL_RGBA);
            glBindTexture(GL_TEXTURE_2D_ARRAY, surfaces_);
            uploadLayer(layer, size, GL_RGBA, layerTexels_.data());
            ++surfaceStep_;
        }
        if (surfaceStep_ >= kSurfaceLayers && loader_->done()) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D_ARRAY, surfaces_);
            finishLayers();
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_2D_ARRAY, relief_);
            finishLayers();
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
            surfaceSize_ = size;
            surfaceAniso_ = -1;
            loader_.reset();
            std::vector<std::uint8_t>().swap(layerTexels_);
        }
        glActiveTexture(GL_TEXTURE0);
    }

    // Without textures (the Low preset, or while they load) the lit shaders are the lean ones:
    // the grade's tint and saturation per vertex, no shoulder, no texture tap.
    bool lean() const {
        const int size = surfaceSizeWanted();
        return size == 0 || (opts_.surfacesInBackground && surfaceSize_ != size);
    }

    void setGrade(Program& p, const EnvironmentSettings& env) {
        const Vec3 tint = lin(env.grade);
        glUniform4f(p.loc("uGrade"), tint.x, tint.y, tint.z, std::max(env.saturation, 0.0f));
        glUniform1f(p.loc("uExposure"), std::max(env.exposure, 0.0f));
        glUniform1f(p.loc("uShoulder"), lean() ? 0.0f : 1.0f);
    }

    // A colour as the lean shaders grade it (the fog's, which they blend to unchanged).
    static Vec3 gradeLinear(Vec3 c, const EnvironmentSettings& env) {
        c *= std::max(env.exposure, 0.0f);
        const float l = glm::dot(c, Vec3(0.2126f, 0.7152f, 0.0722f));
        return glm::max(glm::mix(Vec3(l), c, std::max(env.saturation, 0.0f)) * lin(env.grade),
                        Vec3(0.0f));
    }

    void setSurfaces(Program& p, const EnvironmentSettings& env) {
        ensureSurfaces();
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D_ARRAY, surfaces_);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D_ARRAY, relief_);
        glActiveTexture(GL_TEXTURE0);
        glUniform1i(p.loc("uSurfaces"), 1);
        glUniform1i(p.loc("uRelief"), 2);
        glUniform1f(p.loc("uTextured"), surfaces_ ? 1.0f : 0.0f);
        std::array<float, kSurfaceLayers> tiles{};
        for (int l = 0; l < kSurfaceLayers; ++l)
            tiles[static_cast<std::size_t>(l)] = 1.0f / textures::tileMetres(l);
        glUniform1fv(p.loc("uTileInv"), kSurfaceLayers, tiles.data());
        glUniform3fv(p.loc("uSkyTop"), 1, glm::value_ptr(rgb(env.skyTop)));
        glUniform3fv(p.loc("uSkyHorizon"), 1, glm::value_ptr(rgb(env.skyHorizon)));
        glUniform3fv(p.loc("uSkyGround"), 1, glm::value_ptr(rgb(env.skyGround)));
        setGrade(p, env);
    }

    // The lamps that light this frame: the nearest to the camera that reach anything in view.
    void gatherLamps(const Vec3& camPos) {
        lamps_.clear();
        for (PointLight* l : engine_.live<PointLight>()) {
            if (l->gameObject().destroyed() || l->range <= 0 || l->intensity <= 0) continue;
            const Transform& t = l->transform();
            const Vec3 p = t.position();
            const Vec3 c = lin(l->color, l->intensity);
            const bool spot = l->coneDegrees < 179.0f;
            const float outer = std::clamp(l->coneDegrees, 1.0f, 179.0f) * 0.5f;
            const float inner = std::max(outer - std::max(l->softDegrees, 0.1f), 0.0f);
            const Vec3 fwd = t.forward();
            LampData d{Vec4(p, l->range), Vec4(c, spot ? std::cos(outer * math::kDeg2Rad) : -2.0f),
                       Vec4(fwd, spot ? std::cos(inner * math::kDeg2Rad) : 1.0f)};
            lamps_.emplace_back(glm::length(p - camPos) - l->range, d);
        }
        std::stable_sort(lamps_.begin(), lamps_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        if (lamps_.size() > static_cast<std::size_t>(PointLight::kMaxLights))
            lamps_.resize(static_cast<std::size_t>(PointLight::kMaxLights));
    }

    void draw() {
        fenceLastFrame();
        stats_ = {};
        const bool wasLean = lean();
        pumpSurfaces();
        if (lean() != wasLean) {  // the textures are in: the textured programs from now on
            leanChanged_ = true;
            dropLit();
        }
        stats_.textured = !lean();
        const int w = window_.width(), h = window_.height();
        stats_.width = w;
        stats_.height = h;
        if (w <= 0 || h <= 0) return;
        const Environment* envC = Environment::active(engine_);
        EnvironmentSettings env =
            envC ? static_cast<const EnvironmentSettings&>(*envC) : EnvironmentSettings{};
        applyOptions(env);
        Camera* cam = Camera::main(engine_);
        const float scale = std::clamp(opts_.renderScale, 0.5f, 1.0f);
        const int sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * scale)));
        const int sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * scale)));
        const GLuint fb = target(w, h, sw, sh);
        windowAspect_ = static_cast<float>(w) / static_cast<float>(h);
        const int dw = fb ? scene_.w : w, dh = fb ? scene_.h : h;
        stats_.msaaSamples = samples_;
        stats_.sceneWidth = dw;
        stats_.sceneHeight = dh;

        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glViewport(0, 0, dw, dh);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        const Color clear = cam && cam->clearFlags == CameraClear::SolidColor ? cam->backgroundColor
                                                                              : env.skyHorizon;
        glClearColor(clear.r, clear.g, clear.b, 1);
        // A scene's picture is cleared after the sun's layers, with what is drawn on it: a
        // clear handed over on its own is one more round of the rasteriser's threads.
        if (!cam) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

        if (cam) drawScene(*cam, env, dw, dh, fb);
        present(w, h);
        // Leave plain state for the UI pass that draws on top.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glFrontFace(GL_CCW);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2}) {
            glActiveTexture(unit);
            glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindVertexArray(0);
        glUseProgram(0);
        if (++frames_ % 300 == 0) purgeMeshes();
    }

    void drawScene(Camera& cam, const EnvironmentSettings& env, int w, int h, GLuint fb) {
        // The window's shape, not the scaled picture's (which rounds): picking uses the same.
        const float aspect = windowAspect_;
        const Mat4 view = cam.viewMatrix();
        // Nothing past the fog's end shows, so the far plane comes in to it.
        const float fogCut = fogCutoff(env);
        const float nearP = std::max(cam.nearClipPlane, 1e-3f);
        const float farP = std::clamp(fogCut * 1.05f + 1.0f, nearP * 2.0f,
                                      std::max(cam.farClipPlane, nearP * 2.0f));
        const Mat4 proj = cam.projectionMatrix(aspect, nearP, farP);
        const Mat4 viewProj = proj * view;
        const Vec3 camPos = cam.transform().position();
        const Vec3 camFwd = cam.transform().forward();

        visible_.clear();
        bounds_.clear();
        meshRefs_.clear();
        const auto viewPlanes = frustumPlanes(viewProj);
        gather(camPos, viewPlanes, fogCut);

        const bool shadows = env.shadows && env.shadowStrength > 0;
        const Mat4 sunV = sunView(env);
        Vec3 groundLo(0), groundHi(0);
        if (shadows) {
            const int res = std::clamp(env.shadowResolution, 256, 4096);
            if (atlas_.ensure(res, std::clamp(res / 4, 256, 1024))) staticChanged_ = true;
            groundBounds(sunV, shadowGround(env, ShadowArea::active(engine_), camPos, camFwd),
                         groundLo, groundHi);
            // Casters stand up to 80 m toward the sun; receivers lie a little beyond.
            const Mat4 vp = sunOrtho(sunV, {groundLo.x, groundLo.y, groundLo.z - 80.0f},
                                     {groundHi.x, groundHi.y, groundHi.z + 10.0f});
            if (vp != atlas_.staticVP) {
                atlas_.staticVP = vp;
                staticChanged_ = true;
            }
        } else if (atlas_.tex) {
            atlas_.release();
        }

        // Sort into passes. What is gathered each frame moves or is see-through: a caster
        // among it goes into the moving shadow layer.
        auto& [movingCasters, opaque, decals, transparent] = order_;
        for (auto* v : {&movingCasters, &opaque, &decals, &transparent}) v->clear();
        const auto lightPlanes = frustumPlanes(atlas_.staticVP);
        Vec2 movLo(1e30f), movHi(-1e30f);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const DrawItem& d = items_[i];
            if (shadows && d.casts && sphereVisible(lightPlanes, Vec3(bounds_[i]), bounds_[i].w)) {
                const Vec3 c = Vec3(sunV * Vec4(Vec3(bounds_[i]), 1));
                movingCasters.push_back(i);
                movLo = glm::min(movLo, Vec2(c) - bounds_[i].w);
                movHi = glm::max(movHi, Vec2(c) + bounds_[i].w);
            }
            if (!visible_[i]) continue;
            if (d.transparent)
                transparent.push_back(i);
            else if (d.decal)
                decals.push_back(i);
            else
                opaque.push_back(i);
        }
        // The moving layer is all the shadow its pixels get, so the still casters over it are
        // drawn into it too.
        const float margin = movingCasters.empty()
                                 ? 0.0f
                                 : (std::max(movHi.x - movLo.x, movHi.y - movLo.y) * 4.0f /
                                        static_cast<float>(std::max(atlas_.moving, 1)) +
                                    0.1f);
        movLo -= margin;
        movHi += margin;
        const std::size_t movingOwn = movingCasters.size();
        // The light-space rectangles the lit shader looks the shadows up in (the plain colours'
        // shader draws every cell alike).
        still::SunMaps sunMaps;
        if (shadows && !lean()) {
            sunMaps.on = true;
            sunMaps.still = {groundLo.x, groundLo.y, groundHi.x, groundHi.y};
            if (movingOwn > 0) sunMaps.moving = {movLo.x, movLo.y, movHi.x, movHi.y};
        }
        auto byMesh = [&](std::size_t a, std::size_t b) { return items_[a].mesh < items_[b].mesh; };
        std::sort(movingCasters.begin(), movingCasters.end(), byMesh);
        // Near to far, by mesh run and within each run: the rasteriser then skips shading
        // whatever a nearer object has already covered.
        for (std::size_t i : opaque) {
            Nearest& n = nearest_[items_[i].mesh];
            if (n.frame != gatherFrame_)
                n = {items_[i].sortKey, gatherFrame_};
            else
                n.key = std::min(n.key, items_[i].sortKey);
        }
        meshNear_.resize(items_.size());
        for (std::size_t i : opaque) meshNear_[i] = nearest_[items_[i].mesh].key;
        std::sort(opaque.begin(), opaque.end(), [&](std::size_t a, std::size_t b) {
            const DrawItem &x = items_[a], &y = items_[b];
            if (x.mesh != y.mesh) {
                const float nx = meshNear_[a], ny = meshNear_[b];
                return nx != ny ? nx < ny : x.mesh < y.mesh;
            }
            return x.sortKey < y.sortKey;
        });
        std::sort(decals.begin(), decals.end(), byMesh);
        std::sort(transparent.begin(), transparent.end(), [&](std::size_t a, std::size_t b) {
            return items_[a].sortKey > items_[b].sortKey;
        });

        const bool redrawStatic = shadows && staticChanged_;
        instances_.clear();
        auto& [casterRuns, movingRuns, opaqueRuns, decalRuns, transparentRuns] = runs_;
        for (auto* v : {&casterRuns, &movingRuns, &opaqueRuns, &decalRuns, &transparentRuns})
            v->clear();
        appendRuns(movingCasters, movingRuns);
        appendRuns(opaque, opaqueRuns);
        appendRuns(decals, decalRuns);
        // Transparent records stay in distance order; each keeps its own blend mode.
        appendRuns(transparent, transparentRuns);

        // The still batches, culled by cell: in view and short of the fog's end for the
        // picture, in the sun's view for the cached layer, over the moving casters for theirs.
        keyed_.clear();
        for (const Run& r : opaqueRuns) keyed_.push_back({nearest_[r.mesh->get()].key, r});
        batches_.sunView(sunV);
        std::size_t stillDrawn = 0, stillCasting = 0;
        for (const auto& [key, bp] : batches_.all()) {
            const still::Batches::Batch& b = *bp;
            float nearestCell = 1e30f;
            auto seen = [&](const still::Batches::Cell& c) {
                const Vec3 at(c.sphere);
                const float dist = glm::length(at - camPos);
                if (dist - c.sphere.w > fogCut || !sphereVisible(viewPlanes, at, c.sphere.w))
                    return false;
                nearestCell = std::min(nearestCell, dist + c.sphere.w);
                return true;
            };
            if (b.decal) {
                stillDrawn += still::Batches::runs(b, seen, decalRuns);
            } else {
                // The cells the sun's maps reach, then those they do not (drawn open). A
                // run of one kind never reaches over a cell of the other.
                cellDraw_.clear();
                for (const still::Batches::Cell& c : b.cells)
                    cellDraw_.push_back(!seen(c)                                              ? 0
                                        : still::outsideSunMaps(c.sunAt, c.sphere.w, sunMaps) ? 2
                                                                                              : 1);
                auto drawOf = [&](const still::Batches::Cell& c) {
                    return cellDraw_[static_cast<std::size_t>(&c - b.cells.data())];
                };
                for (const std::uint8_t kind : {1, 2}) {
                    if (kind == 2 && !sunMaps.on) break;  // no cell is drawn open
                    auto is = [&, kind](const still::Batches::Cell& c) {
                        return drawOf(c) == kind;
                    };
                    auto other = [&, kind](const still::Batches::Cell& c) {
                        return drawOf(c) == 3 - kind;
                    };
                    stillRuns_.clear();
                    stillDrawn += still::Batches::runs(b, is, stillRuns_, other);
                    for (Run r : stillRuns_) {
                        r.variant = kind == 2 ? 1 : 0;
                        keyed_.push_back({nearestCell, r});
                    }
                }
            }
            if (!shadows || !b.casts) continue;
            // The cached layer's casters matter only on a frame that draws it.
            if (redrawStatic)
                stillCasting += still::Batches::runs(
                    b,
                    [&](const still::Batches::Cell& c) {
                        return sphereVisible(lightPlanes, Vec3(c.sphere), c.sphere.w);
                    },
                    casterRuns);
            if (movingOwn > 0)
                still::Batches::runs(
                    b,
                    [&](const still::Batches::Cell& c) {
                        const Vec3& l = c.sunAt;
                        const float r = c.sphere.w;
                        return l.x + r >= movLo.x && l.x - r <= movHi.x && l.y + r >= movLo.y &&
                               l.y - r <= movHi.y;
                    },
                    movingRuns);
        }
        // Near to far, the shadowed draws first and then the open ones (one program switch).
        std::stable_sort(keyed_.begin(), keyed_.end(), [](const auto& x, const auto& y) {
            return x.second.variant != y.second.variant ? x.second.variant < y.second.variant
                                                        : x.first < y.first;
        });
        opaqueRuns.clear();
        for (const auto& kr : keyed_) opaqueRuns.push_back(kr.second);
        stats_.meshesDrawn =
            static_cast<int>(opaque.size() + decals.size() + transparent.size() + stillDrawn);
        if (redrawStatic) stillCasting_ = stillCasting;
        if (!shadows) stillCasting_ = 0;
        stats_.shadowCasters = static_cast<int>(movingOwn + stillCasting_);
        stats_.movingShadowCasters = static_cast<int>(movingOwn);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        const auto bytes = static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance));
        if (bytes > instanceCapacity_) {
            instanceCapacity_ = std::max<GLsizeiptr>(bytes * 2, 64 * 1024);
            glBufferData(GL_ARRAY_BUFFER, instanceCapacity_, nullptr, GL_STREAM_DRAW);
        } else {
            glBufferData(GL_ARRAY_BUFFER, instanceCapacity_, nullptr, GL_STREAM_DRAW);  // orphan
        }
        if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, instances_.data());

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glFrontFace(GL_CW);
        glDisable(GL_BLEND);

        // --- shadow maps: the still casters' layer only when it changed, the moving ones'
        // small layer every frame they move
        const bool moving = shadows && movingOwn > 0;
        if (moving)
            atlas_.movingVP = sunOrtho(sunV, {movLo.x, movLo.y, groundLo.z - 80.0f},
                                       {movHi.x, movHi.y, groundHi.z + 10.0f});
        auto drawLayer = [&](bool movingLayer, const Mat4& vp, const std::vector<Run>& runs) {
            const int side = movingLayer ? atlas_.moving : atlas_.res;
            const int y0 = movingLayer ? atlas_.res : 0;
            glBindFramebuffer(GL_FRAMEBUFFER, atlas_.fbo);
            glViewport(0, y0, side, side);
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, y0, side, side);
            glClear(GL_DEPTH_BUFFER_BIT);
            // Only faces toward the sun: half the triangles never reach the rasteriser, and
            // the normal offset keeps lit faces from shadowing themselves.
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(2.0f, 4.0f);
            glUseProgram(shadow_.id);
            glUniformMatrix4fv(shadow_.loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(vp));
            drawRuns(runs);
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_SCISSOR_TEST);
        };
        if (redrawStatic) {
            const std::uint64_t counted = frameTriangles_;
            drawLayer(false, atlas_.staticVP, casterRuns);
            frameTriangles_ = counted;  // a one-off: not the size of the scene's frames
            staticChanged_ = false;
            ++staticRedraws_;
        }
        if (moving) drawLayer(true, atlas_.movingVP, movingRuns);
        stats_.staticShadowRedraws = staticRedraws_;
        if (redrawStatic || moving) {
            glBindFramebuffer(GL_FRAMEBUFFER, fb);
            glViewport(0, 0, w, h);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

        // --- opaque
        const Mat4 shadowMat = atlas_.toAtlas(false) * atlas_.staticVP;
        // Still-layer texture x, y to the moving layer's: both are the same sun view boxed
        // differently, so the map between them is a scale and an offset per axis.
        const Mat4 toMoving = atlas_.toAtlas(true) * atlas_.movingVP * glm::inverse(shadowMat);
        const Vec4 toMovingXY{toMoving[0][0], toMoving[1][1], toMoving[3][0], toMoving[3][1]};
        const Vec3 toSun = -glm::normalize(env.sunDirection);
        gatherLamps(camPos);
        const int lampCount = static_cast<int>(lamps_.size());
        const int variant = lampCount > 0 ? 1 : 0;
        // The fog is the line or, made for it, the squared exponential.
        if (const bool exp2 = env.fog == FogMode::Exponential2; exp2 != litExp2_) {
            litExp2_ = exp2;
            dropLit();
        }
        Program& lit = litProgram(env.shadowSoftness > 0, variant == 1);
        // The frame's uniforms, for each lit program it draws with.
        // The lamps' arrays once a frame, whichever programs take them.
        std::array<Vec4, PointLight::kMaxLights> lampPos{}, lampCol{}, lampDir{};
        for (std::size_t i = 0; i < lamps_.size(); ++i) {
            lampPos[i] = lamps_[i].second.pos;
            lampCol[i] = lamps_[i].second.color;
            lampDir[i] = lamps_[i].second.dir;
        }
        auto setLit = [&](Program& p) {
            glUseProgram(p.id);
            setSurfaces(p, env);
            if (lampCount > 0) {
                glUniform1i(p.loc("uLightCount"), lampCount);
                glUniform4fv(p.loc("uLightPos"), lampCount, glm::value_ptr(lampPos[0]));
                glUniform4fv(p.loc("uLightColor"), lampCount, glm::value_ptr(lampCol[0]));
                glUniform4fv(p.loc("uLightDir"), lampCount, glm::value_ptr(lampDir[0]));
            }
            glUniformMatrix4fv(p.loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
            glUniformMatrix4fv(p.loc("uShadowMat"), 1, GL_FALSE, glm::value_ptr(shadowMat));
            glUniform4fv(p.loc("uToMoving"), 1, glm::value_ptr(toMovingXY));
            const float extent = std::max(groundHi.x - groundLo.x, groundHi.y - groundLo.y);
            const float texelWorld =
                std::max(extent, 1.0f) / static_cast<float>(std::max(atlas_.res, 1));
            glUniform1f(p.loc("uNormalOffset"), std::min(texelWorld, 0.1f) * 2.0f);
            glUniform3fv(p.loc("uToSun"), 1, glm::value_ptr(toSun));
            const Vec3 sunC = lin(env.sunColor, env.sunIntensity);
            glUniform3fv(p.loc("uSunColor"), 1, glm::value_ptr(sunC));
            const Vec3 ambS = lin(env.ambientSky, env.ambientIntensity),
                       ambG = lin(env.ambientGround, env.ambientIntensity);
            glUniform3fv(p.loc("uAmbientSky"), 1, glm::value_ptr(ambS));
            glUniform3fv(p.loc("uAmbientGround"), 1, glm::value_ptr(ambG));
            glUniform3fv(p.loc("uCameraPos"), 1, glm::value_ptr(camPos));
            const Vec3 fogC = lean() ? gradeLinear(lin(env.fogColor), env) : lin(env.fogColor);
            glUniform3fv(p.loc("uFogColor"), 1, glm::value_ptr(fogC));
            glUniform4f(p.loc("uFog"), static_cast<float>(env.fog), env.fogStart, env.fogEnd,
                        env.fogDensity);
            const float fogSpan = std::max(env.fogEnd - env.fogStart, 1e-3f);
            if (env.fog == FogMode::Linear)
                glUniform2f(p.loc("uFogLine"), 1.0f / fogSpan, -env.fogStart / fogSpan);
            else
                glUniform2f(p.loc("uFogLine"), 0.0f, 0.0f);
            glUniform4f(p.loc("uShadow"), shadows ? 1.0f : 0.0f,
                        std::clamp(env.shadowStrength, 0.0f, 1.0f),
                        std::max(env.shadowSoftness, 0.0f), moving ? 1.0f : 0.0f);
            glUniform2f(p.loc("uShadowTexel"),
                        1.0f / static_cast<float>(std::max(atlas_.width(), 1)),
                        1.0f / static_cast<float>(std::max(atlas_.height(), 1)));
            const float in = std::max(env.shadowSoftness, 0.0f) * 1.1f + 1.0f;
            const Vec4 still = atlas_.region(false, 0.5f), mov = atlas_.region(true, in);
            glUniform4fv(p.loc("uStillRegion"), 1, glm::value_ptr(still));
            glUniform4fv(p.loc("uMovingRegion"), 1, glm::value_ptr(mov));
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, atlas_.tex);
            glUniform1i(p.loc("uShadowMap"), 0);
        };
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // The runs come by draw variant (see the still batches' runs above); the full program
        // again for the decals.
        setLit(lit);
        std::span<const Run> rest(opaqueRuns);
        GLuint current = lit.id;
        while (!rest.empty()) {
            const std::uint8_t v = rest.front().variant;
            std::size_t n = 1;
            while (n < rest.size() && rest[n].variant == v) ++n;
            Program& p = litProgram(env.shadowSoftness > 0, variant == 1, v);
            if (p.id != current) {
                setLit(p);
                current = p.id;
            }
            drawRuns(rest.first(n));
            rest = rest.subspan(n);
        }
        if (current != lit.id) glUseProgram(lit.id);

        // --- decals: coplanar with what they lie on, so pulled toward the camera
        if (!decalRuns.empty()) {
            glDisable(GL_CULL_FACE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-1.0f, -4.0f);
            glDepthMask(GL_FALSE);
            drawRuns(decalRuns);
            glDepthMask(GL_TRUE);
            glDisable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_CULL_FACE);
        }

        // --- sky where nothing was drawn
        if (cam.clearFlags == CameraClear::Sky) {
            const Mat4 rotOnly = proj * Mat4(glm::mat3(view));
            const Mat4 inv = glm::inverse(rotOnly);
            glUseProgram(sky_.id);
            glUniformMatrix4fv(sky_.loc("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
            glUniform3fv(sky_.loc("uTop"), 1, glm::value_ptr(rgb(env.skyTop)));
            glUniform3fv(sky_.loc("uHorizon"), 1, glm::value_ptr(rgb(env.skyHorizon)));
            glUniform3fv(sky_.loc("uGround"), 1, glm::value_ptr(rgb(env.skyGround)));
            glUniform3fv(sky_.loc("uToSun"), 1, glm::value_ptr(toSun));
            glUniform3fv(sky_.loc("uSunColor"), 1, glm::value_ptr(rgb(env.sunColor)));
            setGrade(sky_, env);
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
            skyParts(viewProj, camPos, w, h);
            glBindVertexArray(emptyVao_);
            glBindBuffer(GL_ARRAY_BUFFER, skyVbo_);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(skyTris_.size() * sizeof(Vec2)),
                         skyTris_.data(), GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(skyTris_.size()));
            ++stats_.drawCalls;
            glDepthMask(GL_TRUE);
        }

        // --- transparent, far to near
        if (!transparentRuns.empty()) {
            glUseProgram(lit.id);
            glEnable(GL_BLEND);
            glDepthMask(GL_FALSE);
            glEnable(GL_CULL_FACE);
            for (const Run& r : transparentRuns) {
                if (r.additive)
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
                else
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                        GL_ONE_MINUS_SRC_ALPHA);
                if (r.decal) {
                    glEnable(GL_POLYGON_OFFSET_FILL);
                    glPolygonOffset(-1.0f, -4.0f);
                }
                drawRuns(std::span(&r, 1));
                glDisable(GL_POLYGON_OFFSET_FILL);
            }
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }

        drawParticles(viewProj, cam);
    }

    // The sky's triangles: the picture less what the drawn grounds hide.
    void skyParts(const Mat4& viewProj, const Vec3& camPos, int w, int h) {
        covers_.clear();
        for (GroundCover* g : engine_.live<GroundCover>()) {
            const auto* mr = g->gameObject().getComponent<MeshRenderer>();
            if (g->gameObject().destroyed() || mr == nullptr || !mr->visible() ||
                !mr->drawState().placed || mr->drawState().stale)
                continue;
            const Material& mat = mr->material();
            if (mat.transparent() || mat.decal ||
                (lean() ? mat.surface == Surface::Shade : mat.plainOnly))
                continue;
            const Mesh& m = *mr->mesh();
            covers_.push_back(sky::coverOf(mr->drawState().world, m.boundsMin(), m.boundsMax()));
        }
        sky::openParts(viewProj, camPos, covers_, w, h, skyTris_);
    }

    void drawParticles(const Mat4& viewProj, Camera& cam) {
        std::array<std::vector<ParticleInstance>, 2> batches;  // alpha, additive
        const Vec3 camPos = cam.transform().position();
        for (Halo* h : engine_.live<Halo>()) {
            if (h->gameObject().destroyed() || h->size <= 0) continue;
            const Transform& t = h->transform();
            const Vec3 p = t.position();
            const Vec3 toCam = camPos - p;
            const float d = glm::length(toCam);
            const float facing = d > 1e-3f ? glm::dot(t.forward(), toCam / d) : 1.0f;
            if (facing <= 0) continue;
            const float a = h->color.a * std::min(facing * 2.0f, 1.0f);
            // Pulled toward the viewer by half its size, so the body it sits on cuts none of it.
            const Vec3 at = d > h->size ? p + toCam / d * (h->size * 0.5f) : p;
            batches[1].push_back(
                {Vec4(at, h->size), Vec4(h->color.r, h->color.g, h->color.b, a), Vec4(0, 1, 1, 0)});
        }
        if (particleSystems_.empty() && batches[1].empty()) return;
        for (ParticleSystem* ps : particleSystems_) {
            const ParticleSettings& s = ps->settings;
            auto& out = batches[s.blend == BlendMode::Additive ? 1 : 0];
            for (const Particle& p : ps->particles()) {
                const float t = p.age / p.lifetime;
                const float size = p.size * (1.0f + (s.sizeEnd - 1.0f) * t);
                float alpha = p.color.a;
                if (s.fadeOut) alpha *= std::clamp((1.0f - t) * 4.0f, 0.0f, 1.0f);
                // Paper turning over: narrower and darker edge-on.
                float width = s.aspect, shade = 1.0f;
                if (s.flutter > 0) {
                    const float f = std::cos(p.flipPhase);
                    width *= std::max(std::abs(f), 0.12f);
                    shade = 0.7f + 0.3f * std::abs(f);
                }
                out.push_back({Vec4(p.position, size),
                               Vec4(p.color.r * shade, p.color.g * shade, p.color.b * shade, alpha),
                               Vec4(p.rotation * math::kDeg2Rad, width, s.soft ? 1.0f : 0.0f, 0)});
            }
        }
        stats_.particles = static_cast<int>(batches[0].size() + batches[1].size());
        if (particle_.id == 0) {
            if (particleFailed_) return;
            std::string why;
            if (!particle_.build("particle", shaders::kParticleVertex, shaders::kParticleFragment,
                                 &why)) {
                log::error("{}; drawing without particles", why);
                particleFailed_ = true;
                return;
            }
        }
        glUseProgram(particle_.id);
        glUniformMatrix4fv(particle_.loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        const Vec3 right = cam.transform().right(), up = cam.transform().up();
        glUniform3fv(particle_.loc("uCamRight"), 1, glm::value_ptr(right));
        glUniform3fv(particle_.loc("uCamUp"), 1, glm::value_ptr(up));
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(particleVao_);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
        for (int b = 0; b < 2; ++b) {
            auto& v = batches[static_cast<std::size_t>(b)];
            if (v.empty()) continue;
            glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(v.size() * sizeof(ParticleInstance)), v.data(),
                         GL_STREAM_DRAW);
            for (GLuint a = 0; a < 3; ++a)
                glVertexAttribPointer(1 + a, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                                      reinterpret_cast<void*>(static_cast<std::uintptr_t>(a * 16)));
            glUniform1f(particle_.loc("uAdditive"), b == 1 ? 1.0f : 0.0f);
            if (b == 1)
                glBlendFunc(GL_ONE, GL_ONE);
            else
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                    GL_ONE_MINUS_SRC_ALPHA);
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(v.size()));
            ++stats_.drawCalls;
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    Engine& engine_;
    Window& window_;
    RendererOptions opts_;
    RenderStats stats_;
    // The lit programs: [hard/soft shadows + 2 × with the lamps][draw variant].
    Program lit_[4][still::kLitVariants], shadow_, sky_, particle_;
    std::uint32_t litFailed_ = 0;  // lit programs that would not build, a bit each
    bool litExp2_ = false;         // the lit programs are made for squared-exponential fog
    GLuint surfaces_ = 0;          // the surfaces' texture layers
    GLuint relief_ = 0;            // and their relief
    bool leanChanged_ = false;
    bool particleFailed_ = false;  // the particles' program would not build
    int surfaceSize_ = 0, surfaceAniso_ = -1;
    std::unique_ptr<SurfaceLoader> loader_;  // layers on their way (surfacesInBackground)
    std::vector<std::uint8_t> layerTexels_;  // the colour layer going up this frame
    int surfaceStep_ = 0;                    // layers of them uploaded
    float anisotropyMax_ = 0;                // 0: the GL has no anisotropic filtering
    struct LampData {
        Vec4 pos, color, dir;
    };
    std::vector<std::pair<float, LampData>> lamps_;
    GLsync frameFence_ = nullptr;
    std::uint64_t frameTriangles_ = 0;
    bool largeFrames_ = false;  // a frame has been large: one frame in flight from then on
    GLuint instanceVbo_ = 0, particleVbo_ = 0, quadVbo_ = 0, emptyVao_ = 0, particleVao_ = 0;
    GLuint skyVbo_ = 0;  // the sky's triangles, in emptyVao_
    std::vector<sky::Cover> covers_;
    std::vector<Vec2> skyTris_;
    GLsizeiptr instanceCapacity_ = 0;
    Target scene_, resolve_;
    float windowAspect_ = 16.0f / 9.0f;
    int samples_ = 0, maxSamples_ = 0;
    std::string name_;
    ShadowAtlas atlas_;
    bool staticChanged_ = true;
    int staticRedraws_ = 0;
    std::size_t stillCasting_ = 0;  // still casters in the cached layer when last drawn
    std::vector<GameObject*> changed_;
    still::Batches batches_;
    std::unordered_map<std::uint64_t, GpuMesh> gpuMeshes_;
    struct Recent {
        std::uint64_t id = 0;
        GpuMesh* gpu = nullptr;  // the map's entry (which stays where it is until erased)
    };
    std::array<Recent, 64> recent_{};  // meshes looked up lately, by their id's last bits
    std::vector<DrawItem> items_;
    std::vector<bool> visible_;
    std::vector<Vec4> bounds_;
    std::vector<const MeshHandle*> meshRefs_;
    std::vector<Instance> instances_;
    std::vector<Run> stillRuns_;
    std::vector<std::uint8_t> cellDraw_;        // a batch's cells: 0 hidden, 1 shadowed, 2 open
    std::vector<std::pair<float, Run>> keyed_;  // opaque runs with their near-to-far key
    // A frame's passes, kept from frame to frame for their room: the gathered items by pass
    // (moving casters, opaque, decals, transparent), then the draws of each.
    std::array<std::vector<std::size_t>, 4> order_;
    std::array<std::vector<Run>, 5> runs_;  // still casters, moving casters, opaque, decals,
                                            // transparent
    std::vector<ParticleSystem*> particleSystems_;
    // The nearest opaque item of each mesh this frame (`frame` tells this frame's from older).
    struct Nearest {
        float key = 0;
        std::uint64_t frame = 0;
    };
    std::unordered_map<const Mesh*, Nearest> nearest_;
    std::vector<float> meshNear_;  // by item: its mesh's nearest
    std::uint64_t frames_ = 0;
    std::uint64_t gatherFrame_ = 0;
    std::vector<MeshRenderer*> ordered_;
    // This frame's renderers to look at, the last frame's gathered ones, and the live ones
    // whose placement changed.
    std::vector<MeshRenderer*> visit_, drawnLast_, moved_;
    std::uint64_t rendererVersion_ = ~0ull;
};

class NullRenderer final : public Renderer {
  public:
    explicit NullRenderer(Vec2 size) : size_(size) {
        stats_.width = static_cast<int>(size.x);
        stats_.height = static_cast<int>(size.y);
    }
    bool drawsFrames() const override { return false; }
    Vec2 viewportSize() const override { return size_; }
    const RenderStats& stats() const override { return stats_; }
    void setOptions(const RendererOptions& o) override { opts_ = o; }
    RendererOptions options() const override { return opts_; }

  private:
    Vec2 size_;
    RenderStats stats_;
    RendererOptions opts_;
};

}  // namespace

std::unique_ptr<Renderer> makeGlRenderer(Engine& engine, Window& window, std::string* why,
                                         const RendererOptions& opts) {
    window.makeCurrent();
    auto r = std::make_unique<GlRenderer>(engine, window, opts);
    if (!r->init(why)) return nullptr;
    return r;
}

std::unique_ptr<Renderer> makeNullRenderer(Vec2 size) {
    return std::make_unique<NullRenderer>(size);
}

}  // namespace ts
