// The OpenGL 3.3 presenter: the picture, the overlay and (for the CRT look)
// a map of per-pixel constants as textures; a frame clears the window, draws
// the picture rectangle with the look's own program variant, then the parts
// of the overlay outside it, each a triangle cut down by the scissor box.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gl/bmp.h"
#include "gl/crt_map.h"
#include "gl/gl.h"
#include "gl/overlay_rects.h"
#include "gl/shaders.h"

const char* gl_shot_path = nullptr;

namespace {

// Every entry point the presenter uses, in the order they are fetched.
#define KV_GL_ENTRY_POINTS(X)                                                                        \
  X(glViewport, void, (GLint, GLint, GLsizei, GLsizei))                                            \
  X(glClearColor, void, (GLfloat, GLfloat, GLfloat, GLfloat))                                      \
  X(glClear, void, (GLbitfield))                                                                   \
  X(glGenTextures, void, (GLsizei, GLuint*))                                                       \
  X(glBindTexture, void, (GLenum, GLuint))                                                         \
  X(glTexImage2D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
  X(glTexSubImage2D, void, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)) \
  X(glTexParameteri, void, (GLenum, GLenum, GLint))                                                \
  X(glPixelStorei, void, (GLenum, GLint))                                                          \
  X(glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                   \
  X(glDrawArrays, void, (GLenum, GLint, GLsizei))                                                  \
  X(glActiveTexture, void, (GLenum))                                                               \
  X(glCreateShader, GLuint, (GLenum))                                                              \
  X(glShaderSource, void, (GLuint, GLsizei, const GLchar* const*, const GLint*))                   \
  X(glCompileShader, void, (GLuint))                                                               \
  X(glGetShaderiv, void, (GLuint, GLenum, GLint*))                                                 \
  X(glGetShaderInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                                \
  X(glCreateProgram, GLuint, ())                                                                   \
  X(glAttachShader, void, (GLuint, GLuint))                                                        \
  X(glLinkProgram, void, (GLuint))                                                                 \
  X(glGetProgramiv, void, (GLuint, GLenum, GLint*))                                                \
  X(glGetProgramInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                               \
  X(glUseProgram, void, (GLuint))                                                                  \
  X(glGetUniformLocation, GLint, (GLuint, const GLchar*))                                          \
  X(glUniform1f, void, (GLint, GLfloat))                                                           \
  X(glUniform2f, void, (GLint, GLfloat, GLfloat))                                                  \
  X(glUniform1i, void, (GLint, GLint))                                                             \
  X(glUniform2i, void, (GLint, GLint, GLint))                                                      \
  X(glUniform3f, void, (GLint, GLfloat, GLfloat, GLfloat))                                         \
  X(glScissor, void, (GLint, GLint, GLsizei, GLsizei))                                             \
  X(glEnable, void, (GLenum))                                                                      \
  X(glGenVertexArrays, void, (GLsizei, GLuint*))                                                   \
  X(glBindVertexArray, void, (GLuint))

#define KV_GL_DECLARE(name, ret, args) ret(APIENTRY* p_##name) args = nullptr;
KV_GL_ENTRY_POINTS(KV_GL_DECLARE)
#undef KV_GL_DECLARE

struct EntryPoint {
  const char* name;
  void (*store)(void* address);
};

#define KV_GL_ENTRY(name, ret, args) \
  {#name, [](void* address) { p_##name = reinterpret_cast<ret(APIENTRY*) args>(address); }},
constexpr EntryPoint entry_points[] = {KV_GL_ENTRY_POINTS(KV_GL_ENTRY)};
#undef KV_GL_ENTRY

SDL_Window* gw = nullptr;
SDL_GLContext gctx = nullptr;
GLuint vao = 0, tex_src = 0, tex_ovl = 0, tex_map = 0, tex_glow = 0;
int src_tw = 0, src_th = 0, ovl_w = 0, ovl_h = 0;
OverlayRects ovl_rects;  // where the overlay texture has content
CrtMapKey map_key{};
std::vector<float> map_values;
std::vector<uint32_t> glow_px;
std::vector<uint64_t> glow_spread;
int glow_w = 0, glow_h = 0;

constexpr int info_log_bytes = 2048;

// Program variants: the look (LOOK 0-4) and the switches that matter for it.
constexpr int look_overlay_alone = 4;
struct Variant {
  int look, overlay, mask, bloom;
  int index() const { return look + 5 * (overlay + 2 * (mask + 2 * bloom)); }
};
constexpr int variant_count = 5 * 2 * 2 * 3;

struct Program {
  GLuint id = 0;
  bool tried = false;
  GLint outSize = -1, viewPos = -1, viewSize = -1, srcSize = -1, logSize = -1, mapOrigin = -1, scan = -1,
        bloom = -1, mask0 = -1, mask1 = -1, mask2 = -1;
};
Program programs[variant_count];

bool compile_and_attach(GLuint prog, GLenum kind, const char* const* sources, int count) {
  const GLuint shader = p_glCreateShader(kind);
  p_glShaderSource(shader, count, sources, nullptr);
  p_glCompileShader(shader);
  GLint ok = 0;
  p_glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[info_log_bytes] = {};
    p_glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "shader: %s\n", log);
  }
  p_glAttachShader(prog, shader);
  return ok != 0;
}

// The variant's program, built the first time it is asked for; null when it
// does not build (said once on standard error).
const Program* program_for(Variant v) {
  Program& p = programs[v.index()];
  if (p.tried) return p.id ? &p : nullptr;
  p.tried = true;
  char defines[160];
  std::snprintf(defines, sizeof defines, "#version 330 core\n#define LOOK %d\n#define OVERLAY %d\n#define MASK %d\n#define BLOOM %d\n",
                v.look, v.overlay, v.mask, v.bloom);
  const char* fragment[] = {defines, gl_fragment_body};
  const GLuint prog = p_glCreateProgram();
  bool ok = compile_and_attach(prog, GL_VERTEX_SHADER, &gl_vertex_source, 1);
  ok = compile_and_attach(prog, GL_FRAGMENT_SHADER, fragment, 2) && ok;
  p_glLinkProgram(prog);
  GLint linked = 0;
  p_glGetProgramiv(prog, GL_LINK_STATUS, &linked);
  if (!ok || !linked) {
    char log[info_log_bytes] = {};
    p_glGetProgramInfoLog(prog, sizeof log, nullptr, log);
    std::fprintf(stderr, "link (look %d): %s\n", v.look, log);
    return nullptr;
  }
  p.id = prog;
  p_glUseProgram(prog);
  const struct {
    GLint* location;
    const char* name;
  } uniforms[] = {{&p.outSize, "outSize"}, {&p.viewPos, "viewPos"},     {&p.viewSize, "viewSize"},
                  {&p.srcSize, "srcSize"}, {&p.logSize, "logSize"},     {&p.mapOrigin, "mapOrigin"},
                  {&p.scan, "scan"},       {&p.bloom, "bloom"},         {&p.mask0, "mask0"},
                  {&p.mask1, "mask1"},     {&p.mask2, "mask2"}};
  for (const auto& u : uniforms) *u.location = p_glGetUniformLocation(prog, u.name);
  p_glUniform1i(p_glGetUniformLocation(prog, "tSrc"), 0);
  p_glUniform1i(p_glGetUniformLocation(prog, "tOvl"), 1);
  p_glUniform1i(p_glGetUniformLocation(prog, "tMap"), 2);
  p_glUniform1i(p_glGetUniformLocation(prog, "tGlow"), 3);
  return &p;
}

// The mean of each texel's four neighbours (coordinates clamped into the
// picture, as the filter clamps them), for every texel of the picture and a
// border of one around it: (w + 2) x (h + 2) words, the same layout. The
// channels are spread 16 bits apart in 64-bit words, so one addition sums
// all three; spread holds the picture so, with its clamped border.
void fill_glow(const uint32_t* px, int w, int h, std::vector<uint64_t>& spread, uint32_t* out) {
  const int sw = w + 4, sh = h + 4;  // two texels of border: the output's border needs its neighbours
  spread.resize(size_t(sw) * size_t(sh));
  for (int y = 0; y < sh; ++y) {
    const uint32_t* row = px + size_t(std::clamp(y - 2, 0, h - 1)) * size_t(w);
    uint64_t* s = spread.data() + size_t(y) * size_t(sw);
    for (int x = 0; x < sw; ++x) {
      const uint64_t c = row[std::clamp(x - 2, 0, w - 1)];
      s[x] = (c & 0xFF) | (c & 0xFF00) << 8 | (c & 0xFF0000) << 16;
    }
  }
  for (int y = 1; y < sh - 1; ++y) {
    const uint64_t* s = spread.data() + size_t(y) * size_t(sw);
    for (int x = 1; x < sw - 1; ++x) {
      const uint64_t m = (s[x - 1] + s[x + 1] + s[x - sw] + s[x + sw] + 0x000200020002u) >> 2 & 0x00FF00FF00FFu;
      *out++ = uint32_t(m & 0xFF) | uint32_t(m >> 8 & 0xFF00) | uint32_t(m >> 16 & 0xFF0000);
    }
  }
}

GLuint new_texture(GLint filter) {
  GLuint t = 0;
  p_glGenTextures(1, &t);
  p_glBindTexture(GL_TEXTURE_2D, t);
  p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

// Leaves the window without a context, so the caller's SDL renderer starts clean.
int fail() {
  SDL_GL_DeleteContext(gctx);
  gctx = nullptr;
  gw = nullptr;
  return 0;
}

// A scissor box from a rectangle whose y runs from the top.
void scissor(int H, int x, int y, int w, int h) { p_glScissor(x, H - y - h, w, h); }

bool intersects(const OverlayRect& r, int x, int y, int w, int h) {
  return r.x < x + w && x < r.x + r.w && r.y < y + h && y < r.y + r.h;
}

// The overlay alone over black, in the parts of its rectangles that lie
// outside the picture rectangle (x, y, w, h).
void draw_overlay_outside(const Program& p, int W, int H, int x, int y, int w, int h) {
  p_glUseProgram(p.id);
  p_glUniform2f(p.outSize, float(W), float(H));
  for (int i = 0; i < ovl_rects.count; ++i) {
    const OverlayRect& r = ovl_rects.rect[i];
    const int r1 = r.y + r.h, c1 = r.x + r.w;
    const int top = std::min(r1, y), bottom = std::max(r.y, y + h);
    const int mid0 = std::max(r.y, y), mid1 = std::min(r1, y + h);
    const OverlayRect parts[4] = {{r.x, r.y, r.w, top - r.y},
                                  {r.x, bottom, r.w, r1 - bottom},
                                  {r.x, mid0, std::min(c1, x) - r.x, mid1 - mid0},
                                  {std::max(r.x, x + w), mid0, c1 - std::max(r.x, x + w), mid1 - mid0}};
    for (const OverlayRect& part : parts) {
      if (part.w <= 0 || part.h <= 0) continue;
      scissor(H, part.x, part.y, part.w, part.h);
      p_glDrawArrays(GL_TRIANGLES, 0, 3);
    }
  }
}

}  // namespace

int gl_init(SDL_Window* window) {
  if (gctx) SDL_GL_DeleteContext(gctx);
  gctx = nullptr;
  src_tw = src_th = ovl_w = ovl_h = 0;
  ovl_rects.count = 0;
  map_key = CrtMapKey{};
  glow_w = glow_h = 0;
  for (Program& p : programs) p = Program{};

  gctx = SDL_GL_CreateContext(window);
  if (!gctx) {
    std::fprintf(stderr, "OpenGL: %s\n", SDL_GetError());
    return 0;
  }
  gw = window;

  for (const EntryPoint& e : entry_points) {
    void* address = SDL_GL_GetProcAddress(e.name);
    if (!address) {
      std::fprintf(stderr, "OpenGL: missing %s\n", e.name);
      return fail();
    }
    e.store(address);
  }

  // The plainest variant proves the program source; the rest are built when
  // first needed.
  if (!program_for(Variant{0, 0, 0, 0})) return fail();

  p_glGenVertexArrays(1, &vao);
  p_glBindVertexArray(vao);
  p_glActiveTexture(GL_TEXTURE0);
  tex_src = new_texture(GL_LINEAR);
  p_glActiveTexture(GL_TEXTURE1);
  tex_ovl = new_texture(GL_NEAREST);
  p_glActiveTexture(GL_TEXTURE2);
  tex_map = new_texture(GL_NEAREST);
  p_glActiveTexture(GL_TEXTURE3);
  tex_glow = new_texture(GL_LINEAR);
  p_glEnable(GL_SCISSOR_TEST);
  return 1;
}

void gl_present(const PictureLook& look, const uint32_t* pixels, int width, int height,
                int logical_w, int logical_h, const uint8_t* overlay, int overlay_changed) {
  if (!gctx) return;
  int W = 0, H = 0;
  SDL_GL_GetDrawableSize(gw, &W, &H);
  p_glViewport(0, 0, W, H);
  p_glScissor(0, 0, W, H);
  p_glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  p_glClear(GL_COLOR_BUFFER_BIT);

  // 0x00RRGGBB words are B, G, R, 0 in memory: BGRA bytes, alpha unused.
  p_glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  p_glActiveTexture(GL_TEXTURE0);
  p_glBindTexture(GL_TEXTURE_2D, tex_src);
  if (width != src_tw || height != src_th) {
    p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    src_tw = width, src_th = height;
  } else if (pixels) {
    p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  }

  p_glActiveTexture(GL_TEXTURE1);
  p_glBindTexture(GL_TEXTURE_2D, tex_ovl);
  if (overlay) {
    if (W != ovl_w || H != ovl_h) {
      p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, overlay);
      ovl_w = W, ovl_h = H;
      overlay_find_rects(overlay, W, H, &ovl_rects);
    } else if (overlay_changed) {
      p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, overlay);
      overlay_find_rects(overlay, W, H, &ovl_rects);
    }
  }

  int x = 0, y = 0, w = 0, h = 0;
  gl_layout(look, W, H, logical_w, logical_h, &x, &y, &w, &h);
  // Only the part of the rectangle inside the window is drawn; the picture's
  // arithmetic still uses the whole rectangle.
  const int cx0 = std::max(x, 0), cy0 = std::max(y, 0), cx1 = std::min(x + w, W), cy1 = std::min(y + h, H);

  // The CRT map holds 16 bytes for every pixel of the picture rectangle: a
  // rectangle beyond a 4K screen's gets the scanline look instead of an
  // allocation of a gigabyte (a window stretched to 8,000 x 8,000, say).
  constexpr size_t CRT_MAP_MAX_PIXELS = size_t(4096) * 2304;
  int kind = std::clamp(look.filter, 0, 3);
  if (kind == 3 && size_t(std::max(w, 0)) * size_t(std::max(h, 0)) > CRT_MAP_MAX_PIXELS) kind = 2;
  const bool crt = kind == 3;
  const float scan = float(look.scanlines) / 100.0f, mask = look.mask ? 0.35f : 0.0f;
  bool overlay_inside = false;
  if (overlay)
    for (int i = 0; i < ovl_rects.count && !overlay_inside; ++i)
      overlay_inside = intersects(ovl_rects.rect[i], cx0, cy0, cx1 - cx0, cy1 - cy0);

  const Program* p = nullptr;
  const int bloom = !crt || !look.glow ? 0 : logical_w == width && logical_h == height ? 1 : 2;
  if (cx1 > cx0 && cy1 > cy0)
    p = program_for(Variant{kind, overlay_inside ? 1 : 0, crt && mask > 0.0f ? 1 : 0, bloom});
  if (p && crt) {
    const CrtMapKey key{W, H, x, y, w, h, float(width), float(height), float(logical_h),
                        float(look.curvature) / 100.0f * 0.6f, look.vignette ? 0.35f : 0.0f, bloom != 2};
    p_glActiveTexture(GL_TEXTURE2);
    p_glBindTexture(GL_TEXTURE_2D, tex_map);
    if (!(key == map_key)) {
      map_values.resize(size_t(w) * size_t(h) * 4);
      crt_map_fill(key, map_values.data());
      p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, map_values.data());
      map_key = key;
    }
  }
  if (p && bloom == 1 && pixels) {
    // Without new pixels the glow stays that of the picture kept.
    glow_px.resize(size_t(width + 2) * size_t(height + 2));
    fill_glow(pixels, width, height, glow_spread, glow_px.data());
    p_glActiveTexture(GL_TEXTURE3);
    p_glBindTexture(GL_TEXTURE_2D, tex_glow);
    if (glow_w != width + 2 || glow_h != height + 2) {
      p_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width + 2, height + 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, glow_px.data());
      glow_w = width + 2, glow_h = height + 2;
    } else {
      p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, glow_w, glow_h, GL_BGRA, GL_UNSIGNED_BYTE, glow_px.data());
    }
  }
  if (p) {
    p_glUseProgram(p->id);
    p_glUniform2f(p->outSize, float(W), float(H));
    p_glUniform2f(p->viewPos, float(x), float(y));
    p_glUniform2f(p->viewSize, float(w), float(h));
    p_glUniform2f(p->srcSize, float(width), float(height));
    p_glUniform2f(p->logSize, float(logical_w), float(logical_h));
    p_glUniform2i(p->mapOrigin, x, H - y - h);
    p_glUniform1f(p->scan, scan);
    p_glUniform1f(p->bloom, look.glow ? 1.0f : 0.0f);
    // mix(1, factor * 1.18, mask) for the three columns of the shadow mask.
    const float lo = 1.0f - mask + 0.7f * 1.18f * mask, hi = 1.0f - mask + 1.18f * mask;
    p_glUniform3f(p->mask0, hi, lo, lo);
    p_glUniform3f(p->mask1, lo, hi, lo);
    p_glUniform3f(p->mask2, lo, lo, hi);
    scissor(H, cx0, cy0, cx1 - cx0, cy1 - cy0);
    p_glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  if (overlay && ovl_rects.count > 0) {
    // Outside the picture rectangle: all of the overlay when nothing was drawn.
    const Program* alone = program_for(Variant{look_overlay_alone, 1, 0, 0});
    if (alone) {
      if (p) draw_overlay_outside(*alone, W, H, cx0, cy0, cx1 - cx0, cy1 - cy0);
      else draw_overlay_outside(*alone, W, H, 0, 0, 0, 0);
    }
  }

  if (gl_shot_path) {
    gl_screenshot(gl_shot_path);
    gl_shot_path = nullptr;
  }
  SDL_GL_SwapWindow(gw);
}

void gl_set_vsync(int on) {
  if (gctx) SDL_GL_SetSwapInterval(on ? 1 : 0);
}

int gl_screenshot(const char* path) {
  if (!gctx || !path) return 0;
  int W = 0, H = 0;
  SDL_GL_GetDrawableSize(gw, &W, &H);
  if (W <= 0 || H <= 0) return 0;
  uint8_t* pixels = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(W) * static_cast<std::size_t>(H) * 4));
  if (!pixels) return 0;
  p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
  p_glReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  const int written = bmp_write(path, pixels, W, H);
  std::free(pixels);
  return written;
}
