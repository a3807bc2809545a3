// The 68EC020 core: register file, execution loop, exceptions and interrupts.
#include "cpu/core.h"

#include <cstring>

int m68k_hook_abort = 0;

namespace m68kcore {

Handler plain_handlers[65536];
ChainedHandler chained_handlers[65536];
const uint8_t* fetch_base;
uint32_t fetch_limit;
uint32_t hook_free_limit;
uint32_t hook_free_half;
int chain_links_left;
bool chain_running;
int32_t chain_cycles_held;

namespace {

bool table_built = false;
uint32_t hook_floor = 0;

void update_hook_free_limit() {
    hook_free_limit = fetch_limit < hook_floor ? fetch_limit : hook_floor;
    hook_free_half = (hook_free_limit + 1) >> 1;
}

// Exception processing times up to the handler's first instruction, by
// vector; an instruction that raises one is charged this alone.
constexpr int exception_cycles(uint32_t vector) {
    switch (vector) {
    case V_ADDRESS_ERROR: return 50;
    case V_ZERO_DIVIDE: return 38;
    case V_CHK: return 40;
    case V_PRIVILEGE: return 34;
    case V_TRACE: return 25;
    default: return 20;
    }
}

uint32_t sp_slot(uint32_t s, uint32_t m) { return s ? (m ? SP_MSP : SP_ISP) : SP_USP; }

bool irq_pending() { return core().nmi_pending || core().irq_level > core().imask; }

// Enters supervisor state for exception processing and returns the old SR.
uint32_t enter_supervisor() {
    uint32_t old = get_sr();
    core().sp[sp_slot(core().s, core().m)] = core().r[15];
    core().s = 1;
    core().t1 = core().t0 = 0;
    core().r[15] = core().sp[sp_slot(1, core().m)];
    return old;
}

void vector_jump(uint32_t vector) {
    core().pc = rd32(core().vbr + vector * 4);
    core().flow_change = 1;
    update_slow();
}

void take_interrupt(uint32_t level) {
    uint32_t old = enter_supervisor();
    core().imask = level;
    uint32_t vector = V_SPURIOUS + level;
    push16(vector * 4);
    push32(core().pc);
    push16(old);
    if (core().m) {
        // With M set the frame went to the master stack; the interrupt stack
        // gets a throwaway copy and the handler runs on it.
        uint32_t sr_now = get_sr();
        core().sp[SP_MSP] = core().r[15];
        core().m = 0;
        core().r[15] = core().sp[SP_ISP];
        push16(0x1000 | vector * 4);
        push32(core().pc);
        push16(sr_now);
    }
    core().stopped = 0;
    vector_jump(vector);
    use(30);  // autovectored entry, up to the handler's first instruction
}

// Interrupts and the stopped state, tested between instructions.
// Returns true when no instruction may run now.
bool service_between() {
    if (core().nmi_pending) {
        core().nmi_pending = 0;
        take_interrupt(7);
        return false;
    }
    if (core().irq_level > core().imask) {
        take_interrupt(core().irq_level);
        return false;
    }
    return core().stopped != 0;
}

}  // namespace

void update_slow() {
    core().slow =
        core().t1 | core().t0 | core().stopped | core().trace_pending | (irq_pending() ? 1u : 0u);
    if (core().slow && chain_running) {
        chain_cycles_held += core().cycles;
        core().cycles = 0;
    }
}

uint32_t get_sr() {
    return (core().t1 << 15) | (core().t0 << 14) | (core().s << 13) | (core().m << 12) |
           (core().imask << 8) | get_ccr();
}

void set_ccr(uint32_t v) {
    core().x = (v >> 4) & 1;
    set_n((v >> 3) & 1);
    set_z((v >> 2) & 1);
    core().v = (v >> 1) & 1;
    core().c = v & 1;
}

void set_sr(uint32_t v) {
    core().sp[sp_slot(core().s, core().m)] = core().r[15];
    core().t1 = (v >> 15) & 1;
    core().t0 = (v >> 14) & 1;
    core().s = (v >> 13) & 1;
    core().m = (v >> 12) & 1;
    core().imask = (v >> 8) & 7;
    set_ccr(v);
    core().r[15] = core().sp[sp_slot(core().s, core().m)];
    core().flow_change = 1;
    update_slow();
}

void exception0(uint32_t vector, uint32_t pc) {
    uint32_t old = enter_supervisor();
    push16(vector * 4);
    push32(pc);
    push16(old);
    vector_jump(vector);
    use(exception_cycles(vector));
}

void exception2(uint32_t vector, uint32_t pc) {
    uint32_t old = enter_supervisor();
    push32(core().ppc);
    push16(0x2000 | vector * 4);
    push32(pc);
    push16(old);
    vector_jump(vector);
    use(exception_cycles(vector));
}

// Instructions refused before they run are not traced; the traps that an
// instruction raises as its result (TRAP, CHK, divide by zero...) are, with
// the handler's address as the traced PC.
void illegal(uint32_t op) {
    uint32_t vector = V_ILLEGAL;
    if ((op & 0xF000) == 0xA000) vector = V_LINE_A;
    else if ((op & 0xF000) == 0xF000) vector = V_LINE_F;
    exception0(vector, core().ppc);
    core().no_trace = 1;
}

void privilege_violation() {
    exception0(V_PRIVILEGE, core().ppc);
    core().no_trace = 1;
}

void format_error() {
    exception0(V_FORMAT, core().ppc);
    core().no_trace = 1;
}

void address_error(uint32_t addr) {
    // Short bus-fault frame (format $A): 16 words.
    uint32_t old = enter_supervisor();
    for (int i = 0; i < 4; i++) push32(0);
    push32(addr);                    // data cycle fault address
    push32(0);                       // internal register, special status word
    push16(0x0000);
    push16(0xA000 | V_ADDRESS_ERROR * 4);
    push32(core().pc);
    push16(old);
    vector_jump(V_ADDRESS_ERROR);
    core().no_trace = 1;
    use(exception_cycles(V_ADDRESS_ERROR));
}

uint32_t index_full(uint32_t base, uint32_t ext) {
    // Pre- or postindexed memory indirection: 7 cycles more than the full
    // format without one, whatever the displacement sizes.
    const uint32_t index = full_index(ext);
    bool post = (ext & 4) != 0;
    if ((ext & 0x40) && post) {
        // Reserved combinations (index suppressed with postindex); treat as
        // memory indirect without index.
        post = false;
    }
    const uint32_t intermediate = index_full_base(base, ext, post ? 0 : index);
    uint32_t od = 0;
    switch (ext & 3) {
    case 2: od = uint32_t(int16_t(fetch16())); break;
    case 3: od = fetch32(); break;
    default: break;
    }
    use(7);
    if (post) return rd32(intermediate) + index + od;
    return rd32(intermediate) + od;
}

uint32_t code16_outside(uint32_t a) { return m68k_read_memory_16(a) & 0xFFFF; }
uint32_t code32_outside(uint32_t a) { return m68k_read_memory_32(a); }

void fill_ea(uint32_t base, uint32_t modes, const EaHandlers& h) {
    for (uint32_t mode = 0; mode < 8; mode++) {
        for (uint32_t reg = 0; reg < 8; reg++) {
            uint32_t m = mode < 7 ? mode : 7 + reg;
            if (m > 11 || !(modes & (1u << m))) continue;
            set_op(base | (mode << 3) | reg, h[m]);
        }
    }
}

void fill_ea_reg(uint32_t base, uint32_t modes, const EaHandlers& h) {
    for (uint32_t r = 0; r < 8; r++) fill_ea(base | (r << 9), modes, h);
}

static void op_illegal(uint32_t op) { illegal(op); }

static void build_table() {
    for (uint32_t op = 0; op < 65536; ++op) set_op(op, KV_OP(op_illegal));
    build_arith();
    build_move();
    build_shift();
    build_flow();
    build_020();
    table_built = true;
}

}  // namespace m68kcore

using namespace m68kcore;

void m68k_init() {
    if (!table_built) build_table();
}

void m68k_set_fetch_window(const uint8_t* memory, unsigned size) {
    fetch_base = memory;
    fetch_limit = memory && size >= 4 ? size - 3 : 0;
    update_hook_free_limit();
}

void m68k_set_hook_floor(unsigned address) {
    hook_floor = address & ADDR_MASK;
    update_hook_free_limit();
}

void m68k_set_cpu_type(unsigned cpu_type) { core().cpu_type = cpu_type; }

void m68k_pulse_reset() {
    m68k_init();
    uint32_t type = core().cpu_type;
    std::memset(&core(), 0, sizeof(Core));
    core().cpu_type = type;
    core().s = 1;
    core().imask = 7;
    core().vbr = 0;
    core().r[15] = rd32(0);
    core().sp[SP_ISP] = core().r[15];
    core().pc = rd32(4);
    update_slow();
}

unsigned m68k_get_reg(void*, m68k_register_t reg) {
    if (reg <= M68K_REG_A7) return core().r[reg];
    switch (reg) {
    case M68K_REG_PC: return core().pc;
    case M68K_REG_SR: return get_sr();
    case M68K_REG_SP: return core().r[15];
    case M68K_REG_USP: return core().s ? core().sp[SP_USP] : core().r[15];
    case M68K_REG_ISP: return (core().s && !core().m) ? core().r[15] : core().sp[SP_ISP];
    case M68K_REG_MSP: return (core().s && core().m) ? core().r[15] : core().sp[SP_MSP];
    case M68K_REG_SFC: return core().sfc;
    case M68K_REG_DFC: return core().dfc;
    case M68K_REG_VBR: return core().vbr;
    case M68K_REG_CACR: return core().cacr;
    case M68K_REG_CAAR: return core().caar;
    default: return 0;
    }
}

void m68k_set_reg(m68k_register_t reg, unsigned value) {
    if (reg <= M68K_REG_A7) {
        core().r[reg] = value;
        return;
    }
    switch (reg) {
    case M68K_REG_PC:
        // Moving the PC of a stopped processor (a loaded state, the OS
        // emulation redirecting it) resumes it there; the slice-by-slice
        // reload of the same PC keeps it waiting.
        if (core().stopped && value != core().pc) {
            core().stopped = 0;
            update_slow();
        }
        core().pc = value;
        break;
    case M68K_REG_SR: set_sr(value); break;
    case M68K_REG_SP: core().r[15] = value; break;
    case M68K_REG_USP:
        if (core().s) core().sp[SP_USP] = value;
        else core().r[15] = value;
        break;
    case M68K_REG_ISP:
        if (core().s && !core().m) core().r[15] = value;
        else core().sp[SP_ISP] = value;
        break;
    case M68K_REG_MSP:
        if (core().s && core().m) core().r[15] = value;
        else core().sp[SP_MSP] = value;
        break;
    case M68K_REG_SFC: core().sfc = value & 7; break;
    case M68K_REG_DFC: core().dfc = value & 7; break;
    case M68K_REG_VBR: core().vbr = value; break;
    case M68K_REG_CACR: core().cacr = value & 3; break;
    case M68K_REG_CAAR: core().caar = value; break;
    default: break;
    }
}

void m68k_load_registers(const cpu::Registers& r) {
    set_sr(r.sr);  // first: it decides which stack USP and ISP name
    if (core().s) {
        core().sp[SP_USP] = r.usp;
        if (core().m)
            core().sp[SP_ISP] = r.a[7];
        else
            core().r[15] = r.a[7];
    } else {
        core().r[15] = r.a[7];
        core().sp[SP_ISP] = r.ssp;
    }
    std::memcpy(core().r, r.d, sizeof r.d);
    std::memcpy(core().r + 8, r.a, 7 * sizeof r.a[0]);
    core().vbr = r.vbr;
    m68k_set_reg(M68K_REG_PC, r.pc);
}

void m68k_save_registers(cpu::Registers& r) {
    std::memcpy(r.d, core().r, sizeof r.d);
    std::memcpy(r.a, core().r + 8, sizeof r.a);
    r.sr = uint16_t(get_sr());
    // The stack pointer A7 does not hold: USP in supervisor state, ISP in user
    // state.
    if (core().s)
        r.usp = core().sp[SP_USP];
    else
        r.ssp = core().sp[SP_ISP];
    r.vbr = core().vbr;
    r.pc = core().pc;
}

void m68k_set_irq(unsigned level) {
    level &= 7;
    // Level 7 is edge-triggered and cannot be masked.
    if (level == 7 && core().irq_level < 7) core().nmi_pending = 1;
    core().irq_level = level;
    update_slow();
}

int m68k_execute(int cycles) {
    if (!table_built) build_table();
    core().cycles = cycles;
    core().cycles_start = cycles;
    while (core().cycles > 0) {
        uint32_t trace = 0;
        if (core().slow) [[unlikely]] {
            if (core().trace_pending) {
                // Taken at the boundary after the traced instruction.
                core().trace_pending = 0;
                core().stopped = 0;  // a traced STOP does not stop
                exception2(V_TRACE, core().pc);
            }
            if (service_between()) {
                core().cycles = 0;  // stopped: the rest of the slice passes idle
                break;
            }
            trace = (core().t1 << 1) | core().t0 | 4;
            core().flow_change = 0;
            core().no_trace = 0;
        }
        uint32_t pc = core().pc;
        if ((pc & ADDR_MASK) >= hook_free_limit) {
            m68k_instr_hook(pc);
            if (m68k_hook_abort) [[unlikely]] {
                m68k_hook_abort = 0;
                break;
            }
        }
        core().ppc = pc;
        if (pc & 1) [[unlikely]] {
            address_error(pc);
            continue;
        }
        core().pc = pc + 2;
        const uint32_t op = code16(pc);
        if (!trace) [[likely]] {
            chain_links_left = CHAIN_LINKS;
            chain_running = true;
            // Runs on until the loop is needed.
            chained_handlers[op](op, pc + 2, core().cycles, core().zword);
            chain_running = false;
            core().cycles += chain_cycles_held;
            chain_cycles_held = 0;
            if (m68k_hook_abort) [[unlikely]] {
                m68k_hook_abort = 0;
                break;
            }
            continue;
        }
        plain_handlers[op](op);
        if (!core().no_trace && ((trace & 2) || ((trace & 1) && core().flow_change)))
            core().trace_pending = 1;
        update_slow();
    }
    core().last_run = core().cycles_start - core().cycles;
    core().cycles_start = core().cycles;
    return core().last_run;
}

int m68k_cycles_run() { return core().cycles_start - (core().cycles + chain_cycles_held); }

unsigned m68k_context_size() { return sizeof(Core); }
void m68k_get_context(void* out) { std::memcpy(out, &core(), sizeof(Core)); }
void m68k_set_context(const void* in) { std::memcpy(&core(), in, sizeof(Core)); }
