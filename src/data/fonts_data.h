#pragma once
// The two embedded TrueType fonts, generated at build time from assets/fonts.
#include <cstddef>

extern const unsigned char font_body[];   // Barlow Semi Condensed SemiBold: ordinary text
extern const std::size_t font_body_size;
extern const unsigned char font_title[];  // Anton Regular: headings, numbers, large buttons
extern const std::size_t font_title_size;
