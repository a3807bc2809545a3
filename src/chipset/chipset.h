#pragma once
// The AGA chipset's front door: the custom-register file, interrupts, beam
// timing and the per-line driver.  Register state is shared by the copper,
// blitter, display, audio and CIA code of this module.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "chipset/state.h"

// DMACON bits.
inline constexpr uint16_t DMAF_SPRITE = 0x0020;
inline constexpr uint16_t DMAF_BLITTER = 0x0040;
inline constexpr uint16_t DMAF_COPPER = 0x0080;
inline constexpr uint16_t DMAF_RASTER = 0x0100;
inline constexpr uint16_t DMAF_MASTER = 0x0200;
inline constexpr uint16_t DMAF_BZERO = 0x2000;
inline constexpr uint16_t DMAF_BBUSY = 0x4000;

// INTENA / INTREQ bits.
inline constexpr uint16_t INTF_PORTS = 0x0008;
inline constexpr uint16_t INTF_COPER = 0x0010;
inline constexpr uint16_t INTF_VERTB = 0x0020;
inline constexpr uint16_t INTF_BLIT = 0x0040;
inline constexpr uint16_t INTF_EXTER = 0x2000;
inline constexpr uint16_t INTF_INTEN = 0x4000;

void chipset_init();
// Every register, counter and unit back to its state at program start.
void chipset_power_on();
void chipset_line(int line);
int chipset_ipl();
void custom_w16(uint32_t offset, uint32_t value);
uint32_t custom_r16(uint32_t offset);
void chipset_poke(uint32_t offset, uint32_t value);
void chipset_frame_done();

// In-memory snapshots: every value the chipset's next frames depend on,
// appended to out, and taken back in the same order (returns the end of
// what was taken).  The frame picture is left out: every frame draws all of
// it anew.
void chipset_snapshot_save(std::vector<uint8_t>& out);
const uint8_t* chipset_snapshot_load(const uint8_t* in);
// While another machine is bound, the one thing of this machine's chipset
// outside its Machine: the CD stream's place in the host's one open track
// file.  Taking it back reopens and seeks the track, keeping the read buffer.
void chipset_park(std::vector<uint8_t>& out);
const uint8_t* chipset_unpark(const uint8_t* in);

// The chipset's section of the machine state file, at the stream's current
// position.  Loading reads the section completely and checks it before
// replacing anything; a short or bad section gives 0 and changes nothing.
int chipset_state(FILE* file, int save);
// Two-step loading used by the container.
size_t chipset_state_size();  // 2,212 bytes, 2,208 while state_pos32 is set
bool chipset_state_check(std::span<const uint8_t> section);
void chipset_state_apply(std::span<const uint8_t> section);

// CIAs (0xBFxxxx).
uint32_t cia_r8(uint32_t address);
void cia_w8(uint32_t address, uint32_t value);

#include "chipset/blitter.h"
#include "chipset/cia.h"
#include "chipset/copper.h"
