#pragma once
// The overlay: the F1 settings menu, the side panels and the pause banner,
// painted in software into the runner's RGBA overlay image (R, G, B, A bytes,
// straight alpha, all-zero transparent).
#include <cstdint>

// Menu model and keys.
extern int menu_open;
void menu_toggle();
// SDL scancode; shift 1 while either Shift is held. 0 when the menu is closed.
int menu_key(int scancode, int shift);
void menu_message(const char* text);
void menu_invalidate();

// Menu painting: 1 when the overlay was repainted.
int menu_render(uint8_t* pixels, int w, int h);
// Logo pixels 0xAARRGGBB, kept by the caller.
void menu_set_logo(const uint32_t* pixels, int w, int h);

// Side panels. Portraits and name plates are 0xAARRGGBB, kept by the caller;
// either may be null.
void panels_set_art(int index, const uint32_t* portrait, int pw, int ph, const uint32_t* plate,
                    int lw, int lh);
void panels_invalidate();
// left/right: x of the game picture's edges; fighters 0-11 or -1.
int panels_render(uint8_t* pixels, int w, int h, int left, int right, int left_fighter,
                  int right_fighter);
void pause_banner(uint8_t* pixels, int w, int h, int x0, int x1, int y0, int y1);
