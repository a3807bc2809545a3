// Boot of the emulated machine and the trap dispatcher: the layout of the
// OS memory, the library table, the fixed traps and the call conventions.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "bus/bus.h"
#include "bus/clock.h"
#include "bus/cpu_binding.h"
#include "chipset/audio.h"
#include "hle/hle_internal.h"

namespace hle {
// A static inside a function is built on its first call, so the initialiser of hle::state below
// gets a finished object whatever order the program's globals are constructed in.
State& unbound_state() {
    static State unbound{};
    return unbound;
}
State* state = &unbound_state();
}  // namespace hle

char hle_datadir[1024];
char hle_savedir[1024];
int32_t hle_language;
int verbose;
int hle_keep_running;
OptionCaches option_caches;

// The position is the library's identity: it must match HleLib and the rows of lib_tables, and
// lib_base turns it into an address. Index 2, graphics.library, sits at 0xF11000 + 2 * 0x2000 =
// 0xF15000.
const std::array<const char*, HLE_LIB_COUNT> libnames = {
    "exec.library",     "dos.library",       "graphics.library", "intuition.library",
    "locale.library",   "lowlevel.library",  "nonvolatile.library", "audio.device",
    "cd.device",        "generic",           "keyboard.device",  "input.device",
    "timer.device",     "ciaa.resource",     "ciab.resource",    "potgo.resource",
    "icon.library",     "utility.library",
};

namespace {

// The allocator's arena ends at 0x1000 + 0x1EF000 = 0x1F0000. Both stacks and the argument line
// lie above it, so mem_alloc can't hand them out, and this stack can grow down 32 KB before it
// reaches the arena.
constexpr uint32_t STACK_TOP = 0x1F8000;
constexpr uint32_t SUPER_STACK_TOP = 0x1FFFF0;
constexpr uint32_t ARG_LINE = 0x1F8100;
constexpr uint32_t PROCESS_SIZE = 512;
constexpr uint8_t NT_PROCESS = 13;
constexpr uint32_t PROCESS_CLI = 172;

// The tables consulted per library, in order; a null entry ends the list.
constexpr std::array<std::array<const HleFuncTable*, 4>, HLE_LIB_COUNT> lib_tables = {{
    {&exec_library_table, &exec_memory_table, &exec_interrupt_table, &exec_device_table},
    {&dos_table},
    {&graphics_table},
    {&intuition_table},
    {&locale_table},
    {&lowlevel_table, &lowlevel_vblank_table},
    {&nonvolatile_table},
}};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
    // At least one string has ended here, so the characters are equal only if both have; "dos"
    // doesn't match "dos.library".
    return *a == *b;
}

void put16(uint32_t address, uint32_t value) { mem_w16(address, value); }

void open_library(bool with_version) {
    char name[HLE_TEXT_MAX + 1];
    read_text(cpu::regs().a[1], name, HLE_TEXT_MAX);
    // Read before the result replaces D0. The version is only traced: a known library opens
    // whatever version is asked for.
    const uint32_t version = cpu::regs().d[0];
    const int i = lib_lookup(name);
    cpu::regs().d[0] = i < 0 ? 0 : lib_base(i);
    if (verbose >= 1) {
        if (with_version)
            hle_trace("OpenLibrary('%s',%u) = %06x\n", name, version, cpu::regs().d[0]);
        else hle_trace("OpenResource('%s') = %06x\n", name, cpu::regs().d[0]);
    }
    hle_return();
}

void exec_OpenLibrary() { open_library(true); }
void exec_OpenResource() { open_library(false); }
void exec_CloseLibrary() { hle_return(); }
// Nothing is patched: the caller gets 0 as the previous function and later calls still reach the
// built-in handler.
void exec_SetFunction() {
    cpu::regs().d[0] = 0;
    hle_return();
}

constexpr HleFunc exec_library_funcs[] = {
    {408, exec_OpenLibrary},  // OldOpenLibrary
    {414, exec_CloseLibrary},
    {420, exec_SetFunction},
    {498, exec_OpenResource},
    {552, exec_OpenLibrary},
};

void unemulated_call(int library, uint32_t offset) {
    // The offset indexes the counters, so larger ones go unlogged. The counter limits the message
    // to the first call of each function.
    if (offset < HLE_UNKNOWN_OFFSETS) {
        if (hle::state->unknown_logged[library][offset]++ == 0)
            std::fprintf(stderr, "[hle] %s -%d non implementata (d0=%x d1=%x a0=%x a1=%x)\n",
                         libnames[library], int(offset), cpu::regs().d[0], cpu::regs().d[1],
                         cpu::regs().a[0], cpu::regs().a[1]);
    }
    cpu::regs().d[0] = 0;
    hle_return();
}

void fixed_trap(uint32_t p) {
    if (p <= TRAP_INT_RETURN - 1) {
        // Entries are 8 bytes apart and level 1 starts at 0xF01008, so the division yields the
        // level: 0xF01018 gives 0x18 / 8 = 3.
        hle_int_entry(int((p - TRAP_FIXED_FIRST) / 8));
    } else if (p == TRAP_INT_RETURN) {
        hle_int_continue();
    } else if (p == TRAP_PROGRAM_EXIT) {
        std::fprintf(stderr, "[hle] il programma e' uscito, d0=%d\n", int32_t(cpu::regs().d[0]));
        hle_exit(0);
    } else {
        // The CPU has pushed an exception frame: status register at sp, program counter at sp + 2,
        // format word at sp + 6.
        const uint32_t sp = cpu::regs().a[7];
        std::fprintf(stderr, "[hle] eccezione/crash: frame sr=%04x pc=%06x fmt=%04x\n", mem_r16(sp),
                     mem_r32(sp + 2), mem_r16(sp + 6));
        hle_exit(1);
    }
}

}  // namespace

const HleFuncTable exec_library_table = {exec_library_funcs, nullptr};

int lib_lookup(const char* name) {
    for (int i = 0; i < HLE_LIB_COUNT; ++i)
        if (same_name(name, libnames[i])) return i;
    return -1;
}

void hle_return() { cpu::regs().pc = cpu_pop32(); }

// Since pc and the stack stay as they were, the same call is dispatched again and its handler runs
// from the start. It must therefore test its condition anew each time, as gfx_WaitBlit does.
void hle_block() { hle::state->blocking = 1; }

// The buffer needs max_len + 1 bytes, because text that is cut gets its terminator at
// out[max_len].
void read_text(uint32_t address, char* out, size_t max_len) {
    size_t n = 0;
    for (; n < max_len; ++n) {
        const uint32_t c = mem_r8(address + uint32_t(n));
        if (c == 0) break;
        out[n] = char(c);
    }
    out[n] = 0;
}

void hle_trace(const char* fmt, ...) {
    std::fprintf(stderr, "[%5llu] ", (unsigned long long)bus::clock->frame_no);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

void hle_exit(int status) {
    std::fflush(stderr);
    // With hle_keep_running set this function returns, so callers must leave right after it, as
    // hle_init does.
    if (!hle_keep_running) std::exit(status);
    hle::state->exited = 1;
    hle::state->exit_status = status;
    hle::state->blocking = 1;  // the CPU stays on the trap from now on
}

void lib_call(int library, uint32_t offset) {
    void (*fallback)(uint32_t) = nullptr;
    for (const HleFuncTable* table : lib_tables[size_t(library)]) {
        // Rows are padded with nulls. The libraries from audio.device on have no tables at all,
        // and their calls go straight to unemulated_call.
        if (!table) break;
        for (const HleFunc& f : table->funcs) {
            if (f.offset == offset) {
                f.call();
                return;
            }
        }
        // Only remembered here: a later table of the same library may still answer the offset, and
        // the first fallback found wins.
        if (!fallback) fallback = table->fallback;
    }
    if (fallback) {
        fallback(offset);
        return;
    }
    unemulated_call(library, offset);
}

void hle_dispatch() {
    if (hle::state->exited) {
        hle::state->blocking = 1;
        return;
    }
    // Cleared before each attempt, so a call that was waiting goes on unless its handler blocks
    // again.
    hle::state->blocking = 0;
    const uint32_t p = cpu::regs().pc & 0xFFFFFF;
    if (p >= TRAP_FIXED_FIRST && p <= TRAP_FIXED_LAST) {
        fixed_trap(p);
        return;
    }
    for (int i = 0; i < HLE_LIB_COUNT; ++i) {
        const uint32_t base = lib_base(i);
        // Vectors lie below the base: a call to exec's -552 arrives at 0xF10DD8, and base - p
        // gives back 552, OpenLibrary. The stride of 0x2000 keeps these areas from overlapping.
        if (p >= base - HLE_VECTOR_AREA && p < base) {
            lib_call(i, base - p);
            return;
        }
    }
    std::fprintf(stderr, "[hle] PC sconosciuto %06x\n", p);
    hle_exit(1);
}

void hle_init(const char* datadir) {
    // A flag left from an earlier run would make hle_dispatch block on every trap of this boot.
    hle::state->exited = 0;
    hle::state->exit_status = 0;
    hle::state->blocking = 0;
    // The input script from its first event: a run before this boot in the
    // same process must not have used any of it up.
    joy_script_reset();
    // 1. Folders.
    std::snprintf(hle_datadir, sizeof hle_datadir, "%s", datadir);
    audio_cd_folder(hle_datadir);
    // A save folder that is already set stays; only an empty one falls back to the data folder.
    if (!hle_savedir[0]) std::snprintf(hle_savedir, sizeof hle_savedir, "%s", datadir);
    // 2. CD audio track lengths.
    cd_measure_tracks();
    services_reset();
    // 3. The trap area: a branch to itself in every word; the rest is zero.
    std::memset(bus::hle_ram(), 0, HLE_SIZE);
    for (uint32_t k = 0; k < HLE_TRAP_SIZE; k += 2) {
        // 0x60FE is a short branch with displacement -2, counted from the word after it, so it
        // lands on itself.
        bus::hle_ram()[k] = 0x60;
        bus::hle_ram()[k + 1] = 0xFE;
    }
    // 4. Library structures.
    for (int i = 0; i < HLE_LIB_COUNT; ++i) {
        const uint32_t base = lib_base(i);
        std::memset(bus::hle_ram() + (base - HLE_BASE), 0, HLE_LIB_STRUCT_SIZE);
        // Offsets 20 and 22 are the version and revision of the standard library header; programs
        // that check the base see version 40.0.
        put16(base + 20, 40);
        put16(base + 22, 0);
    }
    // 5. Fields the game reads from the exec and graphics bases.
    put16(EXEC_BASE + 0x128, 0x0003);
    // Vertical blank and power supply frequency, both 50 Hz, in step with the 50 frames a second
    // used elsewhere.
    mem_w8(EXEC_BASE + 0x212, 50);
    mem_w8(EXEC_BASE + 0x213, 50);
    put16(lib_base(LIB_GRAPHICS) + 0xCE, 0x0004);
    // The same value, 15, that gfx_SetChipRev returns, so both ways of asking agree.
    mem_w8(lib_base(LIB_GRAPHICS) + 0xEC, 0x0F);
    // 6. Allocator; the file slots and message queue start empty too.
    mem_reset();
    dos_reset();
    // 7-8. Low memory: exec base and exception vectors.
    mem_w32(4, EXEC_BASE);
    // Starts at vector 2 because address 4, the slot of vector 1, holds the exec base just
    // written.
    for (uint32_t v = 2; v < 64; ++v) mem_w32(v * 4, TRAP_CRASH);
    // Must follow the loop above, which also fills these slots. Vectors 25 to 31 are interrupt
    // levels 1 to 7: k = 2 puts 0xF01018 at address 0x6C for level 3.
    for (uint32_t k = 0; k < 7; ++k) mem_w32((25 + k) * 4, TRAP_INT_ENTRY + 8 * k);
    // 9. The process record.
    const uint32_t task = mem_alloc(PROCESS_SIZE, MEMF_CLEAR);
    mem_w8(task + 8, NT_PROCESS);
    // Just a non-null mark: standard start-up code takes a null here for a Workbench launch and
    // waits for a message.
    mem_w32(task + PROCESS_CLI, 1);
    mem_w32(EXEC_THIS_TASK, task);
    // 10-11. The main program.
    char path[HLE_PATH_MAX];
    uint32_t entry = 0;
    if (!find_file("KVCD", path)) {
        std::fprintf(stderr, "KVCD non trovato in %s\n", datadir);
        hle_exit(1);
        return;
    }
    const uint32_t seg = hle_loadseg_file(path, &entry);
    if (seg == 0) {
        std::fprintf(stderr, "[hle] KVCD non caricabile: %s\n", path);
        hle_exit(1);
        return;
    }
    // 12-14. Registers for the entry.
    std::memset(&cpu::regs(), 0, sizeof(cpu::Registers));
    cpu::regs().ssp = SUPER_STACK_TOP;
    cpu::regs().a[7] = STACK_TOP;
    // Needs A7 set first. This is the main program's return address, so its final RTS reaches
    // fixed_trap and ends the run with status 0.
    cpu_push32(TRAP_PROGRAM_EXIT);
    cpu::regs().a[0] = ARG_LINE;
    // An empty command line is a lone newline, which makes the length passed in D0 1.
    mem_w8(ARG_LINE, 0x0A);
    cpu::regs().d[0] = 1;
    // 15.
    cpu::regs().pc = entry;
    std::fprintf(stderr, "[hle] KVCD caricato, entry %06x\n", entry);
}
