/* Smallest program of the support layer: touches code, data and bss hunks
   and returns 42 + the data value through d0. */
#include "kv_amiga.h"

static int counter = 3;
static u32 scratch[4];
static const char text[] = "ok";

int main(void) {
    scratch[1] = (u32)counter;
    KV_RESULTS[0] = (u32)&scratch[1];
    KV_RESULTS[1] = (u32)text;
    return 39 + (int)scratch[1];
}
