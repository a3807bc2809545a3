// The machine as one object: boot, frames, snapshots and the front end's
// view of the frame's picture and sound.
#include "machine/machine.h"

#include <cstring>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "chipset/display.h"
#include "chipset/pad.h"
#include "cpu/m68k.h"
#include "hle/hle.h"
#include "machine/scheduler.h"
#include "machine/state_file.h"

namespace {

constexpr size_t PAGE_BYTES = 256;

// The scheduler's and the processor's state between frames.
#define MACHINE_SNAPSHOT_FIELDS(X) \
    X(cpu) X(frame_no) X(line_cck_base) X(line_cycles_done) X(state_translator_word)

// Copies the pages of memory whose marks differ from the kept ones (all of
// them the first time) and keeps the marks with them.
void keep_pages(const uint8_t* memory, const uint32_t* marks, size_t pages, std::vector<uint8_t>& kept,
                std::vector<uint32_t>& kept_marks) {
    if (kept_marks.size() != pages) {
        kept.assign(memory, memory + pages * PAGE_BYTES);
        kept_marks.assign(marks, marks + pages);
        return;
    }
    uint32_t* km = kept_marks.data();
    for (size_t p = 0; p < pages; ++p) {
        if (km[p] == marks[p]) continue;
        km[p] = marks[p];
        std::memcpy(kept.data() + p * PAGE_BYTES, memory + p * PAGE_BYTES, PAGE_BYTES);
    }
}

void return_pages(uint8_t* memory, uint32_t* marks, size_t pages, const std::vector<uint8_t>& kept,
                  const std::vector<uint32_t>& kept_marks) {
    const uint32_t* km = kept_marks.data();
    for (size_t p = 0; p < pages; ++p) {
        if (km[p] == marks[p]) continue;
        marks[p] = km[p];
        std::memcpy(memory + p * PAGE_BYTES, kept.data() + p * PAGE_BYTES, PAGE_BYTES);
    }
}

}  // namespace

void machine_boot(Machine& machine, const char* datadir) {
    core_start(datadir);
    machine.booted = true;
}

void run_frames(Machine&, int count) { run_frames(count); }

void machine_snapshot(const Machine&, Snapshot& snapshot) {
    std::vector<uint8_t>& out = snapshot.state;
    out.clear();
#define KV_PUT_RAW(name) snapshot_put(out, ::name);
    MACHINE_SNAPSHOT_FIELDS(KV_PUT_RAW)
#undef KV_PUT_RAW
    const size_t at = out.size();
    out.resize(at + m68k_context_size());
    m68k_get_context(out.data() + at);
    chipset_snapshot_save(out);
    hle_snapshot_save(out);
    keep_pages(chip, pagegen, PAGE_COUNT, snapshot.chip, snapshot.chip_marks);
    keep_pages(hle, hle_pagegen, HLE_PAGE_COUNT, snapshot.hle, snapshot.hle_marks);
    // Writes from now on must not be taken for what the snapshot holds.
    ++page_epoch;
}

void machine_restore(Machine&, const Snapshot& snapshot) {
    if (snapshot.chip_marks.size() != PAGE_COUNT || snapshot.hle_marks.size() != HLE_PAGE_COUNT) return;
    const uint8_t* in = snapshot.state.data();
#define KV_TAKE_RAW(name) in = snapshot_take(in, ::name);
    MACHINE_SNAPSHOT_FIELDS(KV_TAKE_RAW)
#undef KV_TAKE_RAW
    m68k_set_context(in);
    in += m68k_context_size();
    in = chipset_snapshot_load(in);
    hle_snapshot_load(in);
    return_pages(chip, pagegen, PAGE_COUNT, snapshot.chip, snapshot.chip_marks);
    return_pages(hle, hle_pagegen, HLE_PAGE_COUNT, snapshot.hle, snapshot.hle_marks);
    ++page_epoch;
    hle_undo_host_writes_from(frame_no);
}

void machine_hold_host_writes(Machine&, bool hold) { hle_hold_host_writes(hold); }

void machine_keep_host_writes(Machine&, uint64_t before_frame) {
    hle_keep_host_writes(before_frame);
}

void machine_drop_host_writes(Machine&) { hle_drop_host_writes(); }

size_t machine_held_host_writes(const Machine&) { return hle_held_host_writes(); }

FramePicture machine_picture(const Machine&) { return {fb, FB_COLS, FB_ROWS, wsfb, ws_ok, WS_COLS}; }

FrameSound machine_sound(const Machine&) { return {abuf, abuf_n}; }

void machine_sound_taken(Machine&) { abuf_n = 0; }

void pad_set(Machine&, int port, uint32_t bits) { pad_set(port, bits); }

uint64_t machine_frame(const Machine&) { return frame_no; }
