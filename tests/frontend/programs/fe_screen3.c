/* Builds fe_screens.c as the paused match, ending in the copied pause loop. */
#define FE_SCREEN 3
#include "fe_screens.c"
