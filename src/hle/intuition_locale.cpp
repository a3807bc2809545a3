// intuition.library and locale.library: the game opens them but needs no
// screens or locales of the system, so every call answers 0 (OpenLocale
// yielding no locale keeps the game's own texts).
#include "bus/cpu_binding.h"
#include "hle/hle_internal.h"

namespace {

void intuition_default(uint32_t offset) {
    if (verbose >= 1) hle_trace("intuition -%d\n", int(offset));
    cpu::regs().d[0] = 0;
    hle_return();
}

void locale_default(uint32_t offset) {
    if (verbose >= 1)
        hle_trace("locale -%d d0=%x a0=%x a1=%x\n", int(offset), cpu::regs().d[0], cpu::regs().a[0],
                  cpu::regs().a[1]);
    cpu::regs().d[0] = 0;
    hle_return();
}

}  // namespace

const HleFuncTable intuition_table = {{}, intuition_default};
const HleFuncTable locale_table = {{}, locale_default};
