// Placeholders for OS-emulation entry points whose code has not landed yet.
// Each goes away when its real definition arrives.
#include "hle/hle_internal.h"
#include "chipset/chipset.h"
#include "machine/cpu_binding.h"

uint32_t live_joy[2];

void hle_frame_tick() {}
uint32_t hle_joy_bits(int port) { return live_joy[port & 1]; }

// Libraries whose functions are not answered yet: every call takes the
// unemulated-call path.
const HleFuncTable exec_interrupt_table = {};
const HleFuncTable exec_device_table = {};
const HleFuncTable graphics_table = {};
const HleFuncTable intuition_table = {};
const HleFuncTable locale_table = {};
const HleFuncTable lowlevel_table = {};
const HleFuncTable lowlevel_vblank_table = {};
const HleFuncTable nonvolatile_table = {};

// Interrupts are not served yet: every request is acknowledged, so that it
// is not taken again at once, and the exception frame is dropped.
void hle_int_entry(int) {
    custom_w16(0x09C, 0x7FFF);
    cpu_rte();
}
void hle_int_continue() { cpu_rte(); }

void cd_measure_tracks() {}
uint32_t cd_track_playing;
uint64_t cd_wait_poll_frame;
uint32_t cd_wait_port;
