/* Delay: the host test watches in which frame each step is reached. */
#include "kv_amiga.h"

int main(void) {
    volatile u32* r = KV_RESULTS;
    DOSBase = OpenLibrary("dos.library", 37);
    r[0] = 1;
    Delay(5);
    r[0] = 2;
    Delay(0);
    r[0] = 3;
    Delay(-3);
    r[0] = 4;
    return 7;
}
