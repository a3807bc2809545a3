/* Builds fe_screens.c as the title screen, with its bitplane at 0x782D8. */
#define FE_SCREEN 0
#include "fe_screens.c"
