// exec interrupts and the vertical-blank chain.  No ROM code dispatches the
// game's handlers and servers, so the emulation does: the autovector of each
// level leads to a trap, the pending sources of that level are read from the
// chipset and their code is started as ordinary 68k code, one routine at a
// time; each routine's RTS lands on the return trap and the chain goes on.
// Also the exec calls that change the processor's mode.
#include <algorithm>
#include <cstdint>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "chipset/chipset.h"
#include "hle/hle_internal.h"

namespace {

// Processor level of each interrupt request bit.
constexpr std::array<int, INT_SOURCES> level_of_src = {1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6, 7, 7};

constexpr uint32_t REG_INTENAR = 0x01C;
constexpr uint32_t REG_INTREQR = 0x01E;
constexpr uint32_t REG_INTENA = 0x09A;
constexpr uint32_t REG_INTREQ = 0x09C;
constexpr uint32_t INT_MASTER = 0x4000;
constexpr int SRC_VERTB = 5;

constexpr uint32_t IS_NAME = 10;
constexpr uint32_t IS_DATA = 14;
constexpr uint32_t IS_CODE = 18;
constexpr size_t SERVER_NAME_MAX = 63;

constexpr uint16_t SR_SUPER = 0x2000;

enum ContextState { CHOOSE = 0, HANDLER = 1, CHAIN = 2 };

// Full tables are said once per boot each; the registration is ignored.
bool servers_full_told, vblank_full_told, contexts_full_told;

void start_routine(uint32_t code, uint32_t data) {
    cpu::regs().a[1] = data;
    cpu::regs().a[5] = code;
    cpu::regs().a[6] = EXEC_BASE;
    cpu_push32(TRAP_INT_RETURN);
    cpu::regs().pc = code;
}

void finish(IntContext& c) {
    --hle::state->nictx;
    cpu::regs().d[0] = c.d0;
    cpu::regs().d[1] = c.d1;
    cpu::regs().a[0] = c.a0;
    cpu::regs().a[1] = c.a1;
    cpu::regs().a[5] = c.a5;
    cpu::regs().a[6] = c.a6;
    cpu_rte();
}

// Chooses a source of the context's level, or returns -1 when none is
// pending (or the master enable is off).
int choose_source(int level) {
    const uint32_t enabled = custom_r16(REG_INTENAR);
    if (!(enabled & INT_MASTER)) return -1;
    const uint32_t pending = enabled & custom_r16(REG_INTREQR);
    for (int s = INT_SOURCES - 1; s >= 0; --s)
        if (level_of_src[size_t(s)] == level && (pending & (1u << s))) return s;
    return -1;
}

void int_loop(IntContext& c) {
    for (;;) {
        if (c.state != CHAIN) {
            const int s = choose_source(c.level);
            if (s < 0) {
                finish(c);
                return;
            }
            c.source = s;
            c.index = 0;
            if (hle::state->intvec[s] != 0) {
                c.state = HANDLER;
                start_routine(mem_r32(hle::state->intvec[s] + IS_CODE),
                              mem_r32(hle::state->intvec[s] + IS_DATA));
                return;
            }
            if (hle::state->nservers[s] > 0 || (s == SRC_VERTB && hle::state->nvbll > 0)) {
                c.state = CHAIN;
            } else {
                custom_w16(REG_INTREQ, 1u << s);
                continue;
            }
        }
        // Counts and the source come from the state file too: stay inside the tables.
        if (c.source < 0 || c.source >= INT_SOURCES) {
            c.state = CHOOSE;
            continue;
        }
        const int i = c.index;
        const int n = std::clamp(hle::state->nservers[c.source], 0, SERVERS_CAP);
        const int nv = std::clamp(hle::state->nvbll, 0, VBLANK_LL_CAP);
        if (i >= 0 && i < n) {
            c.index = i + 1;
            const uint32_t server = hle::state->servers[c.source][i];
            start_routine(mem_r32(server + IS_CODE), mem_r32(server + IS_DATA));
            return;
        }
        if (c.source == SRC_VERTB && i >= n && i - n < nv) {
            c.index = i + 1;
            start_routine(hle::state->vblank_ll[i - n], hle::state->vblank_ll_data[i - n]);
            return;
        }
        custom_w16(REG_INTREQ, 1u << c.source);
        c.state = CHOOSE;
    }
}

// ---- exec functions ----

void exec_Supervisor() {
    const uint32_t ret = cpu_pop32();
    const uint32_t old_sr = cpu::regs().sr;
    cpu_set_sr(old_sr | SR_SUPER);
    cpu_push16(0x0080);  // format 0, vector offset 0x80
    cpu_push32(ret);
    cpu_push16(old_sr);
    cpu::regs().pc = cpu::regs().a[5];
}

void exec_Disable() {
    if (hle::state->disable_cnt < INT32_MAX) ++hle::state->disable_cnt;
    custom_w16(REG_INTENA, INT_MASTER);
    hle_return();
}

void exec_Enable() {
    if (--hle::state->disable_cnt < 1) {
        hle::state->disable_cnt = 0;
        custom_w16(REG_INTENA, 0x8000 | INT_MASTER);
    }
    hle_return();
}

void exec_SetSR() {
    const uint32_t old_sr = cpu::regs().sr;
    const uint32_t ret = cpu_pop32();
    cpu_set_sr((old_sr & ~cpu::regs().d[1]) | (cpu::regs().d[0] & cpu::regs().d[1]));
    cpu::regs().d[0] = old_sr;
    cpu::regs().pc = ret;
}

void exec_SuperState() {
    const uint32_t ret = cpu_pop32();
    const uint32_t caller_sp = cpu::regs().a[7];
    cpu_set_sr(cpu::regs().sr | SR_SUPER);
    cpu::regs().d[0] = caller_sp;
    cpu::regs().pc = ret;
}

void exec_UserState() {
    const uint32_t ret = cpu_pop32();
    cpu_set_sr(cpu::regs().sr & 0xDFFF);
    if (cpu::regs().d[0] != 0) cpu::regs().a[7] = cpu::regs().d[0];
    cpu::regs().pc = ret;
}

void exec_SetIntVector() {
    const uint32_t i = cpu::regs().d[0] & 15;
    cpu::regs().d[0] = hle::state->intvec[i];
    hle::state->intvec[i] = cpu::regs().a[1];
    if (verbose >= 1) hle_trace("SetIntVector(%d,%06x)\n", int(i), cpu::regs().a[1]);
    hle_return();
}

void exec_AddIntServer() {
    const uint32_t i = cpu::regs().d[0] & 15, is = cpu::regs().a[1];
    if (hle::state->nservers[i] >= 0 && hle::state->nservers[i] < SERVERS_CAP) {
        hle::state->servers[i][hle::state->nservers[i]++] = is;
    } else if (!servers_full_told) {
        servers_full_told = true;
        std::fprintf(stderr, "[hle] AddIntServer(%d): catena piena (%d), server ignorato\n", int(i), SERVERS_CAP);
    }
    if (verbose >= 1) {
        char name[SERVER_NAME_MAX + 1];
        read_text(mem_r32(is + IS_NAME), name, SERVER_NAME_MAX);
        hle_trace("AddIntServer(%d,'%s' code=%06x)\n", int(i), name, mem_r32(is + IS_CODE));
    }
    hle_return();
}

void exec_RemIntServer() {
    const uint32_t i = cpu::regs().d[0] & 15;
    for (int k = 0; k < std::min(hle::state->nservers[i], SERVERS_CAP); ++k) {
        if (hle::state->servers[i][k] == cpu::regs().a[1]) {
            hle::state->servers[i][k] = hle::state->servers[i][--hle::state->nservers[i]];
            break;
        }
    }
    if (verbose >= 1) hle_trace("RemIntServer(%d)\n", int(i));
    hle_return();
}

void exec_Cause() { hle_return(); }

constexpr HleFunc exec_interrupt_funcs[] = {
    {30, exec_Supervisor},   {120, exec_Disable},       {126, exec_Enable},
    {144, exec_SetSR},       {150, exec_SuperState},    {156, exec_UserState},
    {162, exec_SetIntVector}, {168, exec_AddIntServer}, {174, exec_RemIntServer},
    {180, exec_Cause},
};

// ---- lowlevel.library's vertical-blank routines ----

void lowlevel_AddVBlankInt() {
    if (hle::state->nvbll >= 0 && hle::state->nvbll < VBLANK_LL_CAP) {
        hle::state->vblank_ll[hle::state->nvbll] = cpu::regs().a[0];
        hle::state->vblank_ll_data[hle::state->nvbll] = cpu::regs().a[1];
        cpu::regs().d[0] = uint32_t(++hle::state->nvbll);
    } else {
        cpu::regs().d[0] = 0;  // no handle: the routine is not installed
        if (!vblank_full_told) {
            vblank_full_told = true;
            std::fprintf(stderr, "[hle] AddVBlankInt: tabella piena (%d), routine ignorata\n", VBLANK_LL_CAP);
        }
    }
    if (verbose >= 1) hle_trace("AddVBlankInt(%06x)\n", cpu::regs().a[0]);
    hle_return();
}

void lowlevel_RemVBlankInt() { hle_return(); }

constexpr HleFunc lowlevel_vblank_funcs[] = {
    {108, lowlevel_AddVBlankInt},
    {114, lowlevel_RemVBlankInt},
};

}  // namespace

const HleFuncTable exec_interrupt_table = {exec_interrupt_funcs, nullptr};
const HleFuncTable lowlevel_vblank_table = {lowlevel_vblank_funcs, nullptr};

void interrupts_reset() {
    for (uint32_t& v : hle::state->intvec) v = 0;
    for (auto& chain : hle::state->servers)
        for (uint32_t& s : chain) s = 0;
    for (int32_t& n : hle::state->nservers) n = 0;
    for (int k = 0; k < VBLANK_LL_CAP; ++k)
        hle::state->vblank_ll[k] = hle::state->vblank_ll_data[k] = 0;
    hle::state->nvbll = 0;
    for (IntContext& c : hle::state->ictx) c = IntContext{};
    hle::state->nictx = 0;
    hle::state->disable_cnt = 0;
    servers_full_told = vblank_full_told = contexts_full_told = false;
}

void hle_int_entry(int level) {
    if (level < 1 || level > 7) {
        std::fprintf(stderr, "[hle] PC sconosciuto %06x\n", cpu::regs().pc & 0xFFFFFF);
        hle_exit(1);
        return;
    }
    if (hle::state->nictx >= ICTX_CAP) {
        // Nested deeper than the context stack: the level's requests are
        // acknowledged and the interrupt is dropped, rather than taken again
        // at once without end.
        if (!contexts_full_told) {
            contexts_full_told = true;
            std::fprintf(stderr, "[hle] interrupt di livello %d perso: %d contesti annidati\n", level, ICTX_CAP);
        }
        uint32_t bits = 0;
        for (int s = 0; s < INT_SOURCES; ++s)
            if (level_of_src[size_t(s)] == level) bits |= 1u << s;
        custom_w16(REG_INTREQ, bits & 0x3FFF);
        cpu_rte();
        return;
    }
    IntContext& c = hle::state->ictx[hle::state->nictx++];
    const cpu::Registers& r = cpu::regs();
    c = IntContext{level, 0, 0, CHOOSE, r.d[0], r.d[1], r.a[0], r.a[1], r.a[5], r.a[6]};
    int_loop(c);
}

void hle_int_continue() {
    if (hle::state->nictx <= 0 || hle::state->nictx > ICTX_CAP) {
        // A return to the trap that no handler of ours was given.
        std::fprintf(stderr, "[hle] ritorno da interrupt senza contesto, pc=%06x\n",
                     cpu::regs().pc & 0xFFFFFF);
        hle_exit(1);
        return;
    }
    int_loop(hle::state->ictx[hle::state->nictx - 1]);
}
