/* Never ends: counts for ever in the result area. */
#include "kv_amiga.h"

int main(void) {
    for (;;) KV_RESULTS[0]++;
}
