// The long multiplies and divides, CAS and CAS2, CHK2 and CMP2, PACK and UNPK.
#include "cpu/core.h"

namespace m68kcore {
namespace {

// Long multiplies cost 43, long divides 84 (signed or not, 32 or 64 bits,
// overflow included), plus the source's time; a divide by zero costs only
// its exception's time.
// Forced inline into its chained handler, which would otherwise call it.
template <int S, int M> [[gnu::always_inline]] inline void op_mul_l(uint32_t op) {
    uint32_t ext, src;
    const uint32_t at = core().pc & ADDR_MASK;
    if (M == EA_IMM && at + 2 < fetch_limit) {
        // The extension word and the immediate behind it, with one test of
        // the window.
        uint16_t ext_word;
        uint32_t imm;
        __builtin_memcpy(&ext_word, fetch_base + at, 2);
        __builtin_memcpy(&imm, fetch_base + at + 2, 4);
        ext = __builtin_bswap16(ext_word);
        src = __builtin_bswap32(imm);
        core().pc += 6;
    } else {
        ext = fetch16();
        src = read_ea<4, M>(op & 7);
    }
    uint32_t dl = (ext >> 12) & 7, dh = ext & 7;
    bool is_signed = (ext & 0x800) != 0;
    bool wide = (ext & 0x400) != 0;
    uint64_t res;
    if (is_signed) res = uint64_t(int64_t(int32_t(src)) * int64_t(int32_t(core().r[dl])));
    else res = uint64_t(src) * core().r[dl];
    core().c = 0;
    if (wide) {
        core().r[dl] = uint32_t(res);
        core().r[dh] = uint32_t(res >> 32);
        set_n(res >> 63);
        set_z(res == 0);
        core().v = 0;
    } else {
        uint32_t lo = uint32_t(res);
        core().r[dl] = lo;
        set_n(lo >> 31);
        set_z(lo == 0);
        if (is_signed) core().v = int64_t(res) != int64_t(int32_t(lo));
        else core().v = (res >> 32) != 0;
    }
    use(43 + fea<S, M>());
}

template <int S, int M> void op_div_l(uint32_t op) {
    uint32_t ext = fetch16();
    uint32_t divisor = read_ea<4, M>(op & 7);
    uint32_t dq = (ext >> 12) & 7, dr = ext & 7;
    bool is_signed = (ext & 0x800) != 0;
    bool wide = (ext & 0x400) != 0;
    if (divisor == 0) {
        core().c = 0;
        exception2(V_ZERO_DIVIDE, core().pc);
        return;
    }
    core().c = 0;
    uint32_t quot, rem;
    if (is_signed) {
        __int128 dividend = wide ? __int128(int64_t((uint64_t(core().r[dr]) << 32) | core().r[dq]))
                                 : __int128(int32_t(core().r[dq]));
        __int128 q = dividend / int32_t(divisor);
        __int128 r = dividend % int32_t(divisor);
        if (q < INT32_MIN || q > INT32_MAX) {
            core().v = 1;
            set_n(true);
            set_z(false);
            use(84 + fea<S, M>());
            return;
        }
        quot = uint32_t(int32_t(q));
        rem = uint32_t(int32_t(r));
    } else {
        uint64_t dividend = wide ? (uint64_t(core().r[dr]) << 32) | core().r[dq] : core().r[dq];
        uint64_t q = dividend / divisor;
        if (q > 0xFFFFFFFFu) {
            core().v = 1;
            set_n(true);
            set_z(false);
            use(84 + fea<S, M>());
            return;
        }
        quot = uint32_t(q);
        rem = uint32_t(dividend % divisor);
    }
    // With Dr equal to Dq only the quotient is kept.
    if (dr != dq) core().r[dr] = rem;
    core().r[dq] = quot;
    set_logic<4>(quot);
    use(84 + fea<S, M>());
}

// CAS costs 15 when it stores, 12 when the comparison fails, plus the
// operand's time; CAS2 the same without an operand time.
template <int S, int M> void op_cas(uint32_t op) {
    uint32_t ext = fetch16();
    uint32_t dc = ext & 7, du = (ext >> 6) & 7;
    uint32_t a = ea_address<S, M>(op & 7);
    uint32_t d = rd<S>(a);
    do_cmp<S>(d, core().r[dc]);
    if (flag_z()) {
        wr<S>(a, core().r[du]);
        use(15 + fea<S, M>());
    } else {
        set_d<S>(dc, d);
        use(12 + fea<S, M>());
    }
}

template <int S> void op_cas2(uint32_t) {
    uint32_t ext1 = fetch16(), ext2 = fetch16();
    uint32_t a1 = core().r[ext1 >> 12], a2 = core().r[ext2 >> 12];
    uint32_t dc1 = ext1 & 7, du1 = (ext1 >> 6) & 7;
    uint32_t dc2 = ext2 & 7, du2 = (ext2 >> 6) & 7;
    uint32_t m1 = rd<S>(a1), m2 = rd<S>(a2);
    do_cmp<S>(m1, core().r[dc1]);
    if (flag_z()) do_cmp<S>(m2, core().r[dc2]);
    if (flag_z()) {
        wr<S>(a1, core().r[du1]);
        wr<S>(a2, core().r[du2]);
        use(15);
    } else {
        set_d<S>(dc1, m1);
        set_d<S>(dc2, m2);
        use(12);
    }
}

// CMP2 and CHK2 in bounds: 18 plus the operand's time.
template <int S, int M> void op_chk2(uint32_t op) {
    uint32_t ext = fetch16();
    uint32_t a = ea_address<S, M>(op & 7);
    uint32_t lower = rd<S>(a), upper = rd<S>(a + S);
    uint32_t rn = ext >> 12;
    uint32_t value;
    if (rn >= 8) {
        // Address registers compare in full against sign-extended bounds.
        lower = uint32_t(sext<S>(lower));
        upper = uint32_t(sext<S>(upper));
        value = core().r[rn];
    } else {
        value = core().r[rn] & MASK<S>;
        if constexpr (S != 4) {
            lower &= MASK<S>;
            upper &= MASK<S>;
        }
    }
    uint32_t m = rn >= 8 ? 0xFFFFFFFFu : MASK<S>;
    set_z(value == lower || value == upper);
    // In range when value - lower <= upper - lower, which holds for a signed
    // or an unsigned pair written in its own order.
    core().c = ((value - lower) & m) > ((upper - lower) & m) ? 1 : 0;
    // Out of bounds, CHK2 costs its exception's time alone.
    if (core().c && (ext & 0x800)) exception2(V_CHK, core().pc);
    else use(18 + fea<S, M>());
}

void op_pack_reg(uint32_t op) {
    uint32_t adj = fetch16();
    uint32_t v = (core().r[op & 7] + adj) & 0xFFFF;
    set_d<1>((op >> 9) & 7, ((v >> 4) & 0xF0) | (v & 0x0F));
    use(6);
}

void op_pack_mem(uint32_t op) {
    uint32_t adj = fetch16();
    // Predecrement meets the low byte first, since it sits at the higher address of a big-endian
    // pair.
    uint32_t lo = rd8(ea_address<1, EA_PD>(op & 7));
    uint32_t hi = rd8(ea_address<1, EA_PD>(op & 7));
    uint32_t v = (((hi << 8) | lo) + adj) & 0xFFFF;
    wr8(ea_address<1, EA_PD>((op >> 9) & 7), ((v >> 4) & 0xF0) | (v & 0x0F));
    use(13);
}

void op_unpk_reg(uint32_t op) {
    uint32_t adj = fetch16();
    uint32_t b = core().r[op & 7] & 0xFF;
    uint32_t v = ((((b & 0xF0) << 4) | (b & 0x0F)) + adj) & 0xFFFF;
    set_d<2>((op >> 9) & 7, v);
    use(8);
}

void op_unpk_mem(uint32_t op) {
    uint32_t adj = fetch16();
    uint32_t b = rd8(ea_address<1, EA_PD>(op & 7));
    uint32_t v = ((((b & 0xF0) << 4) | (b & 0x0F)) + adj) & 0xFFFF;
    uint32_t dst = (op >> 9) & 7;
    // The low byte goes out first so that the descending pointer leaves the pair in big-endian
    // order.
    wr8(ea_address<1, EA_PD>(dst), v);
    wr8(ea_address<1, EA_PD>(dst), v >> 8);
    use(13);
}

}  // namespace

void build_020() {
    static constexpr EaHandlers mul_l = KV_EA12(op_mul_l, 4);
    static constexpr EaHandlers div_l = KV_EA12(op_div_l, 4);
    fill_ea(0x4C00, EA_DATA, mul_l);
    fill_ea(0x4C40, EA_DATA, div_l);

    static constexpr EaHandlers cas_b = KV_EA12(op_cas, 1);
    static constexpr EaHandlers cas_w = KV_EA12(op_cas, 2);
    static constexpr EaHandlers cas_l = KV_EA12(op_cas, 4);
    fill_ea(0x0AC0, EA_MEM_ALT, cas_b);
    fill_ea(0x0CC0, EA_MEM_ALT, cas_w);
    fill_ea(0x0EC0, EA_MEM_ALT, cas_l);
    // CAS2 uses the encodings where CAS would have an immediate operand, which is not a
    // memory-alterable mode.
    set_op(0x0CFC, KV_OP(op_cas2<2>));
    set_op(0x0EFC, KV_OP(op_cas2<4>));

    static constexpr EaHandlers chk2_b = KV_EA12(op_chk2, 1);
    static constexpr EaHandlers chk2_w = KV_EA12(op_chk2, 2);
    static constexpr EaHandlers chk2_l = KV_EA12(op_chk2, 4);
    fill_ea(0x00C0, EA_CTRL, chk2_b);
    fill_ea(0x02C0, EA_CTRL, chk2_w);
    fill_ea(0x04C0, EA_CTRL, chk2_l);

    for (uint32_t x = 0; x < 8; x++) {
        for (uint32_t y = 0; y < 8; y++) {
            uint32_t xy = (x << 9) | y;
            // PACK and UNPK occupy the register-direct slots of OR Dn,<ea>, which that instruction
            // registers for memory destinations only.
            set_op(0x8140 | xy, KV_OP(op_pack_reg));
            set_op(0x8148 | xy, KV_OP(op_pack_mem));
            set_op(0x8180 | xy, KV_OP(op_unpk_reg));
            set_op(0x8188 | xy, KV_OP(op_unpk_mem));
        }
    }
}

}  // namespace m68kcore
