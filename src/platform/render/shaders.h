/*
 * Holds the GLSL that draws lit meshes, their shadow depth, the sky and particles, as strings to
 * be compiled. The sources lean on macros such as SURFACE_LAYERS, GLASS_LAYER, MAX_LIGHTS and
 * SHADOW_TAPS, which have to be defined ahead of them. LEAN and LIGHTS change the varyings, so
 * both mesh stages must be built with the same pair. The mesh vertex stage splits light into
 * ambient, sun and glow parts; the fragment stage shadows only the sun's, then adds the rest.
 * Meshes and sky square their colours into linear light and take the root at output; particles do
 * neither.
 */
#pragma once
// Internal: the renderer's GLSL. Written to the GLES 3.0 subset (explicit attribute and output
// locations, no uniform bindings in the source, precision on the shadow sampler) so that a
// phone port only swaps the version line.

namespace ts::shaders {

// Per-instance layout shared by the lit and the shadow shaders: the model matrix as three
// rows (the fourth is always 0 0 0 1), colour, emissive, flags.
//
// Lighting is worked out per vertex: meshes reach the GPU with unshared corners carrying both
// the smooth and the face normal, so a flat-shaded face is lit exactly per face, and the
// fragment shader is left with the shadow lookup, one texture tap and the fog (and the lamps,
// in the variant built with LIGHTS for scenes that have any). Software rasterisers shade
// every multisample on their own; a lean fragment shader is what keeps 4× MSAA affordable.
inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 8) in vec3 aFaceNormal;
layout(location = 2) in vec4 iRow0;
layout(location = 3) in vec4 iRow1;
layout(location = 4) in vec4 iRow2;
layout(location = 5) in vec4 iColor;
layout(location = 6) in vec4 iEmissive;
layout(location = 7) in vec4 iFlags;  // x flat, y receives shadows, z unlit, w surface
uniform mat4 uViewProj;
uniform mat4 uShadowMat;
uniform float uNormalOffset;
uniform vec3 uToSun;
uniform vec3 uSunColor;      // linear, intensity applied
uniform vec3 uAmbientSky;    // linear
uniform vec3 uAmbientGround; // linear
uniform float uTextured;     // 0: the surfaces' textures are off
uniform float uTileInv[SURFACE_LAYERS];  // repeats per metre, by layer
#ifndef LEAN
uniform vec3 uCameraPos;
uniform vec3 uSkyTop;  // the sky's colours as its shader mixes them, before squaring
uniform vec3 uSkyHorizon;
uniform vec3 uSkyGround;
out vec4 vReflect;  // the sky a glass surface shows (linear), and how much of it
// The sky as its own shader draws it, seen along `d` (linear), with the sun's glint.
vec3 skyAlong(vec3 d) {
    vec3 c = d.y >= 0.0 ? mix(uSkyHorizon, uSkyTop, pow(d.y, 0.55))
                        : mix(uSkyHorizon, uSkyGround, clamp(-d.y * 5.0, 0.0, 1.0));
    return c * c + uSunColor * (0.4 * pow(max(dot(d, uToSun), 0.0), 120.0));
}
#endif
#ifdef LEAN
// Without textures the grade's tint and saturation, which are linear, are applied here once
// per vertex; the fragment shader is left as lean as it was before there were textures.
uniform vec4 uGrade;
uniform float uExposure;
vec3 gradeLinear(vec3 c) {
    c *= uExposure;
    return mix(vec3(dot(c, vec3(0.2126, 0.7152, 0.0722))), c, uGrade.w) * uGrade.rgb;
}
#endif
out vec3 vWorld;
out vec3 vShadow;  // the sun's view is orthographic: no w
out vec3 vAmbient;  // the sky's and the ground's part
out vec3 vSun;      // the sun's part, before shadowing
out vec3 vEmissive;
out vec3 vTex;      // texture u, v and layer (-1: none)
out float vAlpha;
// Receives shadows, the layer is stretched (its alpha is coverage), unlit (its colour is shown
// as it is: no grade either), the world axis the texture's plane faces (0 y, 1 x, 2 z).
flat out vec4 vFlags;
#if defined(LIGHTS) || !defined(LEAN)
out vec3 vNormal;
#endif
#ifdef LIGHTS
out vec3 vBase;
#endif

vec3 toWorldNormal(vec3 nl) {
    // Inverse transpose of rotation × scale: each column divided by its squared length.
    vec3 c0 = vec3(iRow0.x, iRow1.x, iRow2.x);
    vec3 c1 = vec3(iRow0.y, iRow1.y, iRow2.y);
    vec3 c2 = vec3(iRow0.z, iRow1.z, iRow2.z);
    return normalize(c0 * (nl.x / max(dot(c0, c0), 1e-12)) + c1 * (nl.y / max(dot(c1, c1), 1e-12)) +
                     c2 * (nl.z / max(dot(c2, c2), 1e-12)));
}

void main() {
    vec4 p = vec4(aPos, 1.0);
    vec3 world = vec3(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p));
    vec3 fn = toWorldNormal(aFaceNormal);
    vec3 n = iFlags.x > 0.5 ? fn : toWorldNormal(aNormal);
    vec3 base = iColor.rgb * iColor.rgb;
    float ndl = max(dot(n, uToSun), 0.0);
    if (iFlags.z > 0.5) {
        vAmbient = base;
        vSun = vec3(0.0);
    } else {
        vAmbient = base * mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
        vSun = base * uSunColor * ndl;
    }
    vEmissive = iEmissive.rgb * iEmissive.rgb;
    // A surface's texture lies in world space on the plane its face mostly faces, so it keeps
    // its size on a box of any scale; a stretched one (negative code) spans the mesh's x, z.
    float code = uTextured > 0.5 ? iFlags.w : 0.0;
    float layer = abs(code) - 1.0;
    vec2 uv = vec2(0.0);
    vec3 a = abs(fn);
    float axis = a.y >= max(a.x, a.z) ? 0.0 : (a.x >= a.z ? 1.0 : 2.0);
    if (code < 0.0) {
        uv = aPos.xz + 0.5;
    } else if (code > 0.0) {
        uv = axis < 0.5 ? world.xz : (axis < 1.5 ? world.zy : world.xy);
        uv *= uTileInv[int(layer + 0.5)];
    }
    vTex = vec3(uv, layer);
    vFlags = vec4(iFlags.y, code < 0.0 ? 1.0 : 0.0, iFlags.z, axis);
#if defined(LIGHTS) || !defined(LEAN)
    vNormal = n;
#endif
#ifndef LEAN
    // Glass shows the sky behind the viewer, more of it at a glancing angle; worked out per
    // corner (a pane is flat, the sky's gradient smooth), so other surfaces pay one mix.
    vReflect = vec4(0.0);
    if (abs(layer - GLASS_LAYER) < 0.5) {
        vec3 v = normalize(world - uCameraPos);
        float f = 1.0 - max(dot(-v, n), 0.0);
        vReflect = vec4(skyAlong(reflect(v, n)), 0.14 + 0.45 * f * f * f);
    }
#endif
#ifdef LIGHTS
    vBase = iFlags.z > 0.5 ? vec3(0.0) : base;
#endif
    vWorld = world;
    // Faces the sun grazes need the lookup pushed further out, or they shadow themselves.
    vShadow = (uShadowMat * vec4(world + n * (uNormalOffset * (1.0 + 2.0 * (1.0 - ndl))), 1.0)).xyz;
    vAlpha = iColor.a;
#ifdef LEAN
    if (iFlags.z < 0.5) {
        vAmbient = gradeLinear(vAmbient);
        vSun = gradeLinear(vSun);
        vEmissive = gradeLinear(vEmissive);
#ifdef LIGHTS
        vBase = gradeLinear(vBase);
#endif
    }
    vAmbient += vEmissive;  // with no texture between them they simply add up
#endif
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// The grade shared by the lit meshes and the sky: exposure, tint and saturation, then a soft
// shoulder above 0.7 that reaches white only at infinity (lamps and sunlit paint keep their hue
// instead of clipping), then the display's gamma.
#define TS_GRADE_GLSL                                                          \
    "uniform vec4 uGrade;     // tint (linear), saturation\n"                  \
    "uniform float uExposure;\n"                                               \
    "uniform float uShoulder;  // 0: none (as the lean shaders draw)\n"        \
    "vec3 gradedLinear(vec3 c) {\n"                                            \
    "    c *= uExposure;\n"                                                    \
    "    float l = dot(c, vec3(0.2126, 0.7152, 0.0722));\n"                    \
    "    c = max(mix(vec3(l), c, uGrade.w) * uGrade.rgb, vec3(0.0));\n"        \
    "    vec3 x = max(c - 0.7, 0.0);\n"                                        \
    "    return mix(c, min(c, vec3(0.7)) + x / (1.0 + x / 0.3), uShoulder);\n" \
    "}\n"                                                                      \
    "vec3 graded(vec3 c) { return sqrt(gradedLinear(c)); }\n"

inline constexpr const char* kMeshFragment = R"(
precision highp float;
in vec3 vWorld;
in vec3 vShadow;
in vec3 vAmbient;
in vec3 vSun;
in vec3 vEmissive;
in vec3 vTex;
in float vAlpha;
flat in vec4 vFlags;
#ifndef LEAN
in vec4 vReflect;
#endif
#if defined(LIGHTS) || !defined(LEAN)
in vec3 vNormal;
#endif
#ifdef LIGHTS
in vec3 vBase;
uniform int uLightCount;
uniform vec4 uLightPos[MAX_LIGHTS];    // position, range
uniform vec4 uLightColor[MAX_LIGHTS];  // linear colour × intensity, cos of the outer cone (-2: a point)
uniform vec4 uLightDir[MAX_LIGHTS];    // spot direction, cos of the inner cone
#endif
// The sun's depth maps in one texture: the still casters' layer, drawn once, and the moving
// casters' small layer (the still ones over it included), drawn each frame they move.
uniform highp sampler2DShadow uShadowMap;
uniform mediump sampler2DArray uSurfaces;
#ifndef LEAN
uniform mediump sampler2DArray uRelief;  // the layers' slopes along u and v
uniform vec3 uToSun;
#endif
uniform vec3 uCameraPos;
uniform vec3 uFogColor;      // linear
uniform vec4 uFog;           // mode (0 off, 1 linear, 2 exp2), start, end, density
uniform vec2 uFogLine;       // the linear fog as distance × x + y (0, 0: none; FOG_EXP2: unused)
uniform vec4 uShadow;        // on, strength, PCF radius in texels, moving layer on
uniform vec2 uShadowTexel;   // one texel of the map
uniform vec4 uStillRegion;   // each layer's rectangle in the map, a few texels in
uniform vec4 uMovingRegion;
uniform vec4 uToMoving;      // still-layer x, y → moving-layer x, y: scale (xy), offset (zw)
layout(location = 0) out vec4 oColor;
)" TS_GRADE_GLSL R"(
bool inside(vec3 s, vec4 r) {
    return s.x > r.x && s.x < r.z && s.y > r.y && s.y < r.w && s.z < 1.0;
}

// How much of the sun reaches the pixel, 0 to 1. Both layers look along the same light with
// the same depth range, so one lookup position serves both: the moving layer's is the still
// one's, scaled and moved. A software rasteriser runs both sides of a branch for every pixel,
// so the layer is picked by selects and the taps are always read (outside both layers they
// count for nothing). SHADOW_TAPS 0: a draw that lies wholly outside both layers.
#if SHADOW_TAPS == 0
float sunShadow() {
    return 1.0;
}
#else
float sunShadow() {
    vec3 s = vShadow;
    vec3 m = vec3(s.xy * uToMoving.xy + uToMoving.zw, s.z);
    bool moving = uShadow.w > 0.5 && inside(m, uMovingRegion);
    vec3 p = moving ? m : s;
#if SHADOW_TAPS == 1 || defined(LEAN)
    float lit = texture(uShadowMap, p);
#else
    // Two bilinear-compared taps across the diagonal: every edge but one along it gets a few
    // texels of soft edge. (A software rasteriser pays a lookup's worth a tap.)
    vec2 o = uShadowTexel * uShadow.z;
    float lit = texture(uShadowMap, vec3(p.xy - vec2(0.7) * o, p.z));
    lit += texture(uShadowMap, vec3(p.xy + vec2(0.7) * o, p.z));
    lit *= 0.5;
#endif
    return moving || inside(s, uStillRegion) ? lit : 1.0;
}
#endif

#ifdef LIGHTS
vec3 lamps(vec3 n) {
    vec3 sum = vec3(0.0);
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        if (i >= uLightCount) break;
        vec3 l = uLightPos[i].xyz - vWorld;
        float r = uLightPos[i].w;
        float d2 = dot(l, l);
        if (d2 >= r * r) continue;
        float d = sqrt(d2);
        l /= max(d, 1e-4);
        float fall = 1.0 - d / r;
        float k = fall * fall;
        if (uLightColor[i].w > -1.5)
            k *= smoothstep(uLightColor[i].w, uLightDir[i].w, dot(-l, uLightDir[i].xyz));
        sum += uLightColor[i].rgb * (k * max(dot(n, l), 0.0));
    }
    return sum;
}
#endif

// The fog's share of a pixel: a clamped line in the distance, or the squared exponential.
float fogAmount() {
    float d = length(vWorld - uCameraPos);
#ifdef FOG_EXP2
    return 1.0 - exp(-(d * uFog.w) * (d * uFog.w));
#else
    return clamp(d * uFogLine.x + uFogLine.y, 0.0, 1.0);
#endif
}

#ifdef LEAN
// The plain colours: one shadow tap (soft or not), no texture, the grade's tint done per vertex. Like the
// textured path below it has no branches (a software rasteriser would run both sides).
void main() {
    vec3 color = vAmbient + vSun * (1.0 - uShadow.x * uShadow.y * vFlags.x * (1.0 - sunShadow()));
#ifdef LIGHTS
    color += vBase * lamps(vNormal);
#endif
    oColor = vec4(sqrt(max(mix(color, uFogColor, fogAmount()), vec3(0.0))), vAlpha);
}
#else
void main() {
    vec3 ambient = vAmbient, sun = vSun;
    vec3 n = vNormal;  // a flat face's, or near enough: the lamps' falloff hides the rest
    // Relief, on textured lit surfaces laid in world space: the normal tilted by the layer's
    // slopes in the plane its texture lies on; the sun's part follows the tilted normal, the
    // sky's a little (a groove sees less of it).
    bool relief = vTex.z >= 0.0 && vFlags.y < 0.5 && vFlags.z < 0.5;
    vec2 slope = texture(uRelief, vTex).rg * (255.0 / 127.0) - (128.0 / 127.0);
    vec3 tu = vFlags.w > 0.5 && vFlags.w < 1.5 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 tv = vFlags.w < 0.5 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);
    vec3 tilted = normalize(n - tu * slope.x - tv * slope.y);
    if (relief) {
        sun *= max(dot(tilted, uToSun), 0.0) / max(dot(n, uToSun), 0.05);
        ambient *= 1.0 + (tilted.y - n.y) * 0.5;
        n = tilted;
    }
    vec3 color = ambient + sun * (1.0 - uShadow.x * uShadow.y * vFlags.x * (1.0 - sunShadow()));
#ifdef LIGHTS
    color += vBase * lamps(n);
#endif
    // The texture: its colour over the light; its alpha the coverage of a stretched layer,
    // else where the glow shows (a lit window at night).
    vec4 t = vTex.z >= 0.0 ? texture(uSurfaces, vTex) : vec4(0.5, 0.5, 0.5, 1.0);
    color *= t.rgb * 2.0;
    float alpha = vFlags.y > 0.5 ? vAlpha * t.a : vAlpha;
    color = mix(color, vReflect.rgb, vReflect.a);
    color += vFlags.y > 0.5 ? vEmissive : vEmissive * t.a;
    color = mix(color, uFogColor, fogAmount());
    // Unlit colours are shown as they are, without the grade.
    color = vFlags.z > 0.5 ? max(color, vec3(0.0)) : gradedLinear(color);
    oColor = vec4(sqrt(color), alpha);
}
#endif
)";

// Writes the depth that sunShadow() later compares against. The attribute locations and the three
// row products match kMeshVertex and must stay matched, or shadows would drift away from the
// meshes that cast them. Each row carries its translation in w, which counts because p.w is 1: row
// (1, 0, 0, 5) moves x from 2 to 7. uViewProj here has to be the sun's matrix, and an orthographic
// one, since the mesh shader drops w from its lookup position. The push along the normal is
// applied only at lookup, so casters are drawn at their true place.
inline constexpr const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 iRow0;
layout(location = 3) in vec4 iRow1;
layout(location = 4) in vec4 iRow2;
uniform mat4 uViewProj;
void main() {
    vec4 p = vec4(aPos, 1.0);
    gl_Position = uViewProj * vec4(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p), 1.0);
}
)";

// The body is empty because the depth test hardware writes the depth by itself; GLES still wants a
// fragment stage in the program. No colour output is declared, so the pass needs no colour buffer.
// Nothing here reads alpha or discards, so an instance sent through this pass casts the shadow of
// its full geometry, even if its colour is see-through or a stretched texture cuts holes in it.
// Such instances have to be kept out by the caller if a solid shadow is unwanted.
inline constexpr const char* kShadowFragment = R"(
precision mediump float;
void main() {}
)";

// Triangles at the far plane over the part of the picture the ground leaves open (a
// full-screen one without a ground); drawn after the opaque pass so that only pixels nothing
// covers pay for the gradient.
inline constexpr const char* kSkyVertex = R"(
layout(location = 0) in vec2 aPos;  // normalised device x, y
uniform mat4 uInvViewProj;
out vec3 vDir;
void main() {
    vec2 p = aPos;
    vec4 farP = uInvViewProj * vec4(p, 1.0, 1.0);
    vec4 nearP = uInvViewProj * vec4(p, -1.0, 1.0);
    vDir = farP.xyz / farP.w - nearP.xyz / nearP.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The direction is normalised per pixel because interpolation between corners changes its length.
// The gradient's 0.55 power and factor 5 also stand in skyAlong() of kMeshVertex; change both
// together, or glass will reflect a different sky. Below the horizon the ground colour is complete
// at d.y = -0.2. Since both halves are computed, max() keeps pow() from a negative base, and the
// 1e-6 floor keeps log2() from zero. The core is s to the 900th: about 0.41 at s = 0.999 but near
// 0.0001 at 0.99, where the halo still gives 0.16. The glint is added before squaring, so it
// brightens more than linearly.
inline constexpr const char* kSkyFragment = R"(
precision highp float;
in vec3 vDir;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uToSun;
uniform vec3 uSunColor;
layout(location = 0) out vec4 oColor;
)" TS_GRADE_GLSL R"(
void main() {
    vec3 d = normalize(vDir);
    // Both halves are mixed and one is picked: a software rasteriser runs both sides of a
    // branch for every pixel anyway.
    vec3 up = mix(uHorizon, uTop, pow(max(d.y, 0.0), 0.55));
    vec3 down = mix(uHorizon, uGround, clamp(-d.y * 5.0, 0.0, 1.0));
    vec3 c = d.y >= 0.0 ? up : down;
    // The glint's tight core by one logarithm, its wide halo (the 12th power) by products.
    float s = max(dot(d, uToSun), 1e-6);
    float s2 = s * s, s4 = s2 * s2;
    c += uSunColor * (exp2(900.0 * log2(s)) * 0.9 + s4 * s4 * s4 * 0.18);
    oColor = vec4(graded(c * c), 1.0);
}
)";

// Turns a corner into a camera-facing quad around the particle's centre. Width is scaled before
// rotation, so the stretch follows the particle's own axis; the other order would skew it. For
// example, corner (0.5, 0) with width 2 and a quarter turn becomes (1, 0), then (0, 1): one size
// up the screen. uCamRight and uCamUp should be perpendicular unit vectors, or the size and shape
// change. vUv comes from the unscaled corner, so corners at ±0.5 give ±1 and a wide soft particle
// becomes an ellipse. Locations 1 to 3 mean other things here than in kMeshVertex, so the two need
// separate attribute setups.
inline constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec4 iShape;  // rotation (radians), width scale, soft
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
out vec2 vUv;
out vec4 vColor;
flat out float vSoft;
void main() {
    vec2 c = aCorner * vec2(iShape.y, 1.0);
    float s = sin(iShape.x), k = cos(iShape.x);
    vec2 r = vec2(c.x * k - c.y * s, c.x * s + c.y * k);
    vec3 world = iPosSize.xyz + (uCamRight * r.x + uCamUp * r.y) * iPosSize.w;
    vUv = aCorner * 2.0;
    vColor = iColor;
    vSoft = iShape.z;
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// A soft particle is a round glow cut off at radius 1; others fill the whole quad in a flat
// colour. At the centre core is 1, so alpha is kept in full and the colour goes 60% to white. At
// r2 = 0.5 core is about 0.05 and alpha falls to 0.08 + 0.125, about a fifth; at the rim it is
// almost nothing, so the discard leaves no visible edge. uAdditive must agree with the blend
// state: the other output is not premultiplied and needs source-alpha blending. Colours are
// written as given, with no grade, fog or square root.
inline constexpr const char* kParticleFragment = R"(
precision highp float;
in vec2 vUv;
in vec4 vColor;
flat in float vSoft;
uniform float uAdditive;
layout(location = 0) out vec4 oColor;
void main() {
    float a = vColor.a;
    vec3 c = vColor.rgb;
    if (vSoft > 0.5) {
        float r2 = dot(vUv, vUv);
        if (r2 > 1.0) discard;
        float core = exp(-r2 * 6.0);
        a *= clamp(core * 1.6 + (1.0 - r2) * 0.25, 0.0, 1.0);
        c = mix(c, vec3(1.0), core * 0.6);
    }
    // Additive: premultiplied so that the blend is ONE, ONE.
    oColor = uAdditive > 0.5 ? vec4(c * a, 1.0) : vec4(c, a);
}
)";

}  // namespace ts::shaders
