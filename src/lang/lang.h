#pragma once
// Interface language: every user-visible text is written in Italian and passes
// through tr(), which gives the English text when the interface is English.
#include <array>

struct TrRow {
  const char* it;  // the key
  const char* en;
};

inline constexpr int T_ROWS = 270;  // 172 interface rows, the installer's own errors, the runner's, the first run's,
                                    // the outcomes told over the picture, the image checks, the runner's start,
                                    // time control's 34, online play's 41
namespace lang {
// Every interface text, Italian and English.
extern const std::array<TrRow, T_ROWS> rows;
}  // namespace lang

extern int ui_lang;  // 0 Italian, 1 English

// The English text of a key when ui_lang is 1; otherwise, or for a text with
// no row (or null), the pointer unchanged. Formats are translated before use.
const char* tr(const char* text);

// 0 when the first preferred system locale is Italian, otherwise 1.
int lang_default();
