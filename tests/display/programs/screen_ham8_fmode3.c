/* Screen 2 of screens.h. */
#define SCREEN_KIND 2
#include "screen_program.c"
