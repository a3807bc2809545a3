// The vertex stage makes one triangle that covers the viewport; the fragment
// stage places, filters and decorates the picture and blends the overlay.
#include "gl/shaders.h"

namespace {

constexpr const char vertex[] = R"(#version 330 core
void main() {
    vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char fragment[] = R"(#version 330 core
uniform sampler2D tSrc;
uniform sampler2D tOvl;
uniform vec2 outSize;
uniform vec2 viewPos;
uniform vec2 viewSize;
uniform vec2 srcSize;
uniform vec2 logSize;
uniform float filt;
uniform float scan;
uniform float curve;
uniform float mask;
uniform float vign;
uniform float bloom;
uniform float ovlOn;
out vec4 fragColor;

// One texel of the picture, its coordinate clamped into the texture.
vec3 texel(vec2 t) {
    ivec2 i = clamp(ivec2(t), ivec2(0), ivec2(srcSize) - 1);
    return texelFetch(tSrc, i, 0).rgb;
}

// Bilinear between the four nearest texels, with the blend squeezed into
// about one window pixel so that enlarged pixels keep sharp-ish edges.
vec3 soft(vec2 uv) {
    vec2 sp = uv * srcSize - 0.5;
    vec2 f = fract(sp);
    vec2 i = floor(sp);
    f = clamp((f - 0.5) * (viewSize / srcSize) + 0.5, 0.0, 1.0);
    vec3 a = texel(i);
    vec3 b = texel(i + vec2(1.0, 0.0));
    vec3 c = texel(i + vec2(0.0, 1.0));
    vec3 d = texel(i + vec2(1.0, 1.0));
    return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

void main() {
    vec2 pos = vec2(gl_FragCoord.x, outSize.y - gl_FragCoord.y);
    vec2 uv0 = (pos - viewPos) / viewSize;
    vec2 uv = uv0;
    vec3 col = vec3(0.0);
    bool crt = filt > 2.5;
    if (crt) {
        vec2 c = 2.0 * uv0 - 1.0;
        vec2 b = c;
        b.x *= 1.0 + curve * c.y * c.y * 0.25;
        b.y *= 1.0 + curve * c.x * c.x * 0.35;
        uv = b * 0.5 + 0.5;
    }
    if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0) {
        col = filt <= 0.5 ? texel(floor(uv * srcSize)) : soft(uv);
        if (filt > 1.5) {
            float y = fract(uv.y * logSize.y);
            float t = (y - 0.5) * 2.2;
            float beam = crt ? exp(-(t * t) * 2.5) : (y < 0.5 ? 1.0 : 0.0);
            float lum = 0.3 * col.r + 0.59 * col.g + 0.11 * col.b;
            float w = mix(1.0, beam, crt ? scan * (1.0 - 0.35 * lum) : scan);
            col *= crt ? w * (1.0 + 0.30 * scan) : w;
        }
        if (crt) {
            if (mask > 0.0) {
                int m = int(gl_FragCoord.x) % 3;
                vec3 factor = m == 0 ? vec3(1.0, 0.7, 0.7)
                            : m == 1 ? vec3(0.7, 1.0, 0.7)
                                     : vec3(0.7, 0.7, 1.0);
                col *= mix(vec3(1.0), factor * 1.18, mask);
            }
            if (bloom > 0.0) {
                vec2 d = 1.0 / logSize;
                vec3 g = soft(uv + vec2(d.x, 0.0)) + soft(uv - vec2(d.x, 0.0))
                       + soft(uv + vec2(0.0, d.y)) + soft(uv - vec2(0.0, d.y));
                col += g * 0.25 * bloom * 0.18;
            }
            vec2 v = uv * (1.0 - uv);
            float vg = vign > 0.0 ? pow(clamp(v.x * v.y * 18.0, 0.0, 1.0), vign) : 1.0;
            float ew = 0.004 * (1.0 + 4.0 * curve);
            vec2 e = smoothstep(vec2(0.0), vec2(ew), uv) * smoothstep(vec2(0.0), vec2(ew), 1.0 - uv);
            col *= vg * e.x * e.y;
        }
    }
    if (ovlOn > 0.5) {
        vec4 o = texelFetch(tOvl, ivec2(pos), 0);
        col = mix(col, o.rgb, o.a);
    }
    fragColor = vec4(col, 1.0);
}
)";

}  // namespace

const char* const gl_vertex_source = vertex;
const char* const gl_fragment_source = fragment;
