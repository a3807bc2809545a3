// Shifts and rotates, the single-bit instructions and the bit fields.
#include "cpu/core.h"

namespace m68kcore {
namespace {

enum ShiftKind { AS, LS, ROX, RO };

template <int KIND, bool LEFT, int S> uint32_t shift(uint32_t v, uint32_t cnt) {
    constexpr uint32_t bits = BITS<S>;
    constexpr uint64_t mask = MASK<S>;
    v &= MASK<S>;
    uint32_t res;
    if (cnt == 0) {
        res = v;
        core().c = KIND == ROX ? core().x : 0;
        core().v = 0;
        set_nz<S>(res);
        return res;
    }
    core().v = 0;
    if constexpr (KIND == AS || KIND == LS) {
        if constexpr (LEFT) {
            if (cnt <= bits) {
                uint64_t w = uint64_t(v) << cnt;
                res = uint32_t(w & mask);
                core().c = core().x = uint32_t(w >> bits) & 1;
            } else {
                res = 0;
                core().c = core().x = 0;
            }
            if constexpr (KIND == AS) {
                if (cnt < bits) {
                    uint32_t top = uint32_t((mask << (bits - 1 - cnt)) & mask);
                    uint32_t t = v & top;
                    core().v = (t != 0 && t != top) ? 1 : 0;
                } else {
                    core().v = v != 0;
                }
            }
        } else {
            uint32_t sign = msb<S>(v);
            bool arith = KIND == AS && sign;
            if (cnt <= bits) {
                uint64_t w = uint64_t(v);
                if (arith) w |= ~mask;  // sign bits above the operand
                core().c = core().x = uint32_t(w >> (cnt - 1)) & 1;
                res = uint32_t((w >> cnt) & mask);
                if (arith && cnt == bits) res = uint32_t(mask);
            } else {
                res = arith ? uint32_t(mask) : 0;
                core().c = core().x = arith ? 1 : 0;
            }
        }
    } else if constexpr (KIND == RO) {
        uint32_t n = cnt & (bits - 1);
        if constexpr (LEFT) res = uint32_t(((uint64_t(v) << n) | (uint64_t(v) >> (bits - n))) & mask);
        else res = uint32_t(((uint64_t(v) >> n) | (uint64_t(v) << (bits - n))) & mask);
        core().c = LEFT ? (res & 1) : msb<S>(res);
    } else {
        uint32_t n = cnt % (bits + 1);
        uint64_t w = (uint64_t(core().x) << bits) | v;
        constexpr uint64_t wmask = (uint64_t(1) << (bits + 1)) - 1;
        if (n) {
            if constexpr (LEFT) w = ((w << n) | (w >> (bits + 1 - n))) & wmask;
            else w = ((w >> n) | (w << (bits + 1 - n))) & wmask;
        }
        res = uint32_t(w & mask);
        core().c = core().x = uint32_t(w >> bits) & 1;
    }
    set_nz<S>(res);
    return res;
}

// Shifts and rotates of a data register cost a base by kind, direction and
// count source, the same for every size; a rotate (with or without X) costs
// one cycle more for every place it turns, the count taken as written (1-8)
// or as the register holds it modulo 64.  The other shifts cost the same for
// every count.  A memory word shifts once: a base by kind plus the operand's
// fetch time.
struct ShiftTime {
    int8_t immediate, by_register, memory;
};
// By kind (AS, LS, ROX, RO), right then left.
inline constexpr ShiftTime SHIFT_CYCLES[4][2] = {
    {{6, 6, 5}, {8, 8, 6}},
    {{4, 6, 5}, {4, 6, 5}},
    {{12, 12, 5}, {12, 12, 5}},
    {{8, 8, 7}, {8, 8, 7}},
};
inline constexpr bool SHIFT_TIME_GROWS[4] = {false, false, true, true};

template <int KIND, bool LEFT, int S, bool BY_REG> void op_shift_reg(uint32_t op) {
    uint32_t cnt = (op >> 9) & 7;
    if constexpr (BY_REG) cnt = core().r[cnt] & 63;
    else if (cnt == 0) cnt = 8;
    uint32_t dn = op & 7;
    set_d<S>(dn, shift<KIND, LEFT, S>(core().r[dn], cnt));
    constexpr ShiftTime t = SHIFT_CYCLES[KIND][LEFT ? 1 : 0];
    constexpr int base = BY_REG ? t.by_register : t.immediate;
    if constexpr (SHIFT_TIME_GROWS[KIND]) use(base + int(cnt));
    else use(base);
}

template <int KIND, bool LEFT, int M> void op_shift_mem(uint32_t op) {
    Ea<2, M> e(op & 7);
    uint32_t v = e.read();
    e.write(shift<KIND, LEFT, 2>(v, 1));
    use(SHIFT_CYCLES[KIND][LEFT ? 1 : 0].memory + fea<2, M>());
}

template <int KIND, bool LEFT> void fill_shift_kind() {
    for (uint32_t r = 0; r < 8; r++) {
        for (uint32_t d = 0; d < 8; d++) {
            uint32_t base = 0xE000 | (r << 9) | (LEFT ? 0x100 : 0) | (KIND << 3) | d;
            set_op(base | (0 << 6), KV_OP(op_shift_reg<KIND, LEFT, 1, false>));
            set_op(base | (1 << 6), KV_OP(op_shift_reg<KIND, LEFT, 2, false>));
            set_op(base | (2 << 6), KV_OP(op_shift_reg<KIND, LEFT, 4, false>));
            set_op(base | 0x20 | (0 << 6), KV_OP(op_shift_reg<KIND, LEFT, 1, true>));
            set_op(base | 0x20 | (1 << 6), KV_OP(op_shift_reg<KIND, LEFT, 2, true>));
            set_op(base | 0x20 | (2 << 6), KV_OP(op_shift_reg<KIND, LEFT, 4, true>));
        }
    }
    static constexpr EaHandlers mem = KV_EA12(op_shift_mem, KIND, LEFT);
    fill_ea(0xE0C0 | (KIND << 9) | (LEFT ? 0x100 : 0), EA_MEM_ALT, mem);
}

// ---- single bits ----------------------------------------------------------
enum BitKind { BTST, BCHG, BCLR, BSET };

// Single-bit instructions all cost 4 on a data register and 4 plus the
// operand's time in memory; the bit number's extension word is free.

template <int KIND, bool DYNAMIC, int M> void op_bit(uint32_t op) {
    uint32_t bit = DYNAMIC ? core().r[(op >> 9) & 7] : fetch16();
    if constexpr (M == EA_D) {
        uint32_t dn = op & 7;
        uint32_t m = 1u << (bit & 31);
        core().zword = core().r[dn] & m;
        if constexpr (KIND == BCHG) core().r[dn] ^= m;
        else if constexpr (KIND == BCLR) core().r[dn] &= ~m;
        else if constexpr (KIND == BSET) core().r[dn] |= m;
        use(4);
    } else {
        Ea<1, M> e(op & 7);
        uint32_t v = e.read();
        uint32_t m = 1u << (bit & 7);
        core().zword = v & m;
        if constexpr (KIND != BTST) {
            if constexpr (KIND == BCHG) v ^= m;
            else if constexpr (KIND == BCLR) v &= ~m;
            else v |= m;
            e.write(v);
        }
        use(4 + fea<1, M>());
    }
}

template <int KIND> void fill_bit() {
    static constexpr EaHandlers dyn = KV_EA12(op_bit, KIND, true);
    static constexpr EaHandlers imm = KV_EA12(op_bit, KIND, false);
    fill_ea_reg(0x0100 | (KIND << 6), KIND == BTST ? EA_DATA : EA_DATA_ALT, dyn);
    fill_ea(0x0800 | (KIND << 6), KIND == BTST ? EA_DATA_NOIMM : EA_DATA_ALT, imm);
}

// ---- bit fields -----------------------------------------------------------
enum FieldKind { BFTST, BFEXTU, BFCHG, BFEXTS, BFCLR, BFFFO, BFSET, BFINS };

// The field is handled aligned to the top of a word with the bits below it
// clear: the flags are then the word itself and every kind is a shift or a
// mask.  Sets the flags, writes the destination register for the extracting
// kinds and returns the new field, aligned the same way.
template <int KIND>
[[gnu::always_inline]] inline uint32_t field_result(uint32_t top_field, uint32_t width,
                                                    int32_t offset, uint32_t ext) {
    const uint32_t below = 32 - width;  // 0..31
    const uint32_t reg = (ext >> 12) & 7;
    uint32_t flags = top_field;
    uint32_t out = top_field;
    if constexpr (KIND == BFINS) flags = out = core().r[reg] << below;
    core().nword = flags;
    core().zword = flags;
    core().v = core().c = 0;
    if constexpr (KIND == BFEXTU)
        core().r[reg] = top_field >> below;
    else if constexpr (KIND == BFEXTS)
        core().r[reg] = uint32_t(int32_t(top_field) >> below);
    else if constexpr (KIND == BFFFO) {
        const uint32_t first_set = top_field ? uint32_t(std::countl_zero(top_field)) : width;
        core().r[reg] = uint32_t(offset) + first_set;
    } else if constexpr (KIND == BFCHG)
        out = ~top_field & (~0u << below);
    else if constexpr (KIND == BFCLR)
        out = 0;
    else if constexpr (KIND == BFSET)
        out = ~0u << below;
    return out;
}

// Bit fields cost a base by kind, whatever the offset and width: one for a
// data register, another for memory, where the operand's fetch time is added
// (the field is read and written in one piece, however many bytes it spans).
struct FieldTime {
    int8_t reg, memory;
};
// By kind: BFTST BFEXTU BFCHG BFEXTS BFCLR BFFFO BFSET BFINS.
inline constexpr FieldTime FIELD_CYCLES[8] = {
    {6, 13}, {8, 15}, {12, 20}, {8, 15}, {12, 20}, {18, 28}, {12, 20}, {10, 17},
};

inline constexpr bool field_writes(int kind) {
    return kind == BFCHG || kind == BFCLR || kind == BFSET || kind == BFINS;
}

// Forced inline into its chained handler, which would otherwise call it.
template <int KIND, int S, int M> [[gnu::always_inline]] inline void op_bitfield(uint32_t op) {
    uint32_t ext = fetch16();
    int32_t offset = (ext & 0x800) ? int32_t(core().r[(ext >> 6) & 7]) : int32_t((ext >> 6) & 31);
    uint32_t width = (ext & 0x20) ? core().r[ext & 7] : ext;
    width = ((width - 1) & 31) + 1;
    const uint32_t below = 32 - width;  // 0..31, so no shift below is by 32
    const uint32_t pmask = ~0u << below;
    if constexpr (M == EA_D) {
        uint32_t dn = op & 7;
        uint32_t off = uint32_t(offset) & 31;
        // Rotated so that the field sits at the top of the word.
        uint32_t rot = std::rotl(core().r[dn], int(off));
        uint32_t out = field_result<KIND>(rot & pmask, width, offset, ext);
        if constexpr (field_writes(KIND)) core().r[dn] = std::rotr((rot & ~pmask) | out, int(off));
        use(FIELD_CYCLES[KIND].reg);
    } else {
        uint32_t base = ea_address<1, M>(op & 7);
        uint32_t addr = base + uint32_t(offset >> 3);
        uint32_t bitoff = uint32_t(offset) & 7;
        uint32_t nbytes = (bitoff + width + 7) / 8;
        uint64_t data = 0;
        for (uint32_t i = 0; i < nbytes; i++) data = (data << 8) | rd8(addr + i);
        // The bytes read, their first at the top of a 64-bit word.
        const uint32_t unused = 64 - nbytes * 8;
        const uint64_t top = data << unused;
        uint32_t field = uint32_t((top << bitoff) >> 32) & pmask;
        uint32_t out = field_result<KIND>(field, width, offset, ext);
        if constexpr (field_writes(KIND)) {
            const uint64_t m = (uint64_t(pmask) << 32) >> bitoff;
            const uint64_t placed = ((uint64_t(out) << 32) >> bitoff);
            data = ((top & ~m) | placed) >> unused;
            for (uint32_t i = 0; i < nbytes; i++) wr8(addr + i, uint32_t(data >> (8 * (nbytes - 1 - i))));
        }
        use(FIELD_CYCLES[KIND].memory + fea<1, M>());
    }
}

template <int KIND> void fill_bitfield() {
    static constexpr EaHandlers h = KV_EA12(op_bitfield, KIND, 1);
    uint32_t modes = field_writes(KIND) ? (M_DN | EA_CTRL_ALT) : (M_DN | EA_CTRL);
    fill_ea(0xE8C0 | (KIND << 8), modes, h);
}

}  // namespace

void build_shift() {
    fill_shift_kind<AS, false>();
    fill_shift_kind<AS, true>();
    fill_shift_kind<LS, false>();
    fill_shift_kind<LS, true>();
    fill_shift_kind<ROX, false>();
    fill_shift_kind<ROX, true>();
    fill_shift_kind<RO, false>();
    fill_shift_kind<RO, true>();
    fill_bit<BTST>();
    fill_bit<BCHG>();
    fill_bit<BCLR>();
    fill_bit<BSET>();
    fill_bitfield<BFTST>();
    fill_bitfield<BFEXTU>();
    fill_bitfield<BFCHG>();
    fill_bitfield<BFEXTS>();
    fill_bitfield<BFCLR>();
    fill_bitfield<BFFFO>();
    fill_bitfield<BFSET>();
    fill_bitfield<BFINS>();
}

}  // namespace m68kcore
