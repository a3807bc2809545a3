/* Builds fe_screens.c as a running match, which sets no bitplane. */
#define FE_SCREEN 2
#include "fe_screens.c"
