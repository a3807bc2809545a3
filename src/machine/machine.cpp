// The machine as one object: boot, frames, snapshots and the front end's
// view of the frame's picture and sound.
#include "machine/machine.h"

#include <cstdio>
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

// Lets several emulated machines share modules that reach their working state through single
// global handles. An entry point given a machine binds it before working on it: the host side of
// the machine bound before is parked, the handles turn to the new one's parts, and its own parked
// host side is put back. The plain module functions and globals then act on that machine.
// Snapshots go through save_state and restore_state, which copy the small state whole and memory
// by the pages whose marks differ. bound_machine records whose parts the handles point at.
constexpr size_t PAGE_BYTES = 256;

// A frame changes a few of the thousands of pages: their marks are compared
// a block at a time, so that the scan costs little and the same whatever the
// code's placement.
constexpr size_t MARK_BLOCK = 16;
// Reads sixteen 32-bit marks as eight 64-bit words and gathers their differences without an early
// exit. The memcpy makes the wider reads independent of alignment and aliasing rules.
inline bool same_marks(const uint32_t* a, const uint32_t* b) {
    uint64_t x[MARK_BLOCK / 2], y[MARK_BLOCK / 2];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    uint64_t differ = 0;
    for (size_t i = 0; i < MARK_BLOCK / 2; ++i) differ |= x[i] ^ y[i];
    return differ == 0;
}

// Copies the pages of memory whose marks differ from the kept ones (all of
// them the first time) and keeps the marks with them.
void keep_pages(const uint8_t* memory, const uint32_t* marks, size_t pages, std::vector<uint8_t>& kept,
                std::vector<uint32_t>& kept_marks) {
    // A new snapshot has no marks, so the sizes differ and everything is copied. From then on
    // equal marks are taken to mean equal bytes.
    if (kept_marks.size() != pages) {
        kept.assign(memory, memory + pages * PAGE_BYTES);
        kept_marks.assign(marks, marks + pages);
        return;
    }
    uint32_t* km = kept_marks.data();
    for (size_t p = 0; p < pages; ++p) {
        // If page 35 alone changed, the blocks at 0 and 16 are skipped whole; the block at 32
        // differs, so pages 32 to 47 are compared singly and 35 is copied; at 48 the block test
        // resumes. Adding 15 and the loop's own step make 16. A short last block falls to the
        // single test.
        if (p % MARK_BLOCK == 0 && p + MARK_BLOCK <= pages && same_marks(km + p, marks + p)) {
            p += MARK_BLOCK - 1;
            continue;
        }
        if (km[p] == marks[p]) continue;
        km[p] = marks[p];
        std::memcpy(kept.data() + p * PAGE_BYTES, memory + p * PAGE_BYTES, PAGE_BYTES);
    }
}

void return_pages(uint8_t* memory, uint32_t* marks, size_t pages, const std::vector<uint8_t>& kept,
                  const std::vector<uint32_t>& kept_marks) {
    const uint32_t* km = kept_marks.data();
    for (size_t p = 0; p < pages; ++p) {
        if (p % MARK_BLOCK == 0 && p + MARK_BLOCK <= pages && same_marks(km + p, marks + p)) {
            p += MARK_BLOCK - 1;
            continue;
        }
        if (km[p] == marks[p]) continue;
        // The old mark goes back with the old bytes, so a second restore, or a new snapshot into
        // the same object, finds this page unchanged until it is written again.
        marks[p] = km[p];
        std::memcpy(memory + p * PAGE_BYTES, kept.data() + p * PAGE_BYTES, PAGE_BYTES);
    }
}

// The host files a machine that is not bound keeps aside: where the CD
// stream stands in the host's one open track file, and the game's open files.
void park_host_files(std::vector<uint8_t>& out) {
    chipset_park(out);
    hle_open_files_save(out);
}

// Must read in the order park_host_files wrote: chipset_unpark returns the place where the open
// files' bytes begin.
void unpark_host_files(const uint8_t* in) {
    in = chipset_unpark(in);
    hle_open_files_load(in);
}

void save_state(Snapshot& snapshot) {
    std::vector<uint8_t>& out = snapshot.state;
    out.clear();
    // restore_state takes these fields back in this same order; a field added here needs its take
    // at the same place there.
    const bus::Clock& clock = *bus::clock;
    snapshot_put(out, clock.frame_no);
    snapshot_put(out, clock.line_cck_base);
    snapshot_put(out, clock.line_cycles_done);
    snapshot_put(out, *scheduler::state);
    snapshot_put(out, cpu::regs());
    // An offset is kept, not a pointer, because resize may move the buffer.
    const size_t at = out.size();
    out.resize(at + m68k_context_size());
    m68k_get_context(out.data() + at);
    chipset_snapshot_save(out);
    hle_snapshot_save(out);
    const bus::Memory& memory = *bus::memory;
    keep_pages(memory.chip, memory.pagegen, PAGE_COUNT, snapshot.chip, snapshot.chip_marks);
    keep_pages(memory.hle_ram, memory.hle_pagegen, HLE_PAGE_COUNT, snapshot.hle,
               snapshot.hle_marks);
    // Writes from now on must not be taken for what the snapshot holds.
    ++bus::page_epoch;
}

// Works through the handles, so the target machine must be bound, and the snapshot must have been
// filled by save_state; machine_restore sees to both.
void restore_state(const Snapshot& snapshot) {
    const uint8_t* in = snapshot.state.data();
    bus::Clock& clock = *bus::clock;
    in = snapshot_take(in, clock.frame_no);
    in = snapshot_take(in, clock.line_cck_base);
    in = snapshot_take(in, clock.line_cycles_done);
    in = snapshot_take(in, *scheduler::state);
    in = snapshot_take(in, cpu::regs());
    m68k_set_context(in);
    in += m68k_context_size();
    in = chipset_snapshot_load(in);
    hle_snapshot_load(in);
    bus::Memory& memory = *bus::memory;
    return_pages(memory.chip, memory.pagegen, PAGE_COUNT, snapshot.chip, snapshot.chip_marks);
    return_pages(memory.hle_ram, memory.hle_pagegen, HLE_PAGE_COUNT, snapshot.hle,
                 snapshot.hle_marks);
    // The restored pages carry marks from the snapshot's time, but the epoch is not wound back
    // with them: it moves on, so that later writes are told apart from those made before.
    ++bus::page_epoch;
}

// The machine the modules' handles point at; none before the first bind.
Machine* bound_machine = nullptr;

// Turns the handles without copying any state. A module state added here also needs its copy in
// machine_bind and machine_take_over, and its way back in the destructor.
void point_handles(Machine& m) {
    bus::bind_memory(*m.memory);
    bus::clock = &m.clock;
    scheduler::state = &m.scheduler_state;
    hle::state = &m.hle_state;
    cpu::state = &m.cpu_state;
    chipset::state = &m.chipset_state;
    chipset::output = m.chipset_output.get();
}

void park(Machine& m) {
    MachineParked& p = m.parked;
    // park_host_files appends, so the bytes of an earlier parking have to go first.
    p.host_files.clear();
    park_host_files(p.host_files);
    p.datadir = hle_datadir;
    p.savedir = hle_savedir;
    p.language = hle_language;
    p.cheats = cheat_flags;
    p.keep_running = hle_keep_running;
    p.blit_speed = chipset::host.blit_speed;
    hle_park_host_writes(p.host_writes);
    p.valid = true;
}

// The reverse of park, except that the diagnostic switches come from m.debug, which the machine
// holds itself. The handles must already point at m.
void unpark(Machine& m) {
    const MachineParked& p = m.parked;
    std::snprintf(hle_datadir, sizeof hle_datadir, "%s", p.datadir.c_str());
    std::snprintf(hle_savedir, sizeof hle_savedir, "%s", p.savedir.c_str());
    audio_cd_folder(hle_datadir);  // before the CD stream is put back
    hle_language = p.language;
    cheat_flags = p.cheats;
    hle_keep_running = p.keep_running;
    chipset::host.blit_speed = p.blit_speed;
    hle_unpark_host_writes(m.parked.host_writes);
    debug_options_set(m.debug);
    unpark_host_files(p.host_files.data());
}

// Entry points of a const machine bind it too: binding changes which
// machine the modules' handles point at, not the machine.
Machine& bind(const Machine& m) {
    auto& machine = const_cast<Machine&>(m);
    machine_bind(machine);
    return machine;
}

}  // namespace

Machine::Machine()
    : memory(std::make_unique<bus::Memory>()),
      chipset_output(std::make_unique<chipset::Output>()) {}

Machine::~Machine() {
    // No handle points into an unbound machine, so its parts can simply be freed. For the bound
    // one, the state is copied to the modules' own storage and the handles are turned there first;
    // otherwise they would be left pointing at freed memory.
    if (bound_machine != this) return;
    // The modules keep what the machine left, as they did while it ran.
    bus::unbound_memory() = *memory;
    bus::unbound_clock() = clock;
    scheduler::unbound_state() = scheduler_state;
    hle::unbound_state() = hle_state;
    cpu::unbound_state() = cpu_state;
    bus::bind_memory(bus::unbound_memory());
    bus::clock = &bus::unbound_clock();
    scheduler::state = &scheduler::unbound_state();
    hle::state = &hle::unbound_state();
    cpu::state = &cpu::unbound_state();
    chipset::unbound_state() = chipset_state;
    chipset::state = &chipset::unbound_state();
    chipset::unbound_output() = *chipset_output;
    chipset::output = &chipset::unbound_output();
    bound_machine = nullptr;
}

void machine_bind(Machine& machine) {
    if (bound_machine == &machine) [[likely]] return;
    // Parking reads the modules' globals, which still hold the outgoing machine's values; it has
    // to come before the handles turn and unpark overwrites them.
    if (bound_machine && bound_machine->booted) park(*bound_machine);
    // A machine not booted has no state of its own: it takes what the
    // modules hold (the front end runs a machine started without one).
    if (!machine.booted) {
        *machine.memory = *bus::memory;
        // If the outgoing machine stands at frame 500, an unbooted one starts at frame 500 too.
        // This copy is repeated whenever an unbooted machine is bound again, replacing what it
        // held.
        machine.clock = *bus::clock;
        machine.scheduler_state = *scheduler::state;
        machine.hle_state = *hle::state;
        machine.cpu_state = *cpu::state;
        machine.chipset_state = *chipset::state;
        *machine.chipset_output = *chipset::output;
    }
    bound_machine = &machine;
    point_handles(machine);
    if (machine.parked.valid) unpark(machine);
}

void machine_boot(Machine& machine, const char* datadir) { machine_boot(machine, datadir, *debug_options); }

void machine_boot(Machine& machine, const char* datadir, const DebugOptions& options) {
    // Cleared before the bind, so that the bind does not put back the files and folders of this
    // machine's previous run.
    machine.parked.valid = false;
    machine_bind(machine);
    machine.debug = options;
    debug_options_set(machine.debug);
    core_start(datadir);
    machine.booted = true;
}

void machine_boot(Machine& machine, const MachineSetup& setup) {
    machine.parked.valid = false;
    // Binding comes before the settings below: they go to globals that the bind first parks for
    // the outgoing machine. The bind inside the nested boot then finds the machine bound and
    // returns at once.
    machine_bind(machine);
    if (!setup.savedir.empty())
        std::snprintf(hle_savedir, sizeof hle_savedir, "%s", setup.savedir.c_str());
    hle_language = setup.language;
    hle_keep_running = setup.keep_running ? 1 : 0;
    machine_boot(machine, setup.datadir.c_str(), setup.debug);
}

void run_frames(Machine& machine, int count) {
    machine_bind(machine);
    // Calls the module's overload without a machine, not this function again.
    run_frames(count);
}

void machine_snapshot(const Machine& machine, Snapshot& snapshot) {
    bind(machine);
    save_state(snapshot);
}

void machine_restore(Machine& machine, const Snapshot& snapshot) {
    // A snapshot that was never filled has no marks and is refused here, before the machine is
    // bound or changed.
    if (snapshot.chip_marks.size() != PAGE_COUNT || snapshot.hle_marks.size() != HLE_PAGE_COUNT) return;
    machine_bind(machine);
    restore_state(snapshot);
    // The clock has just been restored, so this is the snapshot's frame. Going back from frame 130
    // to a snapshot of frame 100 passes 100, and the undo must therefore follow restore_state.
    hle_undo_host_writes_from(machine.clock.frame_no);
}

void machine_hold_host_writes(Machine& machine, bool hold) {
    machine_bind(machine);
    hle_hold_host_writes(hold);
}

void machine_journal_host_writes(Machine& machine, bool on) {
    machine_bind(machine);
    hle_journal_host_writes(on);
}

void machine_keep_host_writes(Machine& machine, uint64_t before_frame) {
    machine_bind(machine);
    hle_keep_host_writes(before_frame);
}

void machine_drop_host_writes(Machine& machine) {
    machine_bind(machine);
    hle_drop_host_writes();
}

size_t machine_held_host_writes(const Machine& machine) {
    bind(machine);
    return hle_held_host_writes();
}

size_t machine_host_write_undos(const Machine& machine) {
    bind(machine);
    return hle_host_write_undos();
}

FramePicture machine_picture(const Machine& machine) {
    bind(machine);
    const chipset::Output& out = *chipset::output;
    // The pointers lead into the machine's own output rather than to a copy, so running another
    // frame changes what they show.
    return {out.picture, FB_COLS, FB_ROWS, out.wide, out.wide_rows, WS_COLS};
}

FrameSound machine_sound(const Machine& machine) {
    bind(machine);
    return {chipset::output->sound, chipset::output->sound_frames};
}

void machine_sound_taken(Machine& machine) {
    machine_bind(machine);
    // Resets the count alone; until this is called, machine_sound keeps reporting the same samples
    // again.
    chipset::output->sound_frames = 0;
}

const uint8_t* machine_memory(const Machine& machine) {
    bind(machine);
    return bus::chip();
}

void machine_set_output(const MachineOutputSettings& settings) {
    // chipset::host is shared by the process, so no bind is needed. Its blit_speed is the
    // exception: park and unpark carry that for the machine.
    chipset::host.fx_gain = settings.effects_gain;
    chipset::host.cd_gain = settings.music_gain;
    chipset::host.stereo_sep = settings.stereo_separation;
    chipset::host.led_filter_mode = settings.led_filter;
}

void machine_set_widescreen(int extra_pixels) { chipset::host.ws_extra = extra_pixels; }

void machine_hold_sound_capture(bool hold) { chipset::host.wav_hold = hold ? 1 : 0; }

void pad_set(Machine& machine, int port, uint32_t bits) {
    machine_bind(machine);
    pad_set(port, bits);
}

uint64_t machine_frame(const Machine& machine) {
    bind(machine);
    // The bind matters for an unbooted machine, whose clock is filled from the modules at that
    // moment.
    return machine.clock.frame_no;
}

bool machine_exited(const Machine& machine) {
    bind(machine);
    return machine.hle_state.exited != 0;
}

int32_t machine_exit_status(const Machine& machine) {
    bind(machine);
    return machine.hle_state.exit_status;
}

bool machine_loading(const Machine& machine) {
    bind(machine);
    return hle_is_loading() != 0;
}

bool machine_skip_cd_wait(Machine& machine) {
    machine_bind(machine);
    return hle_skip_cd_wait() != 0;
}

std::string machine_save_folder(const Machine& machine) {
    bind(machine);
    // Returned as a string of its own, because binding another machine can overwrite the buffer.
    return hle_savedir;
}

void machine_set_save_folder(Machine& machine, const char* folder) {
    machine_bind(machine);
    std::snprintf(hle_savedir, sizeof hle_savedir, "%s", folder);
}

int32_t machine_language(const Machine& machine) {
    bind(machine);
    return hle_language;
}

bool machine_game_resident(const Machine& machine) {
    bind(machine);
    return cdmain_resident_pub() != 0;
}

int32_t machine_cheats(const Machine& machine) {
    bind(machine);
    return cheat_flags;
}

void machine_set_cheats(Machine& machine, int32_t cheats) {
    machine_bind(machine);
    cheat_flags = cheats;
}

void machine_log_verbosity(int level) { verbose = level; }

void machine_take_over(Machine& machine, Machine& from) {
    // Without this test a machine handed to itself would end up marked as not booted.
    if (&machine == &from) return;
    // Brings from's files, folders and held writes into the modules. If the receiving machine was
    // bound and booted, its own host side is parked here and then discarded below.
    machine_bind(from);
    *machine.memory = *from.memory;
    machine.clock = from.clock;
    machine.scheduler_state = from.scheduler_state;
    machine.hle_state = from.hle_state;
    machine.cpu_state = from.cpu_state;
    machine.chipset_state = from.chipset_state;
    *machine.chipset_output = *from.chipset_output;
    // The host part is the one the modules hold now: nothing of the
    // machine's own is put back.
    machine.parked = MachineParked{};
    // With booted cleared, a later bind away from it parks nothing, and binding it again takes
    // what the modules hold.
    from.booted = false;
    from.parked = MachineParked{};
    // Set directly rather than through machine_bind, since the modules already hold the host side
    // and only the handles have to move.
    bound_machine = &machine;
    point_handles(machine);
}
