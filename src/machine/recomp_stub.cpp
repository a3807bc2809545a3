// The code-translator seam.  This machine has no translator: it never reports
// a block and never runs code, so the interpreter always does the work.
#include "machine/scheduler.h"

int recomp_run(int) { return 0; }
int recomp_has_block(uint32_t) { return 0; }
