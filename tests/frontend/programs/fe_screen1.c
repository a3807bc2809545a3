/* Builds fe_screens.c as fighter selection, with 5 in byte 0x3AA75. */
#define FE_SCREEN 1
#include "fe_screens.c"
