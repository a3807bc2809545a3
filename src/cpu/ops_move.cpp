// Data movement: MOVE MOVEA MOVEM MOVEP LEA PEA, moves to and from SR, CCR
// and USP, LINK and UNLK.
#include "cpu/core.h"

namespace m68kcore {
namespace {

// MOVE and MOVEA: 2, plus the source's effective-address time, plus the
// destination's (WEA_CYCLES).
// Forced inline into its chained handler, which would otherwise call it.
template <int S, int MD, int MS> [[gnu::always_inline]] inline void op_move(uint32_t op) {
    // The source is finished before the destination is begun, because its extension words come
    // first in the instruction stream and its register step must show in a destination that uses
    // the same register.
    uint32_t v = read_ea<S, MS>(op & 7);
    uint32_t dreg = (op >> 9) & 7;
    if constexpr (MD == EA_A) {
        // MOVEA fills the whole register, sign-extending a word, and leaves the flags alone.
        core().r[8 + dreg] = uint32_t(sext<S>(v));
        use(2 + fea<S, MS>());
    } else {
        Ea<S, MD> e(dreg);
        e.write(v);
        set_logic<S>(v);
        use(2 + fea<S, MS>() + WEA_CYCLES[MD]);
    }
}

template <int S, int MD> void fill_move_dst(uint32_t size_bits) {
    static constexpr EaHandlers h = KV_EA12(op_move, S, MD);
    uint32_t modes = (S == 1) ? EA_DATA : EA_ALL;
    for (uint32_t dreg = 0; dreg < 8; dreg++) {
        // MD numbers the destination modes in one row, with 7 and 8 for absolute short and long.
        // The opcode writes both as mode 7 with register 0 or 1, so only that one dreg is entered:
        // for a long move, MD 8 gives 0x23C0.
        uint32_t dmode = MD < 7 ? MD : 7;
        if (MD >= 7 && dreg != uint32_t(MD - 7)) continue;
        fill_ea(size_bits | (dreg << 9) | (dmode << 6), modes, h);
    }
}

template <int S> void fill_move(uint32_t size_bits) {
    fill_move_dst<S, 0>(size_bits);
    // There is no byte MOVEA.
    if constexpr (S != 1) fill_move_dst<S, 1>(size_bits);
    fill_move_dst<S, 2>(size_bits);
    fill_move_dst<S, 3>(size_bits);
    fill_move_dst<S, 4>(size_bits);
    fill_move_dst<S, 5>(size_bits);
    fill_move_dst<S, 6>(size_bits);
    fill_move_dst<S, 7>(size_bits);
    fill_move_dst<S, 8>(size_bits);
}

// MOVEM: 4 cycles a register, word or long, on top of a cost by mode.  The
// update modes cost least, the program-relative sources less than the
// address-register ones; a full extension word adds its own time (index_full).
inline constexpr int8_t MOVEM_TO_MEMORY_CYCLES[12] = {0, 0, 8, 0, 4, 9, 11, 8, 8, 0, 0, 0};
inline constexpr int8_t MOVEM_TO_REGISTERS_CYCLES[12] = {0, 0, 12, 8, 0, 13, 15, 12, 12, 9, 11, 0};

// Register list to memory.  In predecrement mode the list is reversed and the
// address register, if listed, is stored as its initial value minus the size.
template <int S, int M> void op_movem_rm(uint32_t op) {
    // The mask word comes straight after the opcode, before any extension words of the address.
    uint32_t mask = fetch16();
    uint32_t reg = op & 7;
    int count = 0;
    if constexpr (M == EA_PD) {
        uint32_t a = core().r[8 + reg];
        uint32_t initial = a;
        for (int i = 0; i < 16; i++) {
            if (!(mask & (1u << i))) continue;
            // Bit 0 stands for A7 and bit 15 for D0, so registers are stored from the highest down
            // and end up in memory in the same order as in the other modes. A mask of 0x0003 puts
            // A7 at the start minus S and A6 at S below that.
            uint32_t r = 15 - i;
            a -= S;
            wr<S>(a, r == 8 + reg ? initial - S : core().r[r]);
            count++;
        }
        // Written once after the loop; an empty mask leaves the register unchanged.
        core().r[8 + reg] = a;
    } else {
        uint32_t a = ea_address<S, M>(reg);
        for (int i = 0; i < 16; i++) {
            if (!(mask & (1u << i))) continue;
            wr<S>(a, core().r[i]);
            a += S;
            count++;
        }
    }
    use(MOVEM_TO_MEMORY_CYCLES[M] + 4 * count);
}

template <int S, int M> void op_movem_mr(uint32_t op) {
    uint32_t mask = fetch16();
    uint32_t reg = op & 7;
    // The base is read directly in postincrement mode, since ea_address would step the register by
    // a single operand.
    uint32_t a = M == EA_PI ? core().r[8 + reg] : ea_address<S, M>(reg);
    int count = 0;
    for (int i = 0; i < 16; i++) {
        if (!(mask & (1u << i))) continue;
        // Words are sign-extended over the whole register, data registers included. The running
        // address is a local, so loading the base register does not disturb the transfers that
        // follow.
        core().r[i] = uint32_t(sext<S>(rd<S>(a)));
        a += S;
        count++;
    }
    // In postincrement mode the final address replaces whatever value the list loaded into the
    // base register.
    if constexpr (M == EA_PI) core().r[8 + reg] = a;
    use(MOVEM_TO_REGISTERS_CYCLES[M] + 4 * count);
}

void op_movep(uint32_t op) {
    uint32_t dn = (op >> 9) & 7;
    // The bytes go to or come from every second address, highest byte first. Opcode bits 6 and 7
    // choose among word load, long load, word store and long store.
    uint32_t a = core().r[8 + (op & 7)] + uint32_t(int16_t(fetch16()));
    switch ((op >> 6) & 3) {
    case 0:
        set_d<2>(dn, (rd8(a) << 8) | rd8(a + 2));
        use(12);
        break;
    case 1:
        core().r[dn] = (rd8(a) << 24) | (rd8(a + 2) << 16) | (rd8(a + 4) << 8) | rd8(a + 6);
        use(18);
        break;
    case 2:
        wr8(a, core().r[dn] >> 8);
        wr8(a + 2, core().r[dn]);
        use(11);
        break;
    default:
        wr8(a, core().r[dn] >> 24);
        wr8(a + 2, core().r[dn] >> 16);
        wr8(a + 4, core().r[dn] >> 8);
        wr8(a + 6, core().r[dn]);
        use(17);
        break;
    }
}

// LEA costs 2 plus the effective-address time, PEA 5 plus it.
template <int S, int M> KV_HANDLER void op_lea(uint32_t op) {
    core().r[8 + ((op >> 9) & 7)] = ea_address<4, M>(op & 7);
    use(2 + fea<4, M>());
}

template <int S, int M> KV_HANDLER void op_pea(uint32_t op) {
    // The address is taken before the push, so PEA (A7) stores the stack pointer as it was on
    // entry.
    uint32_t a = ea_address<4, M>(op & 7);
    push32(a);
    use(5 + fea<4, M>());
}

// Moves from SR cost 8 plus the operand's time, from CCR 4 plus it; to CCR
// 4 and to SR 8, plus the source's time.
template <int S, int M> void op_move_from_sr(uint32_t op) {
    // Tested before the operand is touched, so a violation takes place without a store or an
    // address-register step.
    if (!core().s) {
        privilege_violation();
        return;
    }
    Ea<2, M> e(op & 7);
    e.write(get_sr());
    use(8 + fea<2, M>());
}

template <int S, int M> void op_move_from_ccr(uint32_t op) {
    Ea<2, M> e(op & 7);
    e.write(get_ccr());
    use(4 + fea<2, M>());
}

template <int S, int M> void op_move_to_ccr(uint32_t op) {
    set_ccr(read_ea<2, M>(op & 7));
    use(4 + fea<S, M>());
}

template <int S, int M> void op_move_to_sr(uint32_t op) {
    if (!core().s) {
        privilege_violation();
        return;
    }
    set_sr(read_ea<2, M>(op & 7));
    use(8 + fea<S, M>());
}

void op_move_to_usp(uint32_t op) {
    if (!core().s) {
        privilege_violation();
        return;
    }
    // This runs only in supervisor state, when A7 holds another stack pointer, so the user one is
    // in its slot.
    core().sp[SP_USP] = core().r[8 + (op & 7)];
    use(2);
}

void op_move_from_usp(uint32_t op) {
    if (!core().s) {
        privilege_violation();
        return;
    }
    core().r[8 + (op & 7)] = core().sp[SP_USP];
    use(2);
}

void op_link_w(uint32_t op) {
    uint32_t reg = 8 + (op & 7);
    int32_t disp = int16_t(fetch16());
    push32(core().r[reg]);
    // The frame register points at its own saved value, and the displacement, normally negative,
    // then reserves space. With A7 at 0x1000 and -8, the old value is saved at 0xFFC, the frame
    // register becomes 0xFFC and A7 0xFF4.
    core().r[reg] = core().r[15];
    core().r[15] += uint32_t(disp);
    use(5);
}

void op_link_l(uint32_t op) {
    uint32_t reg = 8 + (op & 7);
    uint32_t disp = fetch32();
    push32(core().r[reg]);
    core().r[reg] = core().r[15];
    core().r[15] += disp;
    use(6);
}

void op_unlk(uint32_t op) {
    uint32_t reg = 8 + (op & 7);
    uint32_t a = core().r[reg];
    uint32_t v = rd32(a);
    // The saved value is read before either register changes, and the frame register is written
    // last, so for UNLK A7 the loaded value stays.
    core().r[15] = a + 4;
    core().r[reg] = v;
    use(6);
}

}  // namespace

void build_move() {
    // The size codes of MOVE are 1 for byte, 3 for word and 2 for long, unlike the 0, 1, 2 of the
    // arithmetic group.
    fill_move<1>(0x1000);
    fill_move<4>(0x2000);
    fill_move<2>(0x3000);

    static constexpr EaHandlers movem_rm_w = KV_EA12(op_movem_rm, 2);
    static constexpr EaHandlers movem_rm_l = KV_EA12(op_movem_rm, 4);
    static constexpr EaHandlers movem_mr_w = KV_EA12(op_movem_mr, 2);
    static constexpr EaHandlers movem_mr_l = KV_EA12(op_movem_mr, 4);
    // Memory destinations add predecrement to the control modes and register loads add
    // postincrement. Data-register mode is excluded in both, which leaves 0x4880 and 0x48C0 to
    // EXT.
    fill_ea(0x4880, EA_CTRL_ALT | M_PD, movem_rm_w);
    fill_ea(0x48C0, EA_CTRL_ALT | M_PD, movem_rm_l);
    fill_ea(0x4C80, EA_CTRL | M_PI, movem_mr_w);
    fill_ea(0x4CC0, EA_CTRL | M_PI, movem_mr_l);

    static constexpr EaHandlers lea = KV_EA12(op_lea, 4);
    static constexpr EaHandlers pea = KV_EA12(op_pea, 4);
    fill_ea_reg(0x41C0, EA_CTRL, lea);
    fill_ea(0x4840, EA_CTRL, pea);

    static constexpr EaHandlers from_sr = KV_EA12(op_move_from_sr, 2);
    static constexpr EaHandlers from_ccr = KV_EA12(op_move_from_ccr, 2);
    static constexpr EaHandlers to_ccr = KV_EA12(op_move_to_ccr, 2);
    static constexpr EaHandlers to_sr = KV_EA12(op_move_to_sr, 2);
    // These four take size field 3 on the lines of NEGX, CLR, NEG and NOT, which those
    // instructions leave unused.
    fill_ea(0x40C0, EA_DATA_ALT, from_sr);
    fill_ea(0x42C0, EA_DATA_ALT, from_ccr);
    fill_ea(0x44C0, EA_DATA, to_ccr);
    fill_ea(0x46C0, EA_DATA, to_sr);

    for (uint32_t r = 0; r < 8; r++) {
        set_op(0x4E60 | r, KV_OP(op_move_to_usp));
        set_op(0x4E68 | r, KV_OP(op_move_from_usp));
        set_op(0x4E50 | r, KV_OP(op_link_w));
        set_op(0x4808 | r, KV_OP(op_link_l));
        set_op(0x4E58 | r, KV_OP(op_unlk));
        for (uint32_t d = 0; d < 8; d++) {
            for (uint32_t mode = 0; mode < 4; mode++)
                set_op(0x0108 | (d << 9) | (mode << 6) | r, KV_OP(op_movep));
        }
    }
}

}  // namespace m68kcore
