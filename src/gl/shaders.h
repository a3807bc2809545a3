#pragma once
// The presenter's GLSL 3.30 core programs. The fragment program is built in
// variants, each with only the work its look needs: the source is preceded
// by a "#version" line and the defines LOOK (0 sharp, 1 soft, 2 scanline,
// 3 CRT, 4 the overlay alone over black), OVERLAY and MASK (0 or 1) and
// BLOOM (0 none, 1 from the neighbours' mean texture, 2 four taps of the
// picture itself, for a logical size other than the texture's).

extern const char* const gl_vertex_source;
extern const char* const gl_fragment_body;
