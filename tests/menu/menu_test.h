#pragma once
// Small helpers shared by the overlay tests.
#include <cstdint>
#include <vector>

#include "menu/draw.h"

struct Pixels {
  int w, h;
  std::vector<uint8_t> px;
  Pixels(int w_, int h_, uint8_t fill = 0) : w(w_), h(h_), px(size_t(w_) * h_ * 4, fill) {}
  Canvas canvas() { return {px.data(), w, h}; }
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * w + x) * 4]; }
  bool is(int x, int y, int r, int g, int b, int a) const {
    const uint8_t* p = at(x, y);
    return p[0] == r && p[1] == g && p[2] == b && p[3] == a;
  }
};

// Sets the interface language for one scope.
struct Lang {
  explicit Lang(int l);
  ~Lang();
  int saved;
};

// Closes the menu if it is open and opens it again on tab t, the gallery's
// browsing state back at its start.
void reopen_menu(int t);

// Writes the pictures the overlay makes, for looking at (see main.cpp).
int write_shots(const char* dir);
