// Integer arithmetic and logic: ADD SUB AND OR EOR CMP and their immediate,
// quick, address and extended forms, NEG NEGX NOT CLR TST EXT SWAP MOVEQ EXG,
// the word multiplies and divides and the BCD instructions.
#include "cpu/core.h"

namespace m68kcore {
namespace {

// Passed as template arguments, so each handler is compiled for one operation and picks its path
// with if constexpr. This enum and Unary are unscoped in the same namespace, so no enumerator name
// may appear in both.
enum Alu { ADD, SUB, AND, OR, EOR, CMP };

// Returns the value to store and leaves the flags to the helpers it calls. For CMP it hands back d
// unchanged, so a caller that must not write has to test for CMP itself, as op_alu_er and
// op_alu_imm do.
template <int OP, int S> inline uint32_t alu(uint32_t d, uint32_t s) {
    if constexpr (OP == ADD) return do_add<S>(d, s);
    else if constexpr (OP == SUB) return do_sub<S>(d, s);
    else if constexpr (OP == CMP) {
        do_cmp<S>(d, s);
        return d;
    } else {
        uint32_t r = OP == AND ? (d & s) : OP == OR ? (d | s) : (d ^ s);
        set_logic<S>(r);
        return r;
    }
}

// Times of the ALU family, the same for every size: 2 into a data register
// plus the source's effective-address time; 4 plus the operand's time for a
// memory destination.  The immediate forms charge nothing for the immediate
// itself (2 for a data register, 4 plus the operand's time for memory, CMPI
// 2 plus it), the quick forms neither; ADDA and SUBA cost 2 plus the
// source's time, CMPA 4 plus it.

// <ea>,Dn
template <int OP, int S, int M> KV_HANDLER void op_alu_er(uint32_t op) {
    uint32_t dn = (op >> 9) & 7;
    uint32_t s = read_ea<S, M>(op & 7);
    uint32_t r = alu<OP, S>(core().r[dn], s);
    if constexpr (OP != CMP) set_d<S>(dn, r);
    use(2 + fea<S, M>());
}

// Dn,<ea>
template <int OP, int S, int M> void op_alu_re(uint32_t op) {
    Ea<S, M> e(op & 7);
    uint32_t d = e.read();
    e.write(alu<OP, S>(d, core().r[(op >> 9) & 7]));
    use(M == EA_D ? 2 : 4 + fea<S, M>());
}

// #imm,<ea>
template <int OP, int S, int M> void op_alu_imm(uint32_t op) {
    // The immediate directly follows the opcode word, ahead of any extension words of the
    // destination, so it has to be taken from the instruction stream first.
    uint32_t imm = read_ea<S, EA_IMM>(0);
    Ea<S, M> e(op & 7);
    uint32_t d = e.read();
    uint32_t r = alu<OP, S>(d, imm);
    if constexpr (OP != CMP) e.write(r);
    use(M == EA_D ? 2 : (OP == CMP ? 2 : 4) + fea<S, M>());
}

// ADDA SUBA CMPA: the source is sign-extended to 32 bits.
template <int OP, int S, int M> KV_HANDLER void op_alu_a(uint32_t op) {
    uint32_t an = 8 + ((op >> 9) & 7);
    // A word operand of 0x8000 acts as 0xFFFF8000, and the full address register takes part at
    // either size. The source is read before the register is used, so a step made by the
    // addressing mode to that same register, as in ADDA.L (A0)+,A0, is already in it.
    uint32_t s = uint32_t(sext<S>(read_ea<S, M>(op & 7)));
    // ADDA and SUBA use plain arithmetic because they must leave the flags alone; only CMPA goes
    // through a flag-setting helper.
    if constexpr (OP == ADD) core().r[an] += s;
    else if constexpr (OP == SUB) core().r[an] -= s;
    else do_cmp<4>(core().r[an], s);
    use((OP == CMP ? 4 : 2) + fea<S, M>());
}

template <int OP, int S, int M> void op_quick(uint32_t op) {
    uint32_t data = (op >> 9) & 7;
    // The three-bit field encodes 1 to 7 as themselves and 8 as 0, so 0x5040 is ADDQ.W #8,D0.
    if (data == 0) data = 8;
    if constexpr (M == EA_A) {
        // Address registers: whole register, no flags.
        uint32_t an = 8 + (op & 7);
        if constexpr (OP == ADD) core().r[an] += data;
        else core().r[an] -= data;
        use(2);
    } else {
        Ea<S, M> e(op & 7);
        uint32_t d = e.read();
        e.write(alu<OP, S>(d, data));
        use(M == EA_D ? 2 : 4 + fea<S, M>());
    }
}

// ADDX SUBX: Z is only ever cleared.
template <int OP, int S> inline uint32_t alu_x(uint32_t d, uint32_t s) {
    // The arithmetic overwrites zword, so the old value is kept and ORed back in afterwards; a
    // nonzero zword means Z is clear. In a 64-bit add whose low long is nonzero and whose high
    // long is zero, Z therefore stays clear. Z has to be set before the first step of such a chain
    // for the final Z to mean anything.
    const uint32_t zword = core().zword;
    uint32_t r = OP == ADD ? do_add<S>(d, s, core().x) : do_sub<S>(d, s, core().x);
    core().zword |= zword;
    return r;
}

template <int OP, int S> void op_x_reg(uint32_t op) {
    uint32_t dx = (op >> 9) & 7, dy = op & 7;
    set_d<S>(dx, alu_x<OP, S>(core().r[dx], core().r[dy]));
    use(2);
}

template <int OP, int S> void op_x_mem(uint32_t op) {
    // The source address is stepped and read before the destination address is formed. When both
    // fields name the same register the order shows: with A0 at 0x1008, a long ADDX -(A0),-(A0)
    // reads its source at 0x1004 and its destination at 0x1000.
    uint32_t s = rd<S>(ea_address<S, EA_PD>(op & 7));
    uint32_t a = ea_address<S, EA_PD>((op >> 9) & 7);
    uint32_t d = rd<S>(a);
    wr<S>(a, alu_x<OP, S>(d, s));
    use(12);
}

template <int S> void op_cmpm(uint32_t op) {
    // Source first, then destination: with the same register in both fields, the second operand
    // comes from the location just after the first.
    uint32_t s = rd<S>(ea_address<S, EA_PI>(op & 7));
    uint32_t d = rd<S>(ea_address<S, EA_PI>((op >> 9) & 7));
    do_cmp<S>(d, s);
    use(9);
}

enum Unary { NEGX, CLR, NEG, NOT, TST };

// NEGX NEG NOT CLR: 2 on a data register, 4 plus the operand's time in
// memory.  TST: 2 plus the operand's time (6 for an immediate).

template <int OP, int S, int M> void op_unary(uint32_t op) {
    Ea<S, M> e(op & 7);
    if constexpr (OP == CLR) {
        // CLR stores without calling e.read(), unlike the other operations here.
        e.write(0);
        core().v = core().c = 0;
        // Zero gives the same N and Z at every size, so the long form serves all three.
        set_nz<4>(0);
        use(M == EA_D ? 2 : 4 + fea<S, M>());
        return;
    } else {
        uint32_t d = e.read();
        if constexpr (OP == TST) {
            set_logic<S>(d);
            use(M == EA_IMM ? 6 : 2 + fea<S, M>());
            return;
        } else {
            uint32_t r;
            if constexpr (OP == NEGX) {
                // NEGX follows the same rule as alu_x: the earlier zword is ORed back so that a
                // zero result cannot set Z in the middle of a multi-precision negate.
                const uint32_t zword = core().zword;
                r = do_sub<S>(0, d, core().x);
                core().zword |= zword;
            } else if constexpr (OP == NEG) {
                r = do_sub<S>(0, d);
            } else {
                // The complement also sets the bits above the operand: a byte 0x0F becomes
                // 0xFFFFFFF0. The flags and the write must therefore both work at size S, which
                // sees 0xF0 and a negative result.
                r = ~d;
                set_logic<S>(r);
            }
            e.write(r);
            use(M == EA_D ? 2 : 4 + fea<S, M>());
        }
    }
}

void op_ext_w(uint32_t op) {
    uint32_t r = uint32_t(int8_t(core().r[op & 7]));
    // Only the low word is replaced; the upper half of the register keeps its value, unlike in the
    // two long forms below.
    set_d<2>(op & 7, r);
    set_logic<2>(r);
    use(4);
}
void op_ext_l(uint32_t op) {
    uint32_t r = uint32_t(int16_t(core().r[op & 7]));
    core().r[op & 7] = r;
    set_logic<4>(r);
    use(4);
}
void op_extb_l(uint32_t op) {
    uint32_t r = uint32_t(int8_t(core().r[op & 7]));
    core().r[op & 7] = r;
    set_logic<4>(r);
    use(4);
}
void op_swap(uint32_t op) {
    uint32_t v = core().r[op & 7];
    v = (v << 16) | (v >> 16);
    core().r[op & 7] = v;
    set_logic<4>(v);
    use(4);
}
void op_moveq(uint32_t op) {
    // The cast keeps the low eight bits of the opcode and sign-extends them, so 0x70FF loads
    // 0xFFFFFFFF into D0.
    uint32_t v = uint32_t(int8_t(op));
    core().r[(op >> 9) & 7] = v;
    set_logic<4>(v);
    use(2);
}
void op_exg_dd(uint32_t op) {
    uint32_t x = (op >> 9) & 7, y = op & 7;
    uint32_t t = core().r[x]; core().r[x] = core().r[y]; core().r[y] = t;
    use(2);
}
void op_exg_aa(uint32_t op) {
    uint32_t x = 8 + ((op >> 9) & 7), y = 8 + (op & 7);
    uint32_t t = core().r[x]; core().r[x] = core().r[y]; core().r[y] = t;
    use(2);
}
void op_exg_da(uint32_t op) {
    uint32_t x = (op >> 9) & 7, y = 8 + (op & 7);
    uint32_t t = core().r[x]; core().r[x] = core().r[y]; core().r[y] = t;
    use(2);
}

// Word multiplies cost 27, word divides 44 (unsigned) or 56 (signed), plus
// the source's time, whatever the operands; a divide that overflows costs
// the same, one by zero only its exception's time.
template <bool SIGNED, int M> void op_mul_w(uint32_t op) {
    uint32_t dn = (op >> 9) & 7;
    uint32_t s = read_ea<2, M>(op & 7);
    uint32_t r;
    // Neither product can overflow 32 bits: the signed extreme is -32768 * -32768 = 0x40000000,
    // the unsigned one 0xFFFF * 0xFFFF = 0xFFFE0001. The result replaces the whole of Dn, not just
    // its low word.
    if constexpr (SIGNED) r = uint32_t(int32_t(int16_t(s)) * int32_t(int16_t(core().r[dn])));
    else r = (s & 0xFFFF) * (core().r[dn] & 0xFFFF);
    core().r[dn] = r;
    set_logic<4>(r);
    use(27 + fea<2, M>());
}

template <bool SIGNED, int M> void op_div_w(uint32_t op) {
    uint32_t dn = (op >> 9) & 7;
    uint32_t s = read_ea<2, M>(op & 7);
    if (s == 0) {
        core().c = 0;
        // The exception is raised with Dn untouched, and the return skips the normal charge.
        exception2(V_ZERO_DIVIDE, core().pc);
        return;
    }
    uint32_t d = core().r[dn];
    core().c = 0;
    if constexpr (SIGNED) {
        // The division is done in 64 bits because 0x80000000 divided by -1 does not fit in 32,
        // which would be undefined in C++; here it gives 2147483648 and falls into the overflow
        // case. Division truncates toward zero, so the remainder takes the sign of the dividend.
        int64_t q = int64_t(int32_t(d)) / int16_t(s);
        int64_t rem = int64_t(int32_t(d)) % int16_t(s);
        // On overflow Dn keeps the dividend, and only the flags report that no quotient was
        // stored.
        if (q < -32768 || q > 32767) {
            core().v = 1;
            set_n(true);
            set_z(false);
        } else {
            // Remainder in the upper word, quotient in the lower: -7 divided by 2 gives -3 and -1,
            // stored as 0xFFFFFFFD.
            core().r[dn] = (uint32_t(rem) << 16) | (uint32_t(q) & 0xFFFF);
            set_logic<2>(uint32_t(q));
        }
        use(56 + fea<2, M>());
    } else {
        uint32_t q = d / s, rem = d % s;
        if (q > 0xFFFF) {
            core().v = 1;
            set_n(true);
            set_z(false);
        } else {
            // Here q is at most 0xFFFF, so it needs no mask: 100007 divided by 10 gives 10000
            // remainder 7, stored as 0x00072710.
            core().r[dn] = (rem << 16) | q;
            set_logic<2>(q);
        }
        use(44 + fea<2, M>());
    }
}

// Decimal add and subtract on bytes, with the carry and zero rules of the
// binary forms (Z only ever cleared).
uint32_t bcd_add(uint32_t d, uint32_t s) {
    // The low digits are summed with the incoming carry and corrected by 6 when they pass 9, then
    // the whole byte by 0x60 when it passes 0x9F. For 0x99 + 0x01 the binary sum is 0x9A, the
    // first correction makes 0xA0, the second 0x100: result 0x00 with carry 1.
    uint32_t lo = (d & 0x0F) + (s & 0x0F) + core().x;
    uint32_t r = (d & 0xF0) + (s & 0xF0) + lo;
    uint32_t bin = r;
    if (lo > 9) r += 6;
    // Tested after the low correction, because that correction can itself push the high digit past
    // 9, as in the example above.
    uint32_t carry = r > 0x9F ? 1 : 0;
    if (carry) r += 0x60;
    core().c = core().x = carry;
    // Set when the decimal correction turns bit 7 on, compared with the plain binary sum.
    core().v = (~bin & r & 0x80) ? 1 : 0;
    r &= 0xFF;
    set_n((r >> 7) & 1);
    // Z is left alone on a zero byte, so after a chain of bytes it tells whether the whole number
    // was zero.
    if (r) set_z(false);
    return r;
}

uint32_t bcd_sub(uint32_t d, uint32_t s) {
    // Signed arithmetic lets a borrow show as a negative value. For 0x00 - 0x01 the binary
    // difference is -1, then -7 after the low correction and -0x67 after the high one; the low
    // byte of that is 0x99, with the borrow set.
    int32_t lo = int32_t(d & 0x0F) - int32_t(s & 0x0F) - int32_t(core().x);
    int32_t r = int32_t(d & 0xF0) - int32_t(s & 0xF0) + lo;
    int32_t bin = r;
    if (lo < 0) r -= 6;
    // The high digit is corrected on the uncorrected difference, while the borrow below is taken
    // from the corrected one.
    if (bin < 0) r -= 0x60;
    core().c = core().x = r < 0 ? 1 : 0;
    core().v = (bin & ~r & 0x80) ? 1 : 0;
    uint32_t res = uint32_t(r) & 0xFF;
    set_n((res >> 7) & 1);
    if (res) set_z(false);
    return res;
}

template <bool SUBTRACT> void op_bcd_reg(uint32_t op) {
    uint32_t dx = (op >> 9) & 7, dy = op & 7;
    uint32_t r = SUBTRACT ? bcd_sub(core().r[dx] & 0xFF, core().r[dy] & 0xFF)
                          : bcd_add(core().r[dx] & 0xFF, core().r[dy] & 0xFF);
    set_d<1>(dx, r);
    use(4);
}

template <bool SUBTRACT> void op_bcd_mem(uint32_t op) {
    // Same order as op_x_mem: the source is stepped and read before the destination address is
    // formed.
    uint32_t s = rd8(ea_address<1, EA_PD>(op & 7));
    uint32_t a = ea_address<1, EA_PD>((op >> 9) & 7);
    uint32_t d = rd8(a);
    wr8(a, SUBTRACT ? bcd_sub(d, s) : bcd_add(d, s));
    use(16);
}

template <int S, int M> void op_nbcd(uint32_t op) {
    Ea<1, M> e(op & 7);
    uint32_t d = e.read();
    // A decimal negate is a subtraction from zero: 0x25 with no borrow coming in gives 0x75 and a
    // borrow out, the ten's complement of 25.
    e.write(bcd_sub(0, d));
    use(M == EA_D ? 6 : 6 + fea<1, M>());
}

// Bits 6 and 7 hold the size and bit 8 the direction, so OR.W is entered from 0x8040 with a data
// register as destination and from 0x8140 with memory as destination.
template <int OP, int S> void fill_alu_dn_forms(uint32_t line) {
    // line: 0x8000 OR, 0x9000 SUB, 0xB000 CMP, 0xC000 AND, 0xD000 ADD
    constexpr uint32_t sz = S == 1 ? 0 : S == 2 ? 1 : 2;
    // AND and OR take no address register as source at any size, and the other operations take
    // none at byte size.
    uint32_t er_modes = (OP == AND || OP == OR) ? EA_DATA : (S == 1 ? EA_DATA : EA_ALL);
    static constexpr EaHandlers er = KV_EA12(op_alu_er, OP, S);
    fill_ea_reg(line | (sz << 6), er_modes, er);
    // CMP has no form that stores; fill_sized gives that half of the 0xB000 line to EOR.
    if constexpr (OP != CMP) {
        static constexpr EaHandlers re = KV_EA12(op_alu_re, OP, S);
        // Only memory modes are entered here. The two register modes of this half belong to ADDX,
        // SUBX, CMPM, the BCD instructions and EXG, so a wider mask would collide with them.
        fill_ea_reg(line | ((4 + sz) << 6), EA_MEM_ALT, re);
    }
}

template <int S> void fill_sized() {
    constexpr uint32_t sz = S == 1 ? 0 : S == 2 ? 1 : 2;
    fill_alu_dn_forms<OR, S>(0x8000);
    fill_alu_dn_forms<SUB, S>(0x9000);
    fill_alu_dn_forms<CMP, S>(0xB000);
    fill_alu_dn_forms<AND, S>(0xC000);
    fill_alu_dn_forms<ADD, S>(0xD000);
    static constexpr EaHandlers eor = KV_EA12(op_alu_re, EOR, S);
    // Data registers are allowed here, since EOR has no source form of its own; the
    // address-register slot stays free for CMPM.
    fill_ea_reg(0xB000 | ((4 + sz) << 6), EA_DATA_ALT, eor);

    static constexpr EaHandlers ori = KV_EA12(op_alu_imm, OR, S);
    static constexpr EaHandlers andi = KV_EA12(op_alu_imm, AND, S);
    static constexpr EaHandlers subi = KV_EA12(op_alu_imm, SUB, S);
    static constexpr EaHandlers addi = KV_EA12(op_alu_imm, ADD, S);
    static constexpr EaHandlers eori = KV_EA12(op_alu_imm, EOR, S);
    static constexpr EaHandlers cmpi = KV_EA12(op_alu_imm, CMP, S);
    fill_ea(0x0000 | (sz << 6), EA_DATA_ALT, ori);
    fill_ea(0x0200 | (sz << 6), EA_DATA_ALT, andi);
    fill_ea(0x0400 | (sz << 6), EA_DATA_ALT, subi);
    fill_ea(0x0600 | (sz << 6), EA_DATA_ALT, addi);
    fill_ea(0x0A00 | (sz << 6), EA_DATA_ALT, eori);
    fill_ea(0x0C00 | (sz << 6), EA_DATA_NOIMM, cmpi);

    static constexpr EaHandlers addq = KV_EA12(op_quick, ADD, S);
    static constexpr EaHandlers subq = KV_EA12(op_quick, SUB, S);
    // Address registers accept word and long quick operands but no byte ones.
    uint32_t q_modes = S == 1 ? EA_DATA_ALT : EA_ALT;
    fill_ea_reg(0x5000 | (sz << 6), q_modes, addq);
    fill_ea_reg(0x5100 | (sz << 6), q_modes, subq);

    static constexpr EaHandlers negx = KV_EA12(op_unary, NEGX, S);
    static constexpr EaHandlers clr = KV_EA12(op_unary, CLR, S);
    static constexpr EaHandlers neg = KV_EA12(op_unary, NEG, S);
    static constexpr EaHandlers notx = KV_EA12(op_unary, NOT, S);
    static constexpr EaHandlers tst = KV_EA12(op_unary, TST, S);
    fill_ea(0x4000 | (sz << 6), EA_DATA_ALT, negx);
    fill_ea(0x4200 | (sz << 6), EA_DATA_ALT, clr);
    fill_ea(0x4400 | (sz << 6), EA_DATA_ALT, neg);
    fill_ea(0x4600 | (sz << 6), EA_DATA_ALT, notx);
    fill_ea(0x4A00 | (sz << 6), S == 1 ? EA_DATA : EA_ALL, tst);

    for (uint32_t x = 0; x < 8; x++) {
        for (uint32_t y = 0; y < 8; y++) {
            uint32_t xy = (x << 9) | y;
            set_op(0xD100 | (sz << 6) | xy, KV_OP(op_x_reg<ADD, S>));
            set_op(0xD108 | (sz << 6) | xy, KV_OP(op_x_mem<ADD, S>));
            set_op(0x9100 | (sz << 6) | xy, KV_OP(op_x_reg<SUB, S>));
            set_op(0x9108 | (sz << 6) | xy, KV_OP(op_x_mem<SUB, S>));
            set_op(0xB108 | (sz << 6) | xy, KV_OP(op_cmpm<S>));
        }
    }
}

}  // namespace

// Enters the handlers of this part of the instruction set. Those with a second register or count
// in bits 9 to 11 go through fill_ea_reg, the other mode-dependent ones through fill_ea, and fixed
// patterns through set_op.
void build_arith() {
    fill_sized<1>();
    fill_sized<2>();
    fill_sized<4>();

    static constexpr EaHandlers adda_w = KV_EA12(op_alu_a, ADD, 2);
    static constexpr EaHandlers adda_l = KV_EA12(op_alu_a, ADD, 4);
    static constexpr EaHandlers suba_w = KV_EA12(op_alu_a, SUB, 2);
    static constexpr EaHandlers suba_l = KV_EA12(op_alu_a, SUB, 4);
    static constexpr EaHandlers cmpa_w = KV_EA12(op_alu_a, CMP, 2);
    static constexpr EaHandlers cmpa_l = KV_EA12(op_alu_a, CMP, 4);
    // The size field value 3, which fill_sized never uses, marks the address forms here, with bit
    // 8 choosing word or long. On the 0x8000 and 0xC000 lines the same slots hold the divides and
    // multiplies.
    fill_ea_reg(0xD0C0, EA_ALL, adda_w);
    fill_ea_reg(0xD1C0, EA_ALL, adda_l);
    fill_ea_reg(0x90C0, EA_ALL, suba_w);
    fill_ea_reg(0x91C0, EA_ALL, suba_l);
    fill_ea_reg(0xB0C0, EA_ALL, cmpa_w);
    fill_ea_reg(0xB1C0, EA_ALL, cmpa_l);

    static constexpr EaHandlers mulu = KV_EA12(op_mul_w, false);
    static constexpr EaHandlers muls = KV_EA12(op_mul_w, true);
    static constexpr EaHandlers divu = KV_EA12(op_div_w, false);
    static constexpr EaHandlers divs = KV_EA12(op_div_w, true);
    fill_ea_reg(0xC0C0, EA_DATA, mulu);
    fill_ea_reg(0xC1C0, EA_DATA, muls);
    fill_ea_reg(0x80C0, EA_DATA, divu);
    fill_ea_reg(0x81C0, EA_DATA, divs);

    static constexpr EaHandlers nbcd = KV_EA12(op_nbcd, 1);
    fill_ea(0x4800, EA_DATA_ALT, nbcd);

    for (uint32_t x = 0; x < 8; x++) {
        for (uint32_t y = 0; y < 8; y++) {
            uint32_t xy = (x << 9) | y;
            set_op(0xC100 | xy, KV_OP(op_bcd_reg<false>));
            set_op(0xC108 | xy, KV_OP(op_bcd_mem<false>));
            set_op(0x8100 | xy, KV_OP(op_bcd_reg<true>));
            set_op(0x8108 | xy, KV_OP(op_bcd_mem<true>));
            set_op(0xC140 | xy, KV_OP(op_exg_dd));
            set_op(0xC148 | xy, KV_OP(op_exg_aa));
            set_op(0xC188 | xy, KV_OP(op_exg_da));
        }
        // The immediate is part of the opcode, so each register takes 256 entries; bit 8 stays
        // clear in all of them.
        for (uint32_t i = 0; i < 256; i++) set_op(0x7000 | (x << 9) | i, KV_OP(op_moveq));
        set_op(0x4880 | x, KV_OP(op_ext_w));
        set_op(0x48C0 | x, KV_OP(op_ext_l));
        set_op(0x49C0 | x, KV_OP(op_extb_l));
        set_op(0x4840 | x, KV_OP(op_swap));
    }
}

}  // namespace m68kcore
