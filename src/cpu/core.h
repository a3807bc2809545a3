#pragma once
// Internals of the 68EC020 core, shared by the core's own source files only.
#include <bit>
#include <cstdint>

#include "cpu/m68k.h"
#include "cpu/state.h"

namespace m68kcore {

using Handler = void (*)(uint32_t op);
// A chained handler is also handed the program counter past the opcode and
// the cycles left in the slice, which it stores on entry: the core then
// carries both in registers from one instruction to the next instead of
// through memory, and the compiler follows them within the handler.  The Z
// flag's word comes along too: the conditional branches that follow a
// comparison test it most.
using ChainedHandler = void (*)(uint32_t op, uint32_t pc, int32_t cycles, uint32_t zword);

// Every opcode has two handlers: the plain one, which returns to the
// execution loop, and a chained one, which runs the instruction and then goes
// straight on to the next one while nothing needs the loop's attention.  Each
// chained handler ends in a jump of its own to the next handler, which branch
// prediction learns far better than the loop's single shared call.
struct Entry {
    Handler plain;
    ChainedHandler chained;
};

using cpu::Core;

// The bound machine's core state.
[[gnu::always_inline]] inline Core& core() { return cpu::state->core; }

// The handlers of every opcode: constant once built, shared by all machines.
extern Handler plain_handlers[65536];
extern ChainedHandler chained_handlers[65536];
inline void set_op(uint32_t index, Entry e) {
    plain_handlers[index] = e.plain;
    chained_handlers[index] = e.chained;
}

enum : uint32_t { SP_USP = 0, SP_ISP = 1, SP_MSP = 2 };

// ---- bus ---------------------------------------------------------------
// The address bus is 24 bits wide.
inline constexpr uint32_t ADDR_MASK = 0xFFFFFF;

inline uint32_t rd8(uint32_t a) { return m68k_read_memory_8(a & ADDR_MASK) & 0xFF; }
inline uint32_t rd16(uint32_t a) { return m68k_read_memory_16(a & ADDR_MASK) & 0xFFFF; }
inline uint32_t rd32(uint32_t a) { return m68k_read_memory_32(a & ADDR_MASK); }
inline void wr8(uint32_t a, uint32_t v) { m68k_write_memory_8(a & ADDR_MASK, v & 0xFF); }
inline void wr16(uint32_t a, uint32_t v) { m68k_write_memory_16(a & ADDR_MASK, v & 0xFFFF); }
inline void wr32(uint32_t a, uint32_t v) { m68k_write_memory_32(a & ADDR_MASK, v); }

template <int S> inline uint32_t rd(uint32_t a) {
    if constexpr (S == 1) return rd8(a);
    else if constexpr (S == 2) return rd16(a);
    else return rd32(a);
}
template <int S> inline void wr(uint32_t a, uint32_t v) {
    if constexpr (S == 1) wr8(a, v);
    else if constexpr (S == 2) wr16(a, v);
    else wr32(a, v);
}

// Opcodes and extension words come straight from the program's memory when
// it has lent the core a window onto it (m68k_set_fetch_window); elsewhere,
// and at the window's last bytes, through the read callbacks as every other
// access.
extern const uint8_t* fetch_base;
extern uint32_t fetch_limit;  // addresses below it can be read 4 bytes wide
// Instructions below it run without the hook and are fetched from the
// window: the lower of fetch_limit and the hook floor (m68k_set_hook_floor).
extern uint32_t hook_free_limit;
// hook_free_limit halved, rounded up: an even address is below the limit when
// its half is below this, and an odd one, rotated right by a bit, never is.
extern uint32_t hook_free_half;

// Outside the window; out of line so that the inlined fetches stay small.
[[gnu::noinline, gnu::cold]] uint32_t code16_outside(uint32_t a);
[[gnu::noinline, gnu::cold]] uint32_t code32_outside(uint32_t a);

[[gnu::always_inline]] inline uint32_t code16(uint32_t a) {
    a &= ADDR_MASK;
    if (a < fetch_limit) [[likely]] {
        uint16_t v;
        __builtin_memcpy(&v, fetch_base + a, 2);
        return __builtin_bswap16(v);
    }
    return code16_outside(a);
}
[[gnu::always_inline]] inline uint32_t code32(uint32_t a) {
    a &= ADDR_MASK;
    if (a < fetch_limit) [[likely]] {
        uint32_t v;
        __builtin_memcpy(&v, fetch_base + a, 4);
        return __builtin_bswap32(v);
    }
    return code32_outside(a);
}

[[gnu::always_inline]] inline uint32_t fetch16() {
    uint32_t v = code16(core().pc);
    core().pc += 2;
    return v;
}
[[gnu::always_inline]] inline uint32_t fetch32() {
    uint32_t v = code32(core().pc);
    core().pc += 4;
    return v;
}

inline void push16(uint32_t v) { core().r[15] -= 2; wr16(core().r[15], v); }
inline void push32(uint32_t v) { core().r[15] -= 4; wr32(core().r[15], v); }
inline uint32_t pop16() { uint32_t v = rd16(core().r[15]); core().r[15] += 2; return v; }
inline uint32_t pop32() { uint32_t v = rd32(core().r[15]); core().r[15] += 4; return v; }

inline void use(int n) { core().cycles -= n; }

// ---- sizes and flags ---------------------------------------------------
template <int S> inline constexpr uint32_t MASK = S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
template <int S> inline constexpr int BITS = S * 8;

template <int S> inline uint32_t msb(uint32_t v) { return (v >> (BITS<S> - 1)) & 1; }
template <int S> inline int32_t sext(uint32_t v) {
    if constexpr (S == 1) return int8_t(v);
    else if constexpr (S == 2) return int16_t(v);
    else return int32_t(v);
}

template <int S> inline void set_nz(uint32_t res) {
    const uint32_t top = res << (32 - BITS<S>);
    core().nword = top;
    core().zword = top;
}
inline uint32_t flag_n() { return core().nword >> 31; }
inline uint32_t flag_z() { return core().zword == 0; }
inline void set_n(bool on) { core().nword = on ? 0x80000000u : 0; }
inline void set_z(bool on) { core().zword = on ? 0 : 1; }
template <int S> inline void set_logic(uint32_t res) {
    set_nz<S>(res);
    core().v = 0;
    core().c = 0;
}

// dst + src + carry_in, with X N Z V C.
template <int S> inline uint32_t do_add(uint32_t dst, uint32_t src, uint32_t cin = 0) {
    uint64_t wide = uint64_t(dst & MASK<S>) + (src & MASK<S>) + cin;
    uint32_t res = uint32_t(wide) & MASK<S>;
    core().c = core().x = uint32_t(wide >> BITS<S>) & 1;
    core().v = msb<S>((src ^ res) & (dst ^ res));
    set_nz<S>(res);
    return res;
}
// dst - src - borrow_in, with X N Z V C.
template <int S> inline uint32_t do_sub(uint32_t dst, uint32_t src, uint32_t bin = 0) {
    uint64_t wide = uint64_t(dst & MASK<S>) - (src & MASK<S>) - bin;
    uint32_t res = uint32_t(wide) & MASK<S>;
    core().c = core().x = uint32_t(wide >> BITS<S>) & 1;
    core().v = msb<S>((src ^ dst) & (res ^ dst));
    set_nz<S>(res);
    return res;
}
// Compare: like subtract but X is untouched and nothing is stored.
template <int S> inline void do_cmp(uint32_t dst, uint32_t src) {
    uint64_t wide = uint64_t(dst & MASK<S>) - (src & MASK<S>);
    uint32_t res = uint32_t(wide) & MASK<S>;
    core().c = uint32_t(wide >> BITS<S>) & 1;
    core().v = msb<S>((src ^ dst) & (res ^ dst));
    set_nz<S>(res);
}

[[gnu::always_inline]] inline bool cond(uint32_t cc) {
    switch (cc & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !core().c && core().zword;       // HI
    case 3: return core().c || !core().zword;       // LS
    case 4: return !core().c;                     // CC
    case 5: return core().c;                      // CS
    case 6: return core().zword != 0;             // NE
    case 7: return core().zword == 0;             // EQ
    case 8: return !core().v;                     // VC
    case 9: return core().v;                      // VS
    case 10: return int32_t(core().nword) >= 0;   // PL
    case 11: return int32_t(core().nword) < 0;    // MI
    case 12: return flag_n() == core().v;         // GE
    case 13: return flag_n() != core().v;         // LT
    case 14: return core().zword && flag_n() == core().v;  // GT
    default: return !core().zword || flag_n() != core().v;  // LE
    }
}

// ---- registers ---------------------------------------------------------
template <int S> inline void set_d(uint32_t reg, uint32_t v) {
    if constexpr (S == 4) core().r[reg] = v;
    else core().r[reg] = (core().r[reg] & ~MASK<S>) | (v & MASK<S>);
}

uint32_t get_sr();
void set_sr(uint32_t v);          // full write with stack-pointer exchange
void set_ccr(uint32_t v);
// Recomputes Core::slow after a change of what it depends on.
void update_slow();
inline uint32_t get_ccr() {
    return (core().x << 4) | (flag_n() << 3) | (flag_z() << 2) | (core().v << 1) | core().c;
}

// ---- exceptions --------------------------------------------------------
enum Vector : uint32_t {
    V_ADDRESS_ERROR = 3, V_ILLEGAL = 4, V_ZERO_DIVIDE = 5, V_CHK = 6, V_TRAPV = 7,
    V_PRIVILEGE = 8, V_TRACE = 9, V_LINE_A = 10, V_LINE_F = 11, V_FORMAT = 14,
    V_SPURIOUS = 24, V_TRAP0 = 32,
};
// Format-0 frame; pc is the stacked return address.
void exception0(uint32_t vector, uint32_t pc);
// Format-2 frame; stacks the address of the instruction that caused it too.
void exception2(uint32_t vector, uint32_t pc);
void illegal(uint32_t op);        // illegal, line A or line F by the opcode
void privilege_violation();
void format_error();             // RTE of an unknown frame
void address_error(uint32_t addr);

// Jumps mark a change of flow for T0 tracing.
inline void jump(uint32_t target) {
    core().pc = target;
    core().flow_change = 1;
}

// ---- effective addresses ------------------------------------------------
// Mode numbers used by the templates: 0 Dn, 1 An, 2 (An), 3 (An)+, 4 -(An),
// 5 (d16,An), 6 (An,Xn) brief or full, 7 abs.W, 8 abs.L, 9 (d16,PC),
// 10 (PC,Xn), 11 #imm.
enum : int { EA_D = 0, EA_A, EA_AI, EA_PI, EA_PD, EA_DI, EA_IX, EA_AW, EA_AL, EA_PCDI, EA_PCIX, EA_IMM };

inline constexpr uint32_t M_DN = 1u << 0, M_AN = 1u << 1, M_AI = 1u << 2, M_PI = 1u << 3,
                          M_PD = 1u << 4, M_DI = 1u << 5, M_IX = 1u << 6, M_AW = 1u << 7,
                          M_AL = 1u << 8, M_PCDI = 1u << 9, M_PCIX = 1u << 10, M_IMM = 1u << 11;
inline constexpr uint32_t EA_MEM_ALT = M_AI | M_PI | M_PD | M_DI | M_IX | M_AW | M_AL;
inline constexpr uint32_t EA_DATA_ALT = M_DN | EA_MEM_ALT;
inline constexpr uint32_t EA_ALT = EA_DATA_ALT | M_AN;
inline constexpr uint32_t EA_DATA = EA_DATA_ALT | M_PCDI | M_PCIX | M_IMM;
inline constexpr uint32_t EA_ALL = EA_DATA | M_AN;
inline constexpr uint32_t EA_CTRL = M_AI | M_DI | M_IX | M_AW | M_AL | M_PCDI | M_PCIX;
inline constexpr uint32_t EA_CTRL_ALT = M_AI | M_DI | M_IX | M_AW | M_AL;
inline constexpr uint32_t EA_MEM = EA_MEM_ALT | M_PCDI | M_PCIX | M_IMM;
inline constexpr uint32_t EA_DATA_NOIMM = EA_DATA & ~M_IMM;

// Cycle counts.  Every instruction is charged the count of the machine's
// reference timing model, checked form by form against its table (the
// cpu_timing test); instruction fetches are not charged apart.  A count is
// composed as
//   base of the operation (in the handler; often one for a data register
//   and one for memory)
//   + the operand's effective-address time below, once per memory operand
//   + for MOVE, the destination's time (WEA_CYCLES)
//   + for a full extension word, 2 more, and 7 more again for a memory
//     indirection (charged by index_full, which only those forms reach)
//   + a per-register, per-place or per-operand part where the family has one
//     (MOVEM, rotates; see their handlers).
// An instruction that ends in an exception (TRAP, CHK out of bounds, a
// divide by zero, a privilege violation) costs that exception's time alone,
// plus any full-extension time already spent.
//
// Effective-address time, per mode number above (#imm is for byte and word;
// a long immediate costs 4).  Immediate operands of the ALU, bit and
// bit-field instructions are not charged.
inline constexpr int8_t FEA_CYCLES[12] = {0, 0, 4, 4, 5, 5, 7, 4, 4, 5, 7, 2};
// MOVE's destination beyond the 2 cycles of a register move.
inline constexpr int8_t WEA_CYCLES[12] = {0, 0, 2, 2, 3, 3, 5, 2, 4, 0, 0, 0};

template <int S, int M> inline constexpr int fea() {
    return (M == EA_IMM && S == 4) ? 4 : FEA_CYCLES[M];
}

// 68020 full extension word with a memory indirection (the selector in bits
// 0-2 nonzero).
uint32_t index_full(uint32_t base, uint32_t ext);

// The full extension word's base suppress, index suppress and base
// displacement: the whole address without a memory indirection, the
// intermediate one with it.  The full format costs 2 cycles more than the
// brief one.
[[gnu::always_inline]] inline uint32_t index_full_base(uint32_t base, uint32_t ext,
                                                       uint32_t index) {
    use(2);
    if (ext & 0x80) base = 0;
    uint32_t bd = 0;
    switch ((ext >> 4) & 3) {
    case 2: bd = uint32_t(int16_t(fetch16())); break;
    case 3: bd = fetch32(); break;
    default: break;  // 1 = null; 0 is reserved
    }
    return base + bd + index;
}

[[gnu::always_inline]] inline uint32_t full_index(uint32_t ext) {
    if (ext & 0x40) return 0;
    uint32_t index = core().r[ext >> 12];
    if (!(ext & 0x800)) index = uint32_t(int16_t(index));
    return index << ((ext >> 9) & 3);
}

[[gnu::always_inline]] inline uint32_t index_ea(uint32_t base) {
    uint32_t ext = fetch16();
    if (ext & 0x100) {
        if (ext & 7) [[unlikely]] return index_full(base, ext);
        return index_full_base(base, ext, full_index(ext));
    }
    uint32_t xn = core().r[ext >> 12];
    if (!(ext & 0x800)) xn = uint32_t(int16_t(xn));
    return base + uint32_t(int8_t(ext)) + (xn << ((ext >> 9) & 3));
}

template <int S, int M>
[[gnu::always_inline]] inline uint32_t ea_address(uint32_t reg) {
    if constexpr (M == EA_AI) return core().r[8 + reg];
    else if constexpr (M == EA_PI) {
        uint32_t a = core().r[8 + reg];
        core().r[8 + reg] = a + ((S == 1 && reg == 7) ? 2 : S);
        return a;
    } else if constexpr (M == EA_PD) {
        return core().r[8 + reg] -= ((S == 1 && reg == 7) ? 2 : S);
    } else if constexpr (M == EA_DI) {
        uint32_t base = core().r[8 + reg];
        return base + uint32_t(int16_t(fetch16()));
    } else if constexpr (M == EA_IX) {
        return index_ea(core().r[8 + reg]);
    } else if constexpr (M == EA_AW) {
        return uint32_t(int16_t(fetch16()));
    } else if constexpr (M == EA_AL) {
        return fetch32();
    } else if constexpr (M == EA_PCDI) {
        uint32_t base = core().pc;
        return base + uint32_t(int16_t(fetch16()));
    } else if constexpr (M == EA_PCIX) {
        return index_ea(core().pc);
    } else {
        return 0;
    }
}

template <int M> inline constexpr bool IS_MEM = M >= EA_AI && M <= EA_PCIX;

// One operand: resolves its address once, then reads and writes it.
template <int S, int M> struct Ea {
    uint32_t reg;
    uint32_t addr = 0;
    [[gnu::always_inline]] explicit Ea(uint32_t r) : reg(r) {
        if constexpr (IS_MEM<M>) addr = ea_address<S, M>(r);
    }
    [[gnu::always_inline]] uint32_t read() {
        if constexpr (M == EA_D) return core().r[reg] & MASK<S>;
        else if constexpr (M == EA_A) return core().r[8 + reg] & MASK<S>;
        else if constexpr (M == EA_IMM) {
            if constexpr (S == 1) return fetch16() & 0xFF;
            else if constexpr (S == 2) return fetch16();
            else return fetch32();
        } else return rd<S>(addr);
    }
    [[gnu::always_inline]] void write(uint32_t v) {
        if constexpr (M == EA_D) set_d<S>(reg, v);
        else if constexpr (M == EA_A) core().r[8 + reg] = v;
        else if constexpr (IS_MEM<M>) wr<S>(addr, v);
    }
};

// Reads a source operand of the given size and mode.
template <int S, int M>
[[gnu::always_inline]] inline uint32_t read_ea(uint32_t reg) {
    return Ea<S, M>(reg).read();
}

// ---- handler table construction ------------------------------------------
// The next instruction of a chain: while the slice has cycles left, no
// interrupt, trace or stop is due and the instruction needs no hook, the next
// handler is entered by a tail jump.  Anything else returns to the execution
// loop, which asks the hook and finishes what was asked (a hook abort, an odd
// program counter) exactly as between two of its own iterations.
// Optimised builds turn the last call of a chained handler into a jump, so a
// chain of any length runs in one stack frame.  Unoptimised and instrumented
// builds keep the calls, and each link is a frame: there a chain is cut after
// a bounded number of instructions.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
inline constexpr bool CHAIN_BOUNDED = false;
#else
inline constexpr bool CHAIN_BOUNDED = true;
#endif
inline constexpr int CHAIN_LINKS = 1024;
extern int chain_links_left;
// While a chain runs, the slow path becoming due (an SR write, an exception,
// STOP) moves the slice's cycles here and leaves none in Core::cycles, so
// that the chain has one test to make; the loop puts them back when the
// chain returns.
extern bool chain_running;
extern int32_t chain_cycles_held;

[[gnu::always_inline]] inline void run_next() {
    if constexpr (CHAIN_BOUNDED) {
        if (--chain_links_left <= 0) return;
    }
    const uint32_t pc = core().pc;
    const uint32_t at = pc & ADDR_MASK;
    // The slice is over (or the slow path became due: update_slow), or the
    // PC is odd or at or above hook_free_limit: one branch for all.
    if (int(core().cycles <= 0) | int(std::rotr(at, 1) >= hook_free_half)) [[unlikely]] return;
    core().ppc = pc;
    uint16_t word;
    __builtin_memcpy(&word, fetch_base + at, 2);
    const uint32_t op = __builtin_bswap16(word);
    chained_handlers[op](op, pc + 2, core().cycles, core().zword);
}

// The bodies of some handlers are forced inline into their chained copies,
// which the compiler's growth limits would otherwise leave calling them.
#define KV_HANDLER [[gnu::always_inline]] inline

template <Handler H> void chained(uint32_t op, uint32_t pc, int32_t cycles, uint32_t zword) {
    core().pc = pc;
    core().cycles = cycles;
    core().zword = zword;
    H(op);
    run_next();
}

#define KV_OP(...) ::m68kcore::Entry{&__VA_ARGS__, &::m68kcore::chained<&__VA_ARGS__>}

using EaHandlers = Entry[12];
// Fills plain_handlers[base | mode/reg] for every mode allowed by modes.
void fill_ea(uint32_t base, uint32_t modes, const EaHandlers& h);
// As fill_ea, for each value of bits 9-11 too.
void fill_ea_reg(uint32_t base, uint32_t modes, const EaHandlers& h);

#define KV_EA12(fn, ...)                                                                      \
    {                                                                                         \
        KV_OP(fn<__VA_ARGS__, 0>), KV_OP(fn<__VA_ARGS__, 1>), KV_OP(fn<__VA_ARGS__, 2>),        \
            KV_OP(fn<__VA_ARGS__, 3>), KV_OP(fn<__VA_ARGS__, 4>), KV_OP(fn<__VA_ARGS__, 5>),    \
            KV_OP(fn<__VA_ARGS__, 6>), KV_OP(fn<__VA_ARGS__, 7>), KV_OP(fn<__VA_ARGS__, 8>),    \
            KV_OP(fn<__VA_ARGS__, 9>), KV_OP(fn<__VA_ARGS__, 10>), KV_OP(fn<__VA_ARGS__, 11>)   \
    }

void build_arith();
void build_move();
void build_shift();
void build_flow();
void build_020();

}  // namespace m68kcore
