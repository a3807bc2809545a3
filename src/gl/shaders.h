#pragma once
// The presenter's two GLSL 3.30 core programs.

extern const char* const gl_vertex_source;
extern const char* const gl_fragment_source;
