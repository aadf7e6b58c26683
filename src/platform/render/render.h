#pragma once
// The 3D renderer's public face: procedural meshes, materials, mesh renderers, cameras, the
// scene's lighting, particles and the Renderer system itself (a GL one and a null one).
//
// Components hold plain state and never touch GL, so a headless run (null renderer) keeps
// materials, fields of view and particles exactly as a windowed one does. The GL renderer
// reads them at phase 8 of the frame and draws the active camera's view:
//   shadow map (sun) → the scene target (multisampled as the settings say, at the render
//   scale): opaque meshes, decals, sky, transparent meshes, particles → resolved and scaled
//   into the window's framebuffer (where the UI and screenshots find it). Renderers, cameras,
//   lights and particle systems are found through the engine's live lists, never by walking
//   every object.
//
// Conventions: +Z forward, +Y up, +X right; a camera looks along its +Z; angles in degrees.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/object.h"
#include "platform/render/textures.h"

namespace ts {

class Settings;
class Window;

// ------------------------------------------------------------------ meshes

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
};

// An immutable triangle list shared by every renderer that shows it. Triangles wind so that
// cross(b − a, c − a) points out of the solid.
class Mesh {
  public:
    Mesh(std::string name, std::vector<MeshVertex> vertices, std::vector<std::uint32_t> indices);
    const std::string& name() const { return name_; }
    const std::vector<MeshVertex>& vertices() const { return vertices_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }
    std::size_t triangleCount() const { return indices_.size() / 3; }
    Vec3 boundsMin() const { return min_; }
    Vec3 boundsMax() const { return max_; }
    Vec3 boundsCenter() const { return (min_ + max_) * 0.5f; }
    float boundsRadius() const { return radius_; }  // about boundsCenter
    // Unique for the life of the process; GPU caches key on it.
    std::uint64_t id() const { return id_; }

  private:
    std::string name_;
    std::vector<MeshVertex> vertices_;
    std::vector<std::uint32_t> indices_;
    Vec3 min_{0}, max_{0};
    float radius_ = 0;
    std::uint64_t id_;
};
using MeshHandle = std::shared_ptr<const Mesh>;

// Procedural meshes, made once per set of parameters and shared. Unit-sized and centred on
// the origin unless said otherwise; size them with the object's scale. The default segment
// counts are low-poly on purpose: on a software rasteriser every triangle costs.
namespace meshes {
MeshHandle box();  // 1 × 1 × 1
MeshHandle roundedBox(const Vec3& size, float radius,
                      int segments = 1);               // real size; no scaling needed
MeshHandle cylinder(int segments = 12);                // radius 0.5, height 1, axis Y
MeshHandle cone(int segments = 12);                    // base radius 0.5 at y −0.5, tip at y 0.5
MeshHandle sphere(int segments = 12, int rings = 8);   // radius 0.5
MeshHandle capsule(int segments = 12, int rings = 3);  // radius 0.5, height 2, axis Y
MeshHandle plane();                                    // 1 × 1 in XZ, facing +Y, one-sided
MeshHandle
ramp();  // a wedge in the unit box: bottom at y −0.5, rising from z −0.5 to full height at z 0.5
MeshHandle torus(float ringRadius = 0.5f, float tubeRadius = 0.15f, int segments = 24,
                 int sides = 10);  // ring in XZ around Y
std::size_t cachedCount();
}  // namespace meshes

// ------------------------------------------------------------------ materials and meshes

enum class BlendMode { Opaque, Alpha, Additive };

// One renderer's own surface. Copied, never shared: repainting one car leaves the others.
struct Material {
    Color color{1, 1, 1, 1};
    Color emissive{0, 0, 0, 1};  // rgb added after lighting (signs, lamps); alpha unused
    bool flatShading = true;     // faceted look: one normal per triangle
    bool castsShadows = true;
    bool receivesShadows = true;
    bool unlit = false;
    // A flat mark lying on another surface (parking lines): drawn after the opaque pass with a
    // depth bias so it never flickers against the ground, casts no shadow.
    bool decal = false;
    // Opaque with color.a < 1 draws as Alpha too, so fading a colour's alpha just works.
    BlendMode blend = BlendMode::Opaque;
    // The texture laid over the colour (textures.h): in world space, so it tiles evenly over
    // any size of box; the Shade layer is stretched over its mesh instead.
    Surface surface = Surface::None;
    // A stand-in for what only the textured presets draw (the sky caught in a window): shown
    // while the surfaces are plain colours, left out otherwise.
    bool plainOnly = false;

    bool transparent() const { return blend != BlendMode::Opaque || color.a < 0.999f; }
};

class MeshRenderer final : public Component {
  public:
    TS_COMPONENT(MeshRenderer)
    MeshRenderer() = default;
    explicit MeshRenderer(MeshHandle mesh, const Material& material = {})
        : mesh_(std::move(mesh)), material_(material) {}

    const MeshHandle& mesh() const { return mesh_; }
    void setMesh(MeshHandle m) {
        mesh_ = std::move(m);
        written();
    }
    // This renderer's own material instance: read and write `color` freely. Reaching it
    // through a non-const renderer tells the GL renderer to read it again.
    Material& material() {
        written();
        return material_;
    }
    const Material& material() const { return material_; }
    void setMaterial(const Material& m) {
        material_ = m;
        written();
    }
    // Drawn only while enabled and its object is active in the hierarchy.
    bool visible() const { return mesh_ && isActiveAndEnabled(); }
    // In the engine's live list of renderers (from onEnable to onDisable).
    bool listed() const { return liveSlot_ != LiveList<MeshRenderer>::kOut; }

    void onEnable() override;
    void onDisable() override;

    // The GL renderer's own bookkeeping for this renderer (where it last stood, since when it
    // has stood still, where its record is kept on the GPU); game code never needs it.
    struct DrawState {
        Mat4 world{0};
        std::uint64_t stillSince = 0;  // the renderer's frame count when it last moved
        bool stale = true;             // placement changed since `world` was worked out
        bool placed = false;           // `world` has been worked out once
        bool dirty = true;             // mesh or material written since the renderer read them
        bool batched = false;          // its record is held in a still batch on the GPU
        std::uint64_t batchKey = 0;    // that batch
        std::uint32_t slot = 0;        // the record's place in it
        std::uint32_t order = 0;       // its place among the live renderers by object
    };
    DrawState& drawState() const { return drawState_; }

    // The live renderers whose mesh or material was written since the GL renderer last read
    // them, in the engine's list of this kind: a frame visits those and what moves, never
    // every renderer. The renderer takes them off the list as it reads them.
    struct Written {
        MeshRenderer* renderer;
        std::size_t slot = LiveList<Written>::kOut;
    };

  private:
    void written();

    MeshHandle mesh_;
    Material material_;
    std::size_t liveSlot_ = LiveList<MeshRenderer>::kOut;
    mutable DrawState drawState_;
    Written written_{this};
};

// A flat coloured mark on the ground (parking lines, arrows): a plane slightly above y.
// `size` is x × z in metres, `yaw` in degrees.
GameObject& makeDecal(Engine& engine, const std::string& name, const Vec3& center, const Vec2& size,
                      float yaw, const Color& color, GameObject* parent = nullptr);

// ------------------------------------------------------------------ cameras

enum class CameraClear { Sky, SolidColor };

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit
};

class Camera : public Component {
  public:
    TS_COMPONENT(Camera)

    float fieldOfView = 60.0f;  // vertical, degrees; any value in 1..179 is honoured
    // Across, degrees (0: no floor). A window narrower than the field of view allows, as a
    // portrait phone's, opens the view upward and downward until it is this wide, so the
    // sides of the road and the showroom still show; landscape windows are left as they are.
    float minHorizontalFov = 0.0f;
    // On a window taller than wide, where the point looked at lands, in half-heights from the
    // middle (negative: lower), so a subject can sit in the room a portrait layout leaves it.
    float portraitShift = 0.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    CameraClear clearFlags = CameraClear::Sky;
    Color backgroundColor = Color::rgb(0x8fc8ec);
    // The active camera is the live camera with the highest depth; among equals one marked
    // main (this flag or the tag "MainCamera") wins, then the first made.
    float depth = 0.0f;
    bool isMain = false;

    // The active camera of the current engine (or of `engine`); nullptr when none is live.
    static Camera* main();
    static Camera* main(const Engine& engine);

    // Width / height of what it draws into: the renderer's viewport, 16:9 without one.
    float aspect() const;
    // The vertical field of view drawn at `aspect`: fieldOfView, widened by minHorizontalFov.
    float verticalFov(float aspect) const;
    Mat4 viewMatrix() const;
    Mat4 projectionMatrix(float aspect) const;
    Mat4 projectionMatrix(float aspect, float nearPlane, float farPlane) const;
    Mat4 projectionMatrix() const { return projectionMatrix(aspect()); }
    // Pixels from the bottom-left of a `screen`-sized viewport (renderer size by default);
    // z is the distance in front of the camera (negative: behind it).
    Vec3 worldToScreenPoint(const Vec3& world) const;
    Vec3 worldToScreenPoint(const Vec3& world, const Vec2& screen) const;
    Ray screenPointToRay(const Vec2& pixel) const;
    Ray screenPointToRay(const Vec2& pixel, const Vec2& screen) const;
    Vec2 screenSize() const;

    void onEnable() override { engine().liveList<Camera>().join(*this, liveSlot_); }
    void onDisable() override { engine().liveList<Camera>().leave(liveSlot_); }

  private:
    std::size_t liveSlot_ = LiveList<Camera>::kOut;
};

// ------------------------------------------------------------------ lighting

enum class FogMode { Off, Linear, Exponential2 };

struct EnvironmentSettings {
    // Sun: the direction its light travels (pointing down into the scene).
    Vec3 sunDirection = glm::normalize(Vec3(-0.45f, -0.8f, 0.35f));
    Color sunColor = Color::rgb(0xfff1d8);
    float sunIntensity = 1.0f;
    // Hemisphere ambient: sky colour from above, ground colour from below.
    Color ambientSky = Color::rgb(0xb4d2f0);
    Color ambientGround = Color::rgb(0x9a8f7c);
    float ambientIntensity = 0.55f;
    // Sky gradient, zenith to horizon; below the horizon it fades to `skyGround`.
    Color skyTop = Color::rgb(0x4f9be0);
    Color skyHorizon = Color::rgb(0xd4ebf7);
    Color skyGround = Color::rgb(0xc9d6dc);
    // Fog blends toward fogColor by view distance.
    FogMode fog = FogMode::Linear;
    Color fogColor = Color::rgb(0xd4ebf7);
    float fogStart = 40.0f;
    float fogEnd = 160.0f;
    float fogDensity = 0.01f;
    // Shadows of the sun. The map covers the live ShadowArea (the playable ground) when there
    // is one and it fits in a square of shadowDistance metres, else such a square around the
    // camera's focus (moved in steps of a quarter of it). What stands still is drawn into it
    // once and kept; what moves goes into a small map of its own each frame.
    bool shadows = true;
    float shadowStrength = 0.65f;  // 0 none, 1 black
    float shadowDistance = 60.0f;
    int shadowResolution = 1024;
    float shadowSoftness = 1.5f;  // PCF radius in shadow-map texels
    // The picture's grade, after lighting and fog: exposure, then a tint and a saturation
    // (1: as lit), then a soft shoulder that keeps bright lamps and sunlit paint from clipping.
    float exposure = 1.0f;
    Color grade{1, 1, 1, 1};
    float saturation = 1.0f;

    // Points the sun so its light comes from `elevation` degrees above the horizon and from
    // the compass direction `azimuth` (0 = from +Z, 90 = from +X).
    void setSunAngles(float elevation, float azimuth);
};

// The scene's lighting. The first live one is used; with none, the defaults above.
class Environment : public Component, public EnvironmentSettings {
  public:
    TS_COMPONENT(Environment)
    Environment() = default;
    explicit Environment(const EnvironmentSettings& s) : EnvironmentSettings(s) {}
    // The live one of the highest priority; among equals the first made.
    static const Environment* active(const Engine& engine);
    // A course's own sky (1) wins over its scene's (0) while the course is live.
    int priority = 0;

    void onEnable() override { engine().liveList<Environment>().join(*this, liveSlot_); }
    void onDisable() override { engine().liveList<Environment>().leave(liveSlot_); }

  private:
    std::size_t liveSlot_ = LiveList<Environment>::kOut;
};

// A lamp's light on what stands near it (a street lamp at night, a headlight): a point light,
// or a spot along its object's forward (+Z) when coneDegrees is under 180. It fades to nothing
// at `range`. The renderer lights the scene with the few nearest the camera (kMaxLights); a
// lit scene with none costs nothing more.
class PointLight : public Component {
  public:
    TS_COMPONENT(PointLight)
    static constexpr int kMaxLights = 8;
    Color color{1, 1, 1, 1};
    float intensity = 1.0f;
    float range = 12.0f;      // metres
    float coneDegrees = 180;  // full angle of a spot; 180 or more: every way
    float softDegrees = 12;   // the spot's edge fades over this many degrees

    void onEnable() override { engine().liveList<PointLight>().join(*this, liveSlot_); }
    void onDisable() override { engine().liveList<PointLight>().leave(liveSlot_); }

  private:
    std::size_t liveSlot_ = LiveList<PointLight>::kOut;
};

// The glow round a lit lamp seen from its front (a headlamp at night, a lit brake lamp): a soft
// round sprite facing the camera at its object, added over what is behind it, `size` metres
// across. Its object's +Z is the lamp's front: it fades out as the lamp turns away.
class Halo : public Component {
  public:
    TS_COMPONENT(Halo)
    Color color{1, 1, 1, 1};  // alpha: strength
    float size = 0.6f;

    void onEnable() override { engine().liveList<Halo>().join(*this, liveSlot_); }
    void onDisable() override { engine().liveList<Halo>().leave(liveSlot_); }

  private:
    std::size_t liveSlot_ = LiveList<Halo>::kOut;
};

// The ground the sun's shadow map should cover: `size` metres (x by z) centred under its
// object. The first live one counts; a course puts one on its root.
class ShadowArea : public Component {
  public:
    TS_COMPONENT(ShadowArea)
    ShadowArea() = default;
    explicit ShadowArea(Vec2 s) : size(s) {}
    Vec2 size{0, 0};
    // min x, min z, max x, max z of the first live area; nullopt-like zero rect when none.
    static Vec4 active(const Engine& engine);

    void onEnable() override { engine().liveList<ShadowArea>().join(*this, liveSlot_); }
    void onDisable() override { engine().liveList<ShadowArea>().leave(liveSlot_); }

  private:
    std::size_t liveSlot_ = LiveList<ShadowArea>::kOut;
};

// Marks its object's box (the mesh renderer beside it) as a ground whose top face hides
// whatever lies beyond it: a course's ground and the lawn round it. While that renderer draws
// opaque, the sky is drawn only over the rest of the picture.
class GroundCover : public Component {
  public:
    TS_COMPONENT(GroundCover)
    void onEnable() override { engine().liveList<GroundCover>().join(*this, liveSlot_); }
    void onDisable() override { engine().liveList<GroundCover>().leave(liveSlot_); }

  private:
    std::size_t liveSlot_ = LiveList<GroundCover>::kOut;
};

// ------------------------------------------------------------------ particles

enum class ParticlePreset { Confetti, Fireworks, Sparks };

struct ParticleSettings {
    float rate = 30;             // particles per second while emitting
    int burstCount = 0;          // particles per burst; 0 = no bursts
    float burstInterval = 1.0f;  // seconds between bursts
    float duration = 0;          // seconds of emission after enabling; 0 = while active
    int maxParticles = 500;
    Vec3 shapeExtents{0, 0, 0};  // half-extents of the local box particles start in
    Vec3 direction{0, 1, 0};     // local start direction
    float spread = 30;           // degrees around `direction`; 180 = every way
    float speedMin = 1, speedMax = 2;
    float lifetimeMin = 1, lifetimeMax = 2;
    float sizeMin = 0.1f, sizeMax = 0.2f;
    float sizeEnd = 1.0f;        // size multiplier at the end of life
    Vec3 gravity{0, -9.81f, 0};  // world
    float drag = 0;              // 1/s
    float spinMax = 0;           // degrees per second, either way
    float flutter = 0;           // flips per second (paper confetti turning over)
    float aspect = 1;            // width / height of a particle
    std::vector<Color> colors{Color{1, 1, 1, 1}};
    bool burstOneColor = false;  // a whole burst shares one colour (firework shells)
    bool fadeOut = true;
    bool soft = false;  // round glow instead of a hard-edged quad
    BlendMode blend = BlendMode::Alpha;
};

struct Particle {
    Vec3 position;
    Vec3 velocity;
    Color color;
    float size;
    float age;
    float lifetime;
    float rotation;   // degrees
    float spin;       // degrees per second
    float flipPhase;  // radians
};

// Camera-facing billboards, simulated in world space with scaled time. Emits while its object
// is active; deactivating clears what is in flight, reactivating starts afresh.
//
// Nothing is simulated until someone looks: update() only notes the frame's time, and reading
// the particles (the renderer does every frame it draws) plays the noted frames through first,
// the same steps in the same order, so what is seen is what stepping every frame shows. A run
// that never draws (headless) pays next to nothing per frame; of a system left unread for
// longer than its particles live only the last lifetime's worth of frames is played, and one
// whose emission ended a lifetime ago costs nothing. Settings changed in between apply to the
// noted frames too.
class ParticleSystem : public Component {
  public:
    TS_COMPONENT(ParticleSystem)
    ParticleSystem() = default;
    explicit ParticleSystem(ParticlePreset p) : settings(preset(p)) {}
    explicit ParticleSystem(ParticleSettings s) : settings(std::move(s)) {}
    static ParticleSettings preset(ParticlePreset p);

    ParticleSettings settings;

    void onEnable() override;
    void onDisable() override;
    void update() override;
    // Advances by dt seconds (update() does this with the engine's scaled delta).
    void simulate(float dt);
    // A burst of `count` from one point of the shape.
    void emit(int count);
    void clear() {
        catchUp();
        particles_.clear();
    }
    bool emitting() const;
    const std::vector<Particle>& particles() const {
        const_cast<ParticleSystem*>(this)->catchUp();
        return particles_;
    }
    // Seconds of noted frames not yet simulated (0 once read).
    float pendingTime() const { return pendingTime_; }

  private:
    void spawn(int count, const Color* shared, const Vec3* at);
    void step(float dt);
    void catchUp();
    void skip(float seconds);
    bool emitsNow() const;
    std::vector<Particle> particles_;
    std::vector<float> pending_;  // frame times not yet simulated, oldest first
    float pendingTime_ = 0;
    std::size_t liveSlot_ = LiveList<ParticleSystem>::kOut;
    float emitAccum_ = 0;
    float burstTimer_ = 0;
    float elapsed_ = 0;
    std::minstd_rand rng_{0x5eed};
};

// ------------------------------------------------------------------ the renderer

struct RenderStats {
    int width = 0, height = 0;
    int msaaSamples = 0;                  // samples of the 3D picture in use (0: none)
    int sceneWidth = 0, sceneHeight = 0;  // the 3D picture's own size (the render scale)
    int drawCalls = 0;
    int meshesDrawn = 0;  // visible mesh renderers after culling
    int shadowCasters = 0;
    int particles = 0;
    int movingShadowCasters = 0;  // drawn into the moving layer this frame
    int staticShadowRedraws = 0;  // times the cached layer has been drawn, since creation
    bool textured = false;        // drawn with the surfaces' textures
};

// How the sun's shadows are drawn: as the scene says, two soft taps, one hard tap, or none.
enum class ShadowFilter { Scene, Soft, Hard, Off };

struct RendererOptions {
    // Samples of the 3D picture; 0 or 1 draws without anti-aliasing. Clamped to what the GL
    // offers.
    int msaaSamples = 4;
    // The 3D picture's resolution as a fraction of the window's (0.5 to 1), scaled up to fill
    // it; the UI is drawn over it at the window's own resolution.
    float renderScale = 1.0f;
    ShadowFilter shadows = ShadowFilter::Scene;
    int shadowMapSize = 0;     // texels on a side; 0: the scene's shadowResolution
    float shadowDistance = 0;  // metres; 0: the scene's shadowDistance
    // Metres; the fog closes in by then and nothing farther is drawn. 0: the scene's fog.
    float drawDistance = 0;
    // The surfaces' texture layers: texels a side (0: plain colours, no textures) and the
    // anisotropic filtering asked for where the GL has it (0 or 1: none).
    int textureSize = 512;
    int anisotropy = 8;
    // Read or paint the layers off the frame's thread and upload them over a few frames, drawing
    // plain colours until then (the game's start); off, the first frame that needs them waits.
    bool surfacesInBackground = false;
    // How much of the passing effects to keep, 0 to 1: the tyre marks' count and how long
    // they last, the smoke's puffs.
    float effects = 1.0f;
    bool operator==(const RendererOptions&) const = default;
};

class Renderer : public EngineSystem {
  public:
    // False for the null renderer.
    virtual bool drawsFrames() const = 0;
    // The size of the picture in pixels.
    virtual Vec2 viewportSize() const = 0;
    virtual const RenderStats& stats() const = 0;
    // New options (the quality preset changed): from the next frame, no restart.
    virtual void setOptions(const RendererOptions&) {}
    virtual RendererOptions options() const { return {}; }
    // The GL_RENDERER text ("" for the null renderer).
    virtual std::string rendererName() const { return ""; }
};

// The renderer's keys of the settings file (docs/settings.md): msaaSamples, renderScale,
// shadows, shadowMapSize, shadowDistance. A value of the wrong type or out of range logs one
// error line (file, key, reason) and takes the default.
RendererOptions rendererOptions(const Settings& settings);

// The GL renderer for a window (its context current). nullptr, with the reason, if the
// shaders or targets cannot be made. Registers itself with neither the engine nor services.
std::unique_ptr<Renderer> makeGlRenderer(Engine& engine, Window& window, std::string* why,
                                         const RendererOptions& opts = {});
// Draws nothing and calls no GL; reports `size` as its viewport.
std::unique_ptr<Renderer> makeNullRenderer(Vec2 size = {1280, 720});

}  // namespace ts
