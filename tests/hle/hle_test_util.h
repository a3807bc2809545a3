#pragma once
// Helpers shared by the OS-emulation tests: temporary data folders, hunk
// files written from longs, and library calls made through the dispatcher.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "chipset/audio.h"
#include "files.h"
#include "hle/hle_internal.h"
#include "machine/scheduler.h"

namespace hle_test {

namespace fs = std::filesystem;

using kv_test::TempDir;

inline std::string be_longs(const std::vector<uint32_t>& longs) {
    std::string s;
    for (uint32_t v : longs) {
        s += char(v >> 24);
        s += char(v >> 16);
        s += char(v >> 8);
        s += char(v);
    }
    return s;
}

inline void write_text(uint32_t address, const char* text) {
    do mem_w8(address++, uint8_t(*text)); while (*text++);
}

constexpr uint32_t TEST_STACK = 0x1F7000;
constexpr uint32_t TEST_RETURN = 0x00C0FFEE & 0xFFFFFE;

// Calls library `lib` at offset -offset the way the game does: the return
// address on the stack, pc on the vector.  Returns true when the call came
// back (pc on the return address, stack popped).
inline bool call(int lib, uint32_t offset) {
    cpu::regs().a[7] = TEST_STACK;
    cpu_push32(TEST_RETURN);
    cpu::regs().pc = lib_base(lib) - offset;
    hle_dispatch();
    return cpu::regs().pc == TEST_RETURN && cpu::regs().a[7] == TEST_STACK;
}

// A clean machine without a program: OS memory laid out by hand.
inline void fresh_machine(const std::string& datadir) {
    std::memset(bus::chip(), 0, CHIP_SIZE);
    std::memset(&cpu::regs(), 0, sizeof(cpu::Registers));
    std::snprintf(hle_datadir, sizeof hle_datadir, "%s", datadir.c_str());
    audio_cd_folder(hle_datadir);
    mem_reset();
    dos_reset();
    std::memset(hle::state->unknown_logged, 0, sizeof hle::state->unknown_logged);
    hle::state->blocking = 0;
    hle::state->exited = 0;
    hle_keep_running = 1;
    bus::clock->frame_no = 0;
    verbose = 0;
}

}  // namespace hle_test
