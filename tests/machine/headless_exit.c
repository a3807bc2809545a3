/* Ends at once with 5 in d0. */
#include "kv_amiga.h"

int main(void) { return 5; }
