// The OpenGL 3.3 presenter: two textures, one program, one triangle a frame.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>

#include "gl/bmp.h"
#include "gl/gl.h"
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
GLuint prog = 0, vao = 0, tex_src = 0, tex_ovl = 0;
int src_tw = 0, src_th = 0, ovl_w = 0, ovl_h = 0;
GLint u_outSize = -1, u_viewPos = -1, u_viewSize = -1, u_srcSize = -1, u_logSize = -1, u_filt = -1,
      u_scan = -1, u_curve = -1, u_mask = -1, u_vign = -1, u_bloom = -1, u_ovlOn = -1;

constexpr int info_log_bytes = 2048;

void compile_and_attach(GLenum kind, const char* source) {
  const GLuint shader = p_glCreateShader(kind);
  p_glShaderSource(shader, 1, &source, nullptr);
  p_glCompileShader(shader);
  GLint ok = 0;
  p_glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[info_log_bytes] = {};
    p_glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "shader: %s\n", log);
  }
  p_glAttachShader(prog, shader);
}

GLuint new_texture() {
  GLuint t = 0;
  p_glGenTextures(1, &t);
  p_glBindTexture(GL_TEXTURE_2D, t);
  p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  p_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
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

}  // namespace

int gl_init(SDL_Window* window) {
  if (gctx) SDL_GL_DeleteContext(gctx);
  gctx = nullptr;
  src_tw = src_th = ovl_w = ovl_h = 0;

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

  prog = p_glCreateProgram();
  compile_and_attach(GL_VERTEX_SHADER, gl_vertex_source);
  compile_and_attach(GL_FRAGMENT_SHADER, gl_fragment_source);
  p_glLinkProgram(prog);
  GLint linked = 0;
  p_glGetProgramiv(prog, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[info_log_bytes] = {};
    p_glGetProgramInfoLog(prog, sizeof log, nullptr, log);
    std::fprintf(stderr, "link: %s\n", log);
    return fail();
  }

  p_glUseProgram(prog);
  const struct {
    GLint* location;
    const char* name;
  } uniforms[] = {{&u_outSize, "outSize"}, {&u_viewPos, "viewPos"}, {&u_viewSize, "viewSize"},
                  {&u_srcSize, "srcSize"}, {&u_logSize, "logSize"}, {&u_filt, "filt"},
                  {&u_scan, "scan"},       {&u_curve, "curve"},     {&u_mask, "mask"},
                  {&u_vign, "vign"},       {&u_bloom, "bloom"},     {&u_ovlOn, "ovlOn"}};
  for (const auto& u : uniforms) *u.location = p_glGetUniformLocation(prog, u.name);
  p_glUniform1i(p_glGetUniformLocation(prog, "tSrc"), 0);
  p_glUniform1i(p_glGetUniformLocation(prog, "tOvl"), 1);

  p_glGenVertexArrays(1, &vao);
  p_glBindVertexArray(vao);
  p_glActiveTexture(GL_TEXTURE0);
  tex_src = new_texture();
  p_glActiveTexture(GL_TEXTURE1);
  tex_ovl = new_texture();
  return 1;
}

void gl_present(const PictureLook& look, const uint32_t* pixels, int width, int height,
                int logical_w, int logical_h, const uint8_t* overlay, int overlay_changed) {
  if (!gctx) return;
  int W = 0, H = 0;
  SDL_GL_GetDrawableSize(gw, &W, &H);
  p_glViewport(0, 0, W, H);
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
    } else if (overlay_changed) {
      p_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, overlay);
    }
  }

  int x = 0, y = 0, w = 0, h = 0;
  gl_layout(look, W, H, logical_w, logical_h, &x, &y, &w, &h);

  p_glUniform2f(u_outSize, float(W), float(H));
  p_glUniform2f(u_viewPos, float(x), float(y));
  p_glUniform2f(u_viewSize, float(w), float(h));
  p_glUniform2f(u_srcSize, float(width), float(height));
  p_glUniform2f(u_logSize, float(logical_w), float(logical_h));
  p_glUniform1f(u_filt, float(look.filter));
  p_glUniform1f(u_scan, float(look.scanlines) / 100.0f);
  p_glUniform1f(u_curve, float(look.curvature) / 100.0f * 0.6f);
  p_glUniform1f(u_mask, look.mask ? 0.35f : 0.0f);
  p_glUniform1f(u_vign, look.vignette ? 0.35f : 0.0f);
  p_glUniform1f(u_bloom, look.glow ? 1.0f : 0.0f);
  p_glUniform1f(u_ovlOn, overlay ? 1.0f : 0.0f);

  p_glDrawArrays(GL_TRIANGLES, 0, 3);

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
