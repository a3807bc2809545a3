// The vertex stage makes one triangle that covers the viewport (the scissor
// box keeps it to the part being drawn); the fragment stage places, filters
// and decorates the picture and blends the overlay.
#include "gl/shaders.h"

namespace {

// Needs no vertex buffer: gl_VertexID 0, 1 and 2 give p = (0, 0), (2, 0) and (0, 2), so the
// corners land at (-1, -1), (3, -1) and (-1, 3), and the square from -1 to 1 lies wholly inside.
constexpr const char vertex[] = R"(#version 330 core
void main() {
    vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// pos counts y from the top for the picture and overlay, while the map is read with the unflipped
// gl_FragCoord because its rows are stored bottom first. In soft, a fourfold enlargement blends
// only where fract(sp) is between 0.375 and 0.625: at 0.25 the result is -0.25 * 4 + 0.5 = -0.5,
// clamped to 0, a pure texel. The CRT steps run in order: beam, mask, glow, then shade, so the
// edge fade darkens the glow as well. The overlay is mixed in last and keeps its own colours.
constexpr const char fragment[] = R"(
uniform sampler2D tSrc;  // the picture, bilinear filtering (texelFetch ignores it)
uniform sampler2D tOvl;  // the overlay, drawable-sized, straight alpha
uniform sampler2D tMap;  // CRT: per pixel of the picture rectangle (s, t, beam, shade)
uniform sampler2D tGlow; // CRT: the mean of each texel's four neighbours, a texel of border around
uniform vec2 outSize;
uniform vec2 viewPos;
uniform vec2 viewSize;
uniform vec2 srcSize;
uniform vec2 logSize;
uniform ivec2 mapOrigin;
uniform float scan;
uniform float bloom;
uniform vec3 mask0;
uniform vec3 mask1;
uniform vec3 mask2;
out vec4 fragColor;

// Bilinear between the four nearest texels, with the blend squeezed into
// about one window pixel so that enlarged pixels keep sharp-ish edges: one
// filtered fetch at the squeezed position.
vec3 soft(vec2 uv) {
    vec2 sp = uv * srcSize - 0.5;
    vec2 f = clamp((fract(sp) - 0.5) * (viewSize / srcSize) + 0.5, 0.0, 1.0);
    return textureLod(tSrc, (floor(sp) + 0.5 + f) / srcSize, 0.0).rgb;
}


void main() {
    vec2 pos = vec2(gl_FragCoord.x, outSize.y - gl_FragCoord.y);
    vec3 col = vec3(0.0);
#if LOOK == 3
    // (s, t): the soft filter's point, or the curved (u, v) for four-tap glow.
    vec4 m = texelFetch(tMap, ivec2(gl_FragCoord.xy) - mapOrigin, 0);
    vec2 uv = m.xy;
#else
    vec2 uv = (pos - viewPos) / viewSize;
#endif
#if LOOK == 0
    col = texelFetch(tSrc, clamp(ivec2(floor(uv * srcSize)), ivec2(0), ivec2(srcSize) - 1), 0).rgb;
#elif LOOK == 3 && BLOOM != 2
    col = textureLod(tSrc, uv, 0.0).rgb;
#elif LOOK < 4
    col = soft(uv);
#endif
#if LOOK == 2
    col *= mix(1.0, fract(uv.y * logSize.y) < 0.5 ? 1.0 : 0.0, scan);
#elif LOOK == 3
    float lum = 0.3 * col.r + 0.59 * col.g + 0.11 * col.b;
    col *= mix(1.0, m.z, scan * (1.0 - 0.35 * lum)) * (1.0 + 0.30 * scan);
#if MASK
    // The column's place in the mask's three: 1/6, 1/2 or 5/6 after fract,
    // far from the thresholds (an integer remainder costs more here).
    float k = fract(gl_FragCoord.x * (1.0 / 3.0));
    col *= k < 0.3333 ? mask0 : k < 0.6667 ? mask1 : mask2;
#endif
#if BLOOM == 1
    // The glow: the same filter over the neighbours' mean, whose texture
    // starts one texel before the picture.
    col += textureLod(tGlow, (uv * srcSize + 1.0) / (srcSize + 2.0), 0.0).rgb * bloom * 0.18;
#elif BLOOM == 2
    vec2 d = 1.0 / logSize;
    vec3 g = soft(uv + vec2(d.x, 0.0)) + soft(uv - vec2(d.x, 0.0))
           + soft(uv + vec2(0.0, d.y)) + soft(uv - vec2(0.0, d.y));
    col += g * 0.25 * bloom * 0.18;
#endif
    col *= m.w;
#endif
#if OVERLAY
    vec4 o = texelFetch(tOvl, ivec2(pos), 0);
    col = mix(col, o.rgb, o.a);
#endif
    fragColor = vec4(col, 1.0);
}
)";

}  // namespace

// Carries its own #version line, so it compiles as a single string.
const char* const gl_vertex_source = vertex;
// Only a body: the #version line and the defines must come before it, since its #if lines choose
// the code by them.
const char* const gl_fragment_body = fragment;
