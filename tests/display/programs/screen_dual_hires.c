/* Screen 1 of screens.h. */
#define SCREEN_KIND 1
#include "screen_program.c"
