/* Screen 0 of screens.h. */
#define SCREEN_KIND 0
#include "screen_program.c"
