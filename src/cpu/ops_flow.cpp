// Program flow and system control: branches, jumps, returns, traps, CHK,
// Scc, DBcc, TAS, STOP, RESET, the status-register immediates, MOVEC, MOVES.
#include "cpu/core.h"

#include <utility>

namespace m68kcore {
namespace {

// Branches are specialised by condition and displacement size (0 byte,
// 1 word, 2 long) so that the condition test folds away.  BRA costs 10, BSR
// 7, a taken Bcc 6, one not taken 4 (byte) or 6.
template <uint32_t CC, int DISP> KV_HANDLER void op_bcc(uint32_t op) {
    // The displacement counts from the address just after the opcode word, so this is taken before
    // any displacement word is fetched. For a word branch at 0x1000 with displacement 0x10 the
    // target is 0x1012, not 0x1014.
    uint32_t base = core().pc;
    uint32_t disp;
    if constexpr (DISP == 0) disp = uint32_t(int8_t(op));
    else if constexpr (DISP == 1) disp = uint32_t(int16_t(fetch16()));
    else disp = fetch32();
    if constexpr (CC == 0) {  // BRA
        jump(base + disp);
        use(10);
    } else if constexpr (CC == 1) {  // BSR
        // By now the displacement has been fetched, so the pushed value is the address of the next
        // instruction; it must be pushed before jump changes the program counter.
        push32(core().pc);
        jump(base + disp);
        use(7);
    } else if (cond(CC)) {
        jump(base + disp);
        use(6);
    } else {
        use(DISP == 0 ? 4 : 6);
    }
}

template <uint32_t CC> KV_HANDLER void op_dbcc(uint32_t op) {
    uint32_t base = core().pc;
    uint32_t disp = uint32_t(int16_t(fetch16()));
    // A true condition ends the loop without touching the counter.
    if (cond(CC)) {
        use(6);
        return;
    }
    uint32_t dn = op & 7;
    // The counter is the low word only, and the loop ends when it wraps from 0 to 0xFFFF, so a
    // start value of n gives n + 1 passes. With 0x00020000 in Dn the loop ends at once and leaves
    // 0x0002FFFF.
    uint32_t cnt = (core().r[dn] - 1) & 0xFFFF;
    set_d<2>(dn, cnt);
    if (cnt != 0xFFFF) {
        jump(base + disp);
        use(6);
    } else {
        use(10);
    }
}

// Scc: 4 on a data register, 6 plus the operand's time in memory.
template <uint32_t CC, int M> void op_scc(uint32_t op) {
    Ea<1, M> e(op & 7);
    e.write(cond(CC) ? 0xFF : 0);
    use(M == EA_D ? 4 : 6 + fea<1, M>());
}

// Enters all three families for one condition. On the 0x6000 line conditions 0 and 1 are BRA and
// BSR, which op_bcc singles out, while DBcc and Scc pass the same numbers to cond.
template <uint32_t CC> void fill_conditional() {
    constexpr uint32_t cc = CC << 8;
    // Displacement bytes 0x00 and 0xFF do not encode distances: they select the word and long
    // forms entered below, so the loop covers 0x01 to 0xFE.
    for (uint32_t d = 1; d < 0xFF; d++) set_op(0x6000 | cc | d, KV_OP(op_bcc<CC, 0>));
    set_op(0x6000 | cc, KV_OP(op_bcc<CC, 1>));
    set_op(0x60FF | cc, KV_OP(op_bcc<CC, 2>));
    // DBcc sits in the address-register slot of Scc, which the data-alterable mask below leaves
    // free.
    for (uint32_t r = 0; r < 8; r++) set_op(0x50C8 | cc | r, KV_OP(op_dbcc<CC>));
    static constexpr EaHandlers scc = KV_EA12(op_scc, CC);
    fill_ea(0x50C0 | cc, EA_DATA_ALT, scc);
}

// The condition is a template argument and must be a constant, so the numbers come in as a pack
// and the fold runs fill_conditional once for each.
template <uint32_t... CC> void fill_conditionals(std::integer_sequence<uint32_t, CC...>) {
    (fill_conditional<CC>(), ...);
}

// Not taken, TRAPcc costs 4 and 2 for each operand word it skips.
void op_trapcc(uint32_t op) {
    int skipped = 0;
    switch (op & 7) {
    case 2: skipped = 2; break;
    case 3: skipped = 4; break;
    default: break;
    }
    // The operand is stepped over before the test, so the exception gets the address of the next
    // instruction. skipped counts bytes, which equals the 2 cycles charged per word.
    core().pc += uint32_t(skipped);
    if (cond(op >> 8)) exception2(V_TRAPV, core().pc);
    else use(4 + skipped);
}

// JMP and JSR cost the target's effective-address time alone.
template <int S, int M> KV_HANDLER void op_jmp(uint32_t op) {
    jump(ea_address<4, M>(op & 7));
    use(fea<4, M>());
}

template <int S, int M> KV_HANDLER void op_jsr(uint32_t op) {
    // The target is worked out before the push, which moves the stack pointer: JSR (A7) has to use
    // the old value. It also consumes the extension words, so the pushed address is that of the
    // next instruction.
    uint32_t target = ea_address<4, M>(op & 7);
    push32(core().pc);
    jump(target);
    use(fea<4, M>());
}

KV_HANDLER void op_rts(uint32_t) {
    jump(pop32());
    use(10);
}

void op_rtr(uint32_t) {
    // The condition codes lie on top of the stack, below the return address in memory, so they are
    // popped first. The system half of the status register is not restored.
    set_ccr(pop16());
    jump(pop32());
    use(14);
}

void op_rtd(uint32_t) {
    // The displacement has to be fetched before the jump. It is added after the return address is
    // popped: with A7 at 0x1000 and a displacement of 8, A7 ends at 0x100C.
    int32_t disp = int16_t(fetch16());
    uint32_t pc = pop32();
    core().r[15] += uint32_t(disp);
    jump(pc);
    use(10);
}

void op_rte(uint32_t) {
    if (!core().s) {
        privilege_violation();
        return;
    }
    for (;;) {
        // The frame is read in place and A7 moves only once its format is known, so a format error
        // leaves the stack pointer and the status register as they were.
        uint32_t sp = core().r[15];
        uint32_t sr = rd16(sp);
        uint32_t pc = rd32(sp + 2);
        uint32_t format = rd16(sp + 6) >> 12;
        uint32_t size;
        switch (format) {
        case 0x0: case 0x1: size = 8; break;
        case 0x2: size = 12; break;
        case 0x9: size = 20; break;
        case 0xA: size = 32; break;
        case 0xB: size = 92; break;
        default:
            format_error();
            return;
        }
        // A7 is released before set_sr, because the new status register may make another stack
        // active; the size must be taken off the stack that held the frame.
        core().r[15] = sp + size;
        set_sr(sr);
        if (format == 1) {
            // Throwaway frame: continue with the frame on the now active stack.
            if (!core().s) break;
            continue;
        }
        jump(pc);
        break;
    }
    use(20);
}

// The low four bits select one of sixteen consecutive vectors.
void op_trap(uint32_t op) { exception0(V_TRAP0 + (op & 15), core().pc); }

void op_trapv(uint32_t) {
    if (core().v) exception2(V_TRAPV, core().pc);
    else use(4);
}

template <int S, int M> void op_chk(uint32_t op) {
    int32_t bound = sext<S>(read_ea<S, M>(op & 7));
    int32_t value = sext<S>(core().r[(op >> 9) & 7]);
    // Out of bounds, CHK costs its exception's time alone.
    if (value < 0) {
        set_n(true);
        exception2(V_CHK, core().pc);
    } else if (value > bound) {
        set_n(false);
        exception2(V_CHK, core().pc);
    } else {
        use(8 + fea<S, M>());
    }
}

// TAS: 4 on a data register, 12 plus the operand's time in memory.
template <int S, int M> void op_tas(uint32_t op) {
    Ea<1, M> e(op & 7);
    uint32_t v = e.read();
    // The flags describe the byte as it was before bit 7 is set, which is how a program learns
    // whether the lock was already taken.
    set_logic<1>(v);
    e.write(v | 0x80);
    use(M == EA_D ? 4 : 12 + fea<1, M>());
}

void op_nop(uint32_t) { use(2); }

void op_stop(uint32_t) {
    if (!core().s) {
        privilege_violation();
        return;
    }
    // The immediate is fetched after the privilege test, so a violation is raised with the program
    // counter still just past the opcode. op_sr_imm, op_movec and op_moves keep the same order.
    uint32_t v = fetch16();
    set_sr(v);
    core().stopped = 1;
    update_slow();
    use(8);
}

void op_reset(uint32_t) {
    if (!core().s) {
        privilege_violation();
        return;
    }
    use(518);
}

void op_ccr_imm(uint32_t op) {
    // Only the five condition-code bits of the immediate count. The full opcode picks the
    // operation, and the default case is the exclusive OR at 0x0A3C.
    uint32_t imm = fetch16() & 0x1F;
    uint32_t ccr = get_ccr();
    switch (op) {
    case 0x003C: ccr |= imm; break;
    case 0x023C: ccr &= imm; break;
    default: ccr ^= imm; break;
    }
    set_ccr(ccr);
    use(12);
}

void op_sr_imm(uint32_t op) {
    if (!core().s) {
        privilege_violation();
        return;
    }
    uint32_t imm = fetch16();
    uint32_t sr = get_sr();
    switch (op) {
    case 0x007C: sr |= imm; break;
    case 0x027C: sr &= imm; break;
    default: sr ^= imm; break;
    }
    set_sr(sr);
    use(12);
}

// Maps a MOVEC register code to its storage, or to nullptr for a code this core does not have. For
// a stack pointer the result is the slot, which is not the live value while that stack is active.
uint32_t* control_register(uint32_t code) {
    switch (code) {
    case 0x000: return &core().sfc;
    case 0x001: return &core().dfc;
    case 0x002: return &core().cacr;
    case 0x800: return &core().sp[SP_USP];
    case 0x801: return &core().vbr;
    case 0x802: return &core().caar;
    case 0x803: return &core().sp[SP_MSP];
    case 0x804: return &core().sp[SP_ISP];
    default: return nullptr;
    }
}

void op_movec(uint32_t op) {
    if (!core().s) {
        privilege_violation();
        return;
    }
    uint32_t ext = fetch16();
    uint32_t code = ext & 0xFFF;
    uint32_t* reg = control_register(code);
    if (!reg) {
        illegal(op);
        return;
    }
    uint32_t gr = ext >> 12;
    // The active stack pointer lives in A7, not in its slot.  Writing a
    // control register costs 12, reading one 6.
    uint32_t active = core().s ? (core().m ? SP_MSP : SP_ISP) : SP_USP;
    // Past the privilege test the active stack is MSP or ISP, so USP is reached through its slot
    // here.
    bool is_active = reg == &core().sp[active];
    if (op & 1) {
        uint32_t v = core().r[gr];
        // The function-code registers keep three bits and CACR its lowest two, so writing 0xB to
        // CACR stores 3.
        if (code <= 1) v &= 7;
        if (code == 2) v &= 3;
        if (is_active) core().r[15] = v;
        else *reg = v;
        use(12);
    } else {
        core().r[gr] = is_active ? core().r[15] : *reg;
        use(6);
    }
}

template <int S, int M> void op_moves(uint32_t op) {
    if (!core().s) {
        privilege_violation();
        return;
    }
    uint32_t ext = fetch16();
    uint32_t gr = ext >> 12;
    if (ext & 0x800) {
        // Register to memory; the register is read before the address updates.
        uint32_t v = core().r[gr];
        uint32_t a = ea_address<S, M>(op & 7);
        wr<S>(a, v);
        use(5 + fea<S, M>());
    } else {
        uint32_t a = ea_address<S, M>(op & 7);
        uint32_t v = rd<S>(a);
        // An address register takes the value sign-extended to 32 bits, a data register only the
        // low S bytes. Either write follows the address update, so the loaded value wins when both
        // name one register.
        if (gr >= 8) core().r[gr] = uint32_t(sext<S>(v));
        else set_d<S>(gr, v);
        use(7 + fea<S, M>());
    }
}

}  // namespace

void build_flow() {
    fill_conditionals(std::make_integer_sequence<uint32_t, 16>{});
    // These patterns are the Scc slots for mode 7 with register 2, 3 and 4, which are not
    // alterable destinations: word operand, long operand and none.
    for (uint32_t cc = 0; cc < 16; cc++) {
        set_op(0x50FA | (cc << 8), KV_OP(op_trapcc));
        set_op(0x50FB | (cc << 8), KV_OP(op_trapcc));
        set_op(0x50FC | (cc << 8), KV_OP(op_trapcc));
    }
    static constexpr EaHandlers jmp = KV_EA12(op_jmp, 4);
    static constexpr EaHandlers jsr = KV_EA12(op_jsr, 4);
    fill_ea(0x4EC0, EA_CTRL, jmp);
    fill_ea(0x4E80, EA_CTRL, jsr);
    set_op(0x4E70, KV_OP(op_reset));
    set_op(0x4E71, KV_OP(op_nop));
    set_op(0x4E72, KV_OP(op_stop));
    set_op(0x4E73, KV_OP(op_rte));
    set_op(0x4E74, KV_OP(op_rtd));
    set_op(0x4E75, KV_OP(op_rts));
    set_op(0x4E76, KV_OP(op_trapv));
    set_op(0x4E77, KV_OP(op_rtr));
    set_op(0x4E7A, KV_OP(op_movec));
    set_op(0x4E7B, KV_OP(op_movec));
    for (uint32_t i = 0; i < 16; i++) set_op(0x4E40 | i, KV_OP(op_trap));

    static constexpr EaHandlers chk_w = KV_EA12(op_chk, 2);
    static constexpr EaHandlers chk_l = KV_EA12(op_chk, 4);
    fill_ea_reg(0x4180, EA_DATA, chk_w);
    fill_ea_reg(0x4100, EA_DATA, chk_l);

    static constexpr EaHandlers tas = KV_EA12(op_tas, 1);
    fill_ea(0x4AC0, EA_DATA_ALT, tas);

    // The immediate-destination slots of ORI, ANDI and EORI stand for the status register: byte
    // size reaches the condition codes, word size all of it.
    set_op(0x003C, KV_OP(op_ccr_imm));
    set_op(0x023C, KV_OP(op_ccr_imm));
    set_op(0x0A3C, KV_OP(op_ccr_imm));
    set_op(0x007C, KV_OP(op_sr_imm));
    set_op(0x027C, KV_OP(op_sr_imm));
    set_op(0x0A7C, KV_OP(op_sr_imm));

    static constexpr EaHandlers moves_b = KV_EA12(op_moves, 1);
    static constexpr EaHandlers moves_w = KV_EA12(op_moves, 2);
    static constexpr EaHandlers moves_l = KV_EA12(op_moves, 4);
    fill_ea(0x0E00, EA_MEM_ALT, moves_b);
    fill_ea(0x0E40, EA_MEM_ALT, moves_w);
    fill_ea(0x0E80, EA_MEM_ALT, moves_l);
}

}  // namespace m68kcore
