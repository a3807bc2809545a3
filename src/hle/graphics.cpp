// graphics.library: the game drives the display through its own copper
// lists, so only the waits for the frame and the blitter, the beam position
// and the chip revision are answered.
#include "bus/cpu_binding.h"
#include "chipset/chipset.h"
#include "hle/hle_internal.h"

namespace {

constexpr uint32_t SETCHIPREV_AGA = 15;

void gfx_LoadView() {
    if (verbose >= 1) hle_trace("LoadView(%06x)\n", cpu::regs().a[1]);
    hle_return();
}

void gfx_WaitBlit() {
    if (blitter_busy_now()) {
        hle_block();
        return;
    }
    hle::state->blocking = 0;
    hle_return();
}

void gfx_WaitTOF() { frame_wait(1); }

void gfx_VBeamPos() {
    cpu::regs().d[0] = uint32_t(chipset::state->beam.v);
    hle_return();
}

void gfx_nothing() { hle_return(); }

void gfx_SetChipRev() {
    cpu::regs().d[0] = SETCHIPREV_AGA;
    hle_return();
}

constexpr HleFunc graphics_funcs[] = {
    {222, gfx_LoadView}, {228, gfx_WaitBlit},   {270, gfx_WaitTOF},      {384, gfx_VBeamPos},
    {402, gfx_WaitTOF},  {456, gfx_nothing},    {462, gfx_nothing},      {888, gfx_SetChipRev},
};

}  // namespace

const HleFuncTable graphics_table = {graphics_funcs, nullptr};
