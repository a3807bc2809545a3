// 68EC020 disassembler: one instruction in Motorola syntax.
//
// Texts are compact because the trace prints them in a 30-column field:
// lower-case mnemonics with a size suffix, hexadecimal numbers with '$',
// PC-relative operands shown with their target address.  What is not an
// instruction of the integer set (line A, line F, reserved encodings) prints
// as "dc.w $xxxx" with length 2.
//
// The caller's buffer must hold at least 100 characters; longer texts (two
// memory-indirect operands with 32-bit displacements) are cut there.
#include "cpu/m68k.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The size counts the terminating zero, so at most 99 characters reach the caller. Both the normal
// copy and the "dc.w" fallback in m68k_disassemble use this limit, and a caller's buffer has to be
// at least this large.
constexpr unsigned disasm_text_max = 100;

// Addressing-mode kinds, one bit each, for the operand classes of the manual.
enum : unsigned {
    // The bit positions are part of the decoding: ea() computes 1 << mode for modes 0 to 6 and 1
    // << (7 + reg) for mode 7. Reordering these constants would make it check operands against the
    // wrong class.
    K_DN = 1u << 0, K_AN = 1u << 1, K_IND = 1u << 2, K_POSTINC = 1u << 3,
    K_PREDEC = 1u << 4, K_DISP = 1u << 5, K_INDEX = 1u << 6, K_ABSW = 1u << 7,
    K_ABSL = 1u << 8, K_PCDISP = 1u << 9, K_PCINDEX = 1u << 10, K_IMM = 1u << 11,
};
// The twelve kinds fill bits 0 to 11, so 0xFFF accepts each of them. The classes below are built
// from this mask and the single bits; a new kind would need this value widened as well.
constexpr unsigned EA_ALL = 0xFFF;
constexpr unsigned EA_DATA = EA_ALL & ~K_AN;
constexpr unsigned EA_CTRL = K_IND | K_DISP | K_INDEX | K_ABSW | K_ABSL | K_PCDISP | K_PCINDEX;
constexpr unsigned EA_ALT = K_DN | K_AN | K_IND | K_POSTINC | K_PREDEC | K_DISP | K_INDEX | K_ABSW | K_ABSL;
constexpr unsigned EA_DATA_ALT = EA_ALT & ~K_AN;
constexpr unsigned EA_MEM_ALT = EA_DATA_ALT & ~K_DN;
// The intersection drops the two PC-relative kinds from the control modes, which leaves the
// control modes that can be written to.
constexpr unsigned EA_CTRL_ALT = EA_CTRL & EA_ALT;

// Indexed by the four condition bits 11-8 of the opcode. 0x6700 gives index 7, "eq", and so "beq";
// 0x51C8 gives index 1, "f", and so "dbf". line6 replaces entries 0 and 1 with "bra" and "bsr".
constexpr std::array<const char*, 16> cond_names = {
    "t", "f", "hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le",
};
// Indexed by opcode bits 10-8; 0xE9C0 gives 1, "bfextu". line_e also tests these index values to
// decide which forms have a register operand and which ones write, so the order must stay.
constexpr std::array<const char*, 8> bitfield_names = {
    "bftst", "bfextu", "bfchg", "bfexts", "bfclr", "bfffo", "bfset", "bfins",
};
// The direction letter is appended by line_e. The index comes from bits 10-9 for memory shifts and
// from bits 4-3 for register shifts, with the same order in both.
constexpr std::array<const char*, 4> shift_names = {"as", "ls", "rox", "ro"};
constexpr std::array<const char*, 4> bit_op_names = {"btst", "bchg", "bclr", "bset"};
// Indexed by the usual size field in bits 7-6. Value 3 selects a different instruction in the
// opcode groups that use this table, and they branch off before printing a size, so '?' only fills
// the slot.
constexpr std::array<char, 4> size_letter = {'b', 'w', 'l', '?'};

struct ControlRegister {
    unsigned code;
    const char* name;
};
// Codes are the low 12 bits of the MOVEC extension word. A code that is not listed makes line4
// reject the whole instruction, so a further control register needs only an entry here and the
// matching array size.
constexpr std::array<ControlRegister, 8> control_registers = {{
    {0x000, "sfc"}, {0x001, "dfc"}, {0x002, "cacr"}, {0x800, "usp"},
    {0x801, "vbr"}, {0x802, "caar"}, {0x803, "msp"}, {0x804, "isp"},
}};

// Decodes one instruction while moving pc forward word by word and appending text as it goes. The
// line methods pick the form from the opcode, fetch its extension words in stream order and let
// ea() print the operands. An invalid form sets bad and returns at once, so text may then hold a
// half-written instruction; m68k_disassemble has to test bad before using it. The distance pc has
// moved is the instruction's length, which is why a word must be fetched even where its value is
// only partly shown.
struct Decoder {
    unsigned pc;          // address of the next word to fetch
    bool bad = false;     // the instruction is not valid
    std::array<char, 256> text{};
    size_t len = 0;

    // Every word passes through here, opcode included, and the advance of pc is what later yields
    // the length. The mask drops whatever the callback returns above bit 15.
    unsigned fetch16() {
        unsigned v = m68k_read_disassembler_16(pc) & 0xFFFF;
        pc += 2;
        return v;
    }
    unsigned fetch32() {
        // The high word is read in its own statement because the order in which the two operands
        // of | are evaluated is not fixed; both calls in one expression could swap the halves.
        unsigned hi = fetch16();
        return (hi << 16) | fetch16();
    }
    // Appends as much as fits and keeps one byte for the terminating zero, so text is a valid
    // string after each call and excess characters are dropped silently.
    void put(const char* s) {
        while (*s && len + 1 < text.size()) text[len++] = *s++;
        text[len] = 0;
    }
    // The attribute has the compiler check arguments against the format. Its indices are 2 and 3
    // because the implicit object parameter counts as number 1.
    [[gnu::format(printf, 2, 3)]] void putf(const char* fmt, ...) {
        if (len + 1 >= text.size()) return;
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(text.data() + len, text.size() - len, fmt, ap);
        va_end(ap);
        // vsnprintf returns the length the full output would have had, not what was stored.
        // Without the clamp a cut text would push len past the end of the array.
        if (n > 0) len = std::min(text.size() - 1, len + static_cast<size_t>(n));
    }
    // Displacements print with a sign instead of as large unsigned numbers: -4 becomes "-$4".
    // Subtracting in unsigned arithmetic also handles the most negative int, whose negation would
    // overflow as a signed value.
    void put_signed_hex(int v) {
        if (v < 0) putf("-$%x", 0u - static_cast<unsigned>(v));
        else putf("$%x", static_cast<unsigned>(v));
    }
    // Leaves one blank after the name, ready for the first operand. Names without operands may be
    // written with put() instead.
    void mnemonic(const char* name, char size = 0) {
        put(name);
        if (size) putf(".%c", size);
        put(" ");
    }
    // Masks to three bits, so callers can pass an opcode or extension word shifted into place
    // without isolating the field. areg does the same, and reg16 looks at bit 3 on top of that to
    // choose between the two.
    void dreg(unsigned r) { putf("d%u", r & 7); }
    void areg(unsigned r) {
        if ((r & 7) == 7) put("sp");
        else putf("a%u", r & 7);
    }
    void reg16(unsigned r) {  // 0-7 data, 8-15 address
        if (r & 8) areg(r);
        else dreg(r);
    }

    // Bits 15-12 name the register, bit 11 selects long or word, and bits 10-9 hold the scale as a
    // power of two. A scale of 1 is not printed. Both the brief and the full format share this
    // layout.
    void index_register(unsigned ext) {
        reg16(ext >> 12);
        put(ext & 0x0800 ? ".l" : ".w");
        unsigned scale = (ext >> 9) & 3;
        if (scale) putf("*%u", 1u << scale);
    }

    // Brief or full extension word of the (An,Xn) and (PC,Xn) modes.
    // base_reg is 0-7 for An, 8 for PC.
    void indexed(unsigned base_reg) {
        // PC-relative operands count from the address of the extension word itself, so it has to
        // be saved before the fetch moves pc on.
        unsigned ext_addr = pc;
        unsigned ext = fetch16();
        bool is_pc = base_reg == 8;
        // Bit 8 clear means the brief format, with a signed 8-bit displacement. Extension word
        // 0x1C04 with base a0 has register field 1, the long bit, scale field 2 and displacement
        // 4, and prints "($4,a0,d1.l*4)".
        if (!(ext & 0x0100)) {
            int d8 = static_cast<signed char>(ext & 0xFF);
            put("(");
            if (is_pc) putf("$%x,pc,", ext_addr + static_cast<unsigned>(d8));
            else {
                put_signed_hex(d8);
                put(",");
                areg(base_reg);
                put(",");
            }
            index_register(ext);
            put(")");
            return;
        }
        bool base_suppress = ext & 0x80;
        bool index_suppress = ext & 0x40;
        unsigned bd_size = (ext >> 4) & 3;
        unsigned iis = ext & 7;
        // Reserved encodings decode the way the core runs them: base size 0
        // as a null base displacement, I/IS 100 as post-indexed with a null
        // outer displacement, and with the index suppressed, 1xx as 0xx.
        unsigned bd = 0;
        // The base displacement precedes the outer one in the instruction stream, so both are
        // fetched here in that order before anything is printed. Word displacements are
        // sign-extended to 32 bits.
        if (bd_size == 2) bd = static_cast<unsigned>(static_cast<short>(fetch16()));
        else if (bd_size == 3) bd = fetch32();
        unsigned od = 0;
        unsigned od_size = iis & 3;
        if (iis != 0) {
            if (od_size == 2) od = static_cast<unsigned>(static_cast<short>(fetch16()));
            else if (od_size == 3) od = fetch32();
        }

        bool memory_indirect = iis != 0;
        // Post-indexing moves the index register outside the brackets. With base a0 and a word
        // displacement of $10, extension word 0x1925 has I/IS 5 and prints "([$10,a0],d1.l)";
        // 0x1921 has I/IS 1 and prints "([$10,a0,d1.l])".
        bool post_indexed = !index_suppress && iis >= 4;
        bool any = false;
        // Puts a comma before each part except the first. Any part may be absent in the full
        // format, so no part can know by itself whether something stands in front of it.
        auto sep = [&] {
            if (any) put(",");
            any = true;
        };
        put(memory_indirect ? "([" : "(");
        // With the PC as base, the sum is shown as a target address even when the base
        // displacement is null. With the base suppressed there is nothing to add to, so the
        // displacement prints as a plain unsigned address; relative to An it prints signed.
        if (is_pc && !base_suppress) {
            sep();
            putf("$%x", ext_addr + bd);
        } else if (bd_size >= 2) {
            sep();
            if (base_suppress) putf("$%x", bd);
            else put_signed_hex(static_cast<int>(bd));
        }
        if (!base_suppress) {
            sep();
            if (is_pc) put("pc");
            else areg(base_reg);
        } else if (is_pc) {
            // A suppressed PC is still named, as "zpc", because this form would otherwise read the
            // same as one with a suppressed address register.
            sep();
            put("zpc");
        }
        if (!index_suppress && !post_indexed) {
            sep();
            index_register(ext);
        }
        // Displacement, base and index may all be missing; the operand then reads "(0)" or starts
        // with "([0]" instead of having empty brackets.
        if (!any) put("0");
        if (memory_indirect) {
            put("]");
            if (post_indexed) {
                put(",");
                index_register(ext);
            }
            if (od_size >= 2) {
                put(",");
                put_signed_hex(static_cast<int>(od));
            }
        }
        put(")");
    }

    // One effective address; size is the operand size for immediates.
    void ea(unsigned mode, unsigned reg, char size, unsigned allowed) {
        // Turns mode and register into a single kind bit and tests it against the caller's class.
        // Mode 7 with register 1 gives 1 << 8, which is K_ABSL. Registers 5 to 7 give 0, which no
        // class contains, so they are rejected before any extension word is fetched.
        unsigned kind;
        if (mode < 7) kind = 1u << mode;
        else if (reg <= 4) kind = 1u << (7 + reg);
        else kind = 0;
        if (!(kind & allowed)) {
            bad = true;
            return;
        }
        switch (mode) {
        case 0: dreg(reg); return;
        case 1: areg(reg); return;
        case 2: put("("); areg(reg); put(")"); return;
        case 3: put("("); areg(reg); put(")+"); return;
        case 4: put("-("); areg(reg); put(")"); return;
        case 5: {
            int d16 = static_cast<short>(fetch16());
            put("(");
            put_signed_hex(d16);
            put(",");
            areg(reg);
            put(")");
            return;
        }
        case 6: indexed(reg); return;
        default: break;
        }
        switch (reg) {
        // The stored word is printed as it is, without the sign extension the processor applies to
        // short absolute addresses: $8000 reads "($8000).w".
        case 0: putf("($%x).w", fetch16()); return;
        case 1: putf("($%x).l", fetch32()); return;
        case 2: {
            // The displacement counts from its own word, not from the end of the opcode. When
            // other extension words come first, as the bit number of btst does, pc has already
            // passed them and this base is still right.
            unsigned at = pc;
            int d16 = static_cast<short>(fetch16());
            putf("($%x,pc)", at + static_cast<unsigned>(d16));
            return;
        }
        case 3: indexed(8); return;
        default: break;
        }
        // Reached only for an immediate operand. Callers that pass size 0 use classes without
        // K_IMM; with it they would fall through to the 32-bit fetch. A byte immediate still
        // occupies a whole word, of which the low half counts.
        if (size == 'b') putf("#$%x", fetch16() & 0xFF);
        else if (size == 'w') putf("#$%x", fetch16());
        else putf("#$%x", fetch32());
    }
    void ea6(unsigned op, char size, unsigned allowed) { ea((op >> 3) & 7, op & 7, size, allowed); }

    // For immediates that belong to the instruction itself. These stand directly after the opcode,
    // so callers print them before calling ea6 for the destination, whose extension words follow.
    void immediate(char size) {
        if (size == 'b') putf("#$%x", fetch16() & 0xFF);
        else if (size == 'w') putf("#$%x", fetch16());
        else putf("#$%x", fetch32());
    }

    // Register list of MOVEM; predecrement lists run a7..d0 in the mask.
    void register_list(unsigned mask, bool predecrement) {
        // Mirrors the mask so that bit 0 is d0 and bit 15 is a7 in both cases. A predecrement mask
        // of 0xE080 becomes 0x0107, which prints "d0-d2/a0".
        if (predecrement) {
            unsigned m = 0;
            for (unsigned i = 0; i < 16; ++i)
                if (mask & (1u << i)) m |= 1u << (15 - i);
            mask = m;
        }
        if (!mask) {
            put("#0");
            return;
        }
        bool first = true;
        // Data and address registers are scanned separately so that a run cannot cross from d7 to
        // a0, although those bits are adjacent in the mask.
        for (unsigned group = 0; group < 2; ++group) {
            char letter = group ? 'a' : 'd';
            unsigned i = 0;
            while (i < 8) {
                if (!(mask & (1u << (group * 8 + i)))) {
                    ++i;
                    continue;
                }
                // j extends to the last register of an unbroken run; a single register prints
                // without a dash, and the scan resumes after the run.
                unsigned j = i;
                while (j + 1 < 8 && (mask & (1u << (group * 8 + j + 1)))) ++j;
                if (!first) put("/");
                first = false;
                putf("%c%u", letter, i);
                if (j > i) putf("-%c%u", letter, j);
                i = j + 1;
            }
        }
    }

    // Offset and width can each be a data register or a number, chosen by bits 11 and 5. An
    // immediate width of 0 stands for 32. Extension word 0x0148 has offset 5 and width 8 and
    // prints "{5:8}".
    void bitfield_spec(unsigned ext) {
        put("{");
        if (ext & 0x0800) dreg(ext >> 6);
        else putf("%u", (ext >> 6) & 31);
        put(":");
        if (ext & 0x20) dreg(ext);
        else putf("%u", (ext & 31) ? (ext & 31) : 32);
        put("}");
    }

    // The unsigned addition wraps, so negative displacements work without a special case. Six
    // digits is a minimum; a larger address prints in full.
    void branch_target(unsigned base, int disp) { putf("$%06x", base + static_cast<unsigned>(disp)); }

    void line0(unsigned op);
    void line4(unsigned op);
    void line5(unsigned op);
    void line6(unsigned op);
    void line_e(unsigned op);
    void move(unsigned op);
    void logic_arith(unsigned op, const char* name, bool is_or);
    void add_sub(unsigned op, const char* name);
    void compare(unsigned op);
};

void Decoder::line0(unsigned op) {
    unsigned ss = (op >> 6) & 3;
    // These whole opcodes sit in the immediate-operand slot of the ordinary forms: 0x003C would
    // otherwise be ori.b with an immediate destination. They must be matched first, since the
    // general path below would reject them.
    switch (op) {
    case 0x003C: mnemonic("ori", 'b'); immediate('b'); put(",ccr"); return;
    case 0x007C: mnemonic("ori", 'w'); immediate('w'); put(",sr"); return;
    case 0x023C: mnemonic("andi", 'b'); immediate('b'); put(",ccr"); return;
    case 0x027C: mnemonic("andi", 'w'); immediate('w'); put(",sr"); return;
    case 0x0A3C: mnemonic("eori", 'b'); immediate('b'); put(",ccr"); return;
    case 0x0A7C: mnemonic("eori", 'w'); immediate('w'); put(",sr"); return;
    case 0x0CFC:
    case 0x0EFC: {
        char size = op == 0x0CFC ? 'w' : 'l';
        unsigned e1 = fetch16(), e2 = fetch16();
        // The mask covers the bits of both extension words that have to be zero, bits 11-9 and
        // 5-3. One check on the combined words is enough because the two share a layout.
        if ((e1 | e2) & 0x0E38) {
            bad = true;
            return;
        }
        mnemonic("cas2", size);
        dreg(e1); put(":"); dreg(e2); put(",");
        dreg(e1 >> 6); put(":"); dreg(e2 >> 6); put(",(");
        reg16(e1 >> 12); put("):("); reg16(e2 >> 12); put(")");
        return;
    }
    default: break;
    }
    if (op & 0x0100) {
        // Address registers are no valid target for the bit operations, and movep occupies that
        // mode. In its size field bit 0 selects long and bit 1 selects the direction register to
        // memory.
        if ((op & 0x38) == 0x08) {
            unsigned opm = (op >> 6) & 3;
            mnemonic("movep", opm & 1 ? 'l' : 'w');
            int d16 = static_cast<short>(fetch16());
            if (opm & 2) {
                dreg(op >> 9); put(",(");
                put_signed_hex(d16); put(","); areg(op); put(")");
            } else {
                put("("); put_signed_hex(d16); put(","); areg(op); put("),");
                dreg(op >> 9);
            }
            return;
        }
        mnemonic(bit_op_names[ss]);
        dreg(op >> 9);
        put(",");
        // btst only reads, so it also accepts PC-relative and immediate operands; the other three
        // write back and need an alterable destination.
        ea6(op, 'b', ss == 0 ? EA_DATA : EA_DATA_ALT);
        return;
    }
    unsigned group = (op >> 9) & 7;
    char size = size_letter[ss];
    switch (group) {
    case 0: case 1: case 2:
        if (ss == 3) {
            // The extension word comes ahead of any words belonging to the effective address, so
            // it has to be fetched before ea6 runs. Here the size comes from the group field,
            // because bits 7-6 are taken up by the value 3.
            unsigned ext = fetch16();
            if (ext & 0x07FF) {
                bad = true;
                return;
            }
            mnemonic(ext & 0x0800 ? "chk2" : "cmp2", size_letter[group]);
            ea6(op, 0, EA_CTRL);
            put(",");
            reg16(ext >> 12);
            return;
        }
        mnemonic(group == 0 ? "ori" : group == 1 ? "andi" : "subi", size);
        immediate(size);
        put(",");
        ea6(op, size, EA_DATA_ALT);
        return;
    case 3:
        if (ss == 3) {
            // Modes 0 and 1 are not control modes, so callm cannot use them and rtm takes their
            // place. Bit 3, the low bit of the mode, then tells data from address registers.
            if ((op & 0x30) == 0) {
                mnemonic("rtm");
                reg16(op & 15);
                return;
            }
            unsigned ext = fetch16();
            mnemonic("callm");
            putf("#%u,", ext & 0xFF);
            ea6(op, 0, EA_CTRL);
            return;
        }
        mnemonic("addi", size);
        immediate(size);
        put(",");
        ea6(op, size, EA_DATA_ALT);
        return;
    case 4: {
        // The bit number is printed in decimal as encoded, without reducing it to the operand's
        // width.
        unsigned bit = fetch16() & 0xFF;
        mnemonic(bit_op_names[ss]);
        putf("#%u,", bit);
        ea6(op, 'b', ss == 0 ? EA_DATA & ~K_IMM : EA_DATA_ALT);
        return;
    }
    case 5: case 6: case 7:
        if (ss == 3) {
            unsigned ext = fetch16();
            // Compare register in bits 2-0 and update register in bits 8-6; the remaining bits
            // must be zero.
            if (ext & 0xFE38) {
                bad = true;
                return;
            }
            mnemonic("cas", size_letter[group - 5]);
            dreg(ext); put(","); dreg(ext >> 6); put(",");
            ea6(op, 0, EA_MEM_ALT);
            return;
        }
        if (group == 5) {
            mnemonic("eori", size);
            immediate(size);
            put(",");
            ea6(op, size, EA_DATA_ALT);
        } else if (group == 6) {
            mnemonic("cmpi", size);
            immediate(size);
            put(",");
            ea6(op, size, EA_DATA & ~K_IMM);
        } else {
            unsigned ext = fetch16();
            if (ext & 0x07FF) {
                bad = true;
                return;
            }
            mnemonic("moves", size);
            // Bit 11 gives the direction: set means register to memory. The operand order in the
            // text changes, but the extension word has been fetched before the address words
            // either way.
            if (ext & 0x0800) {
                reg16(ext >> 12); put(",");
                ea6(op, size, EA_MEM_ALT);
            } else {
                ea6(op, size, EA_MEM_ALT);
                put(",");
                reg16(ext >> 12);
            }
        }
        return;
    default: break;
    }
}

void Decoder::move(unsigned op) {
    // MOVE has its own size coding in bits 13-12: 1 is byte, 3 is word and 2 is long, unlike
    // size_letter. Index 0 cannot occur because the dispatcher sends only groups 1 to 3 here.
    static constexpr std::array<char, 4> move_size = {'?', 'b', 'l', 'w'};
    char size = move_size[(op >> 12) & 3];
    // The destination field is stored the other way round from the source, register above mode, so
    // ea6 cannot decode it and ea() is called with the two parts. The source is decoded first
    // since its extension words come first.
    unsigned dst_mode = (op >> 6) & 7, dst_reg = (op >> 9) & 7;
    unsigned src_allowed = size == 'b' ? EA_DATA : EA_ALL;
    if (dst_mode == 1) {
        if (size == 'b') {
            bad = true;
            return;
        }
        mnemonic("movea", size);
        ea6(op, size, src_allowed);
        put(",");
        areg(dst_reg);
        return;
    }
    mnemonic("move", size);
    ea6(op, size, src_allowed);
    put(",");
    ea(dst_mode, dst_reg, size, EA_DATA_ALT);
}

void Decoder::line4(unsigned op) {
    unsigned ss = (op >> 6) & 3;
    unsigned mode = (op >> 3) & 7;
    char size = size_letter[ss];
    // This pattern lies inside the lea encoding with a data register as source, which lea does not
    // allow. It has to be tested before the bit 8 branch, where it would be rejected.
    if ((op & 0xFFF8) == 0x49C0) {
        mnemonic("extb", 'l');
        dreg(op);
        return;
    }
    if (op & 0x0100) {
        // With bit 8 set, the size field selects the instruction instead: 3 is lea, 2 is chk.w and
        // 0 is chk.l, so size_letter does not apply.
        switch (ss) {
        case 3: mnemonic("lea"); ea6(op, 0, EA_CTRL); put(","); areg(op >> 9); return;
        case 2: mnemonic("chk", 'w'); ea6(op, 'w', EA_DATA); put(","); dreg(op >> 9); return;
        case 0: mnemonic("chk", 'l'); ea6(op, 'l', EA_DATA); put(","); dreg(op >> 9); return;
        default: bad = true; return;
        }
    }
    switch ((op >> 9) & 7) {
    case 0: case 1: case 2: case 3: {
        unsigned group = (op >> 9) & 3;
        if (ss == 3) {
            switch (group) {
            case 0: mnemonic("move", 'w'); put("sr,"); ea6(op, 'w', EA_DATA_ALT); return;
            case 1: mnemonic("move", 'w'); put("ccr,"); ea6(op, 'w', EA_DATA_ALT); return;
            case 2: mnemonic("move", 'w'); ea6(op, 'w', EA_DATA); put(",ccr"); return;
            default: mnemonic("move", 'w'); ea6(op, 'w', EA_DATA); put(",sr"); return;
            }
        }
        static constexpr std::array<const char*, 4> names = {"negx", "clr", "neg", "not"};
        mnemonic(names[group], size);
        ea6(op, size, EA_DATA_ALT);
        return;
    }
    case 4:
        if (ss == 0) {
            if (mode == 1) {
                mnemonic("link", 'l');
                areg(op);
                put(",#");
                put_signed_hex(static_cast<int>(fetch32()));
                return;
            }
            mnemonic("nbcd", 'b');
            ea6(op, 'b', EA_DATA_ALT);
            return;
        }
        if (ss == 1) {
            if (mode == 0) { mnemonic("swap", 'w'); dreg(op); return; }
            if (mode == 1) { mnemonic("bkpt"); putf("#%u", op & 7); return; }
            mnemonic("pea"); ea6(op, 0, EA_CTRL);
            return;
        }
        // movem cannot address a data register, and ext uses that mode. The test must come before
        // the mask fetch, or ext would swallow the following word and report a length of 4 instead
        // of 2.
        if (mode == 0) {
            mnemonic("ext", ss == 2 ? 'w' : 'l');
            dreg(op);
            return;
        }
        {
            unsigned mask = fetch16();
            mnemonic("movem", ss == 2 ? 'w' : 'l');
            // Mode 4 is predecrement, the one form with a reversed mask. The mask word precedes
            // the address words, which matches the order of the text here; the load form further
            // down has to fetch it before printing the source.
            register_list(mask, mode == 4);
            put(",");
            ea6(op, 0, EA_CTRL_ALT | K_PREDEC);
        }
        return;
    case 5:
        if (ss == 3) {
            // This opcode would otherwise decode as tas with an immediate operand, which is not
            // alterable, and be rejected.
            if (op == 0x4AFC) { put("illegal"); return; }
            mnemonic("tas", 'b');
            ea6(op, 'b', EA_DATA_ALT);
            return;
        }
        mnemonic("tst", size);
        ea6(op, size, ss == 0 ? EA_DATA : EA_ALL);
        return;
    case 6:
        if (ss == 0 || ss == 1) {
            unsigned ext = fetch16();
            if (ext & 0x83F8) {
                bad = true;
                return;
            }
            bool is_signed = ext & 0x0800, wide = ext & 0x0400;
            unsigned rl = ext >> 12, rh = ext & 7;
            if (ss == 0) {
                mnemonic(is_signed ? "muls" : "mulu", 'l');
                ea6(op, 'l', EA_DATA);
                put(",");
                if (wide) { dreg(rh); put(":"); }
                dreg(rl);
            } else {
                // The register pair means two things. With a 64-bit dividend rh:rl holds it; with
                // a 32-bit one rh only receives the remainder, which the "l" names express.
                // Extension word 0x0801 gives "divsl.l" with d1:d0, 0x0C01 gives "divs.l" with
                // d1:d0, and 0x0800 gives "divs.l" with d0 alone.
                const char* name = is_signed ? (wide || rh == rl ? "divs" : "divsl")
                                             : (wide || rh == rl ? "divu" : "divul");
                mnemonic(name, 'l');
                ea6(op, 'l', EA_DATA);
                put(",");
                if (wide || rh != rl) { dreg(rh); put(":"); }
                dreg(rl);
            }
            return;
        }
        {
            unsigned mask = fetch16();
            mnemonic("movem", ss == 2 ? 'w' : 'l');
            ea6(op, 0, EA_CTRL | K_POSTINC);
            put(",");
            register_list(mask, false);
        }
        return;
    case 7:
        if (ss == 2) { mnemonic("jsr"); ea6(op, 0, EA_CTRL); return; }
        if (ss == 3) { mnemonic("jmp"); ea6(op, 0, EA_CTRL); return; }
        if (ss == 0) { bad = true; return; }
        switch ((op >> 3) & 7) {
        // The trap number has four bits and so spans two values of the mode field.
        case 0: case 1: mnemonic("trap"); putf("#%u", op & 15); return;
        case 2: mnemonic("link", 'w'); areg(op); put(",#"); put_signed_hex(static_cast<short>(fetch16())); return;
        case 3: mnemonic("unlk"); areg(op); return;
        case 4: mnemonic("move", 'l'); areg(op); put(",usp"); return;
        case 5: mnemonic("move", 'l'); put("usp,"); areg(op); return;
        default: break;
        }
        switch (op) {
        case 0x4E70: put("reset"); return;
        case 0x4E71: put("nop"); return;
        case 0x4E72: mnemonic("stop"); immediate('w'); return;
        case 0x4E73: put("rte"); return;
        case 0x4E74: mnemonic("rtd"); put("#"); put_signed_hex(static_cast<short>(fetch16())); return;
        case 0x4E75: put("rts"); return;
        case 0x4E76: put("trapv"); return;
        case 0x4E77: put("rtr"); return;
        case 0x4E7A:
        case 0x4E7B: {
            unsigned ext = fetch16();
            const char* name = nullptr;
            for (const auto& cr : control_registers)
                if (cr.code == (ext & 0xFFF)) name = cr.name;
            if (!name) {
                bad = true;
                return;
            }
            mnemonic("movec");
            if (op == 0x4E7A) { put(name); put(","); reg16(ext >> 12); }
            else { reg16(ext >> 12); put(","); put(name); }
            return;
        }
        default: bad = true; return;
        }
    default: break;
    }
}

void Decoder::line5(unsigned op) {
    unsigned ss = (op >> 6) & 3;
    if (ss != 3) {
        char size = size_letter[ss];
        unsigned data = (op >> 9) & 7;
        mnemonic(op & 0x0100 ? "subq" : "addq", size);
        // A three-bit field of 0 encodes 8, so the printed range is 1 to 8.
        putf("#%u,", data ? data : 8);
        ea6(op, size, ss == 0 ? EA_DATA_ALT : EA_ALT);
        return;
    }
    const char* cc = cond_names[(op >> 8) & 15];
    unsigned mode = (op >> 3) & 7;
    char name[8];
    if (mode == 1) {
        std::snprintf(name, sizeof name, "db%s", cc);
        mnemonic(name);
        dreg(op);
        put(",");
        // Displacements count from the word after the opcode. The base is copied in its own
        // statement because the evaluation order of function arguments is not fixed, and fetch16
        // changes pc.
        unsigned base = pc;
        branch_target(base, static_cast<short>(fetch16()));
        return;
    }
    // Registers 2 to 4 of mode 7 are PC-relative and immediate operands, which a set-on-condition
    // instruction cannot write to. The trap forms use these slots with a word, a long or no
    // operand.
    if (mode == 7 && (op & 7) >= 2 && (op & 7) <= 4) {
        std::snprintf(name, sizeof name, "trap%s", cc);
        switch (op & 7) {
        case 2: mnemonic(name, 'w'); immediate('w'); return;
        case 3: mnemonic(name, 'l'); immediate('l'); return;
        default: put(name); return;
        }
    }
    std::snprintf(name, sizeof name, "s%s", cc);
    mnemonic(name, 'b');
    ea6(op, 'b', EA_DATA_ALT);
}

void Decoder::line6(unsigned op) {
    unsigned cc = (op >> 8) & 15;
    const char* name = cc == 0 ? "bra" : cc == 1 ? "bsr" : nullptr;
    char buf[8];
    if (!name) {
        std::snprintf(buf, sizeof buf, "b%s", cond_names[cc]);
        name = buf;
    }
    unsigned base = pc;
    // The low byte is the displacement itself except for two markers: 0 announces a 16-bit word
    // and 0xFF a 32-bit one. Opcode 0x60FE at $1000 has base $1002 and displacement -2, so it
    // prints "bra.s $001000".
    unsigned d8 = op & 0xFF;
    if (d8 == 0) {
        mnemonic(name, 'w');
        branch_target(base, static_cast<short>(fetch16()));
    } else if (d8 == 0xFF) {
        mnemonic(name, 'l');
        branch_target(base, static_cast<int>(fetch32()));
    } else {
        mnemonic(name, 's');
        branch_target(base, static_cast<signed char>(d8));
    }
}

// Serves groups 8 and C, which share a layout; is_or selects the group 8 variants. The special
// forms sit in the register-to-memory encodings with mode 0 or 1, which EA_MEM_ALT excludes, so
// they must be picked out before the general case at the end.
void Decoder::logic_arith(unsigned op, const char* name, bool is_or) {
    unsigned opm = (op >> 6) & 7;
    unsigned reg = (op >> 9) & 7;
    if (opm == 3 || opm == 7) {
        const char* n = is_or ? (opm == 3 ? "divu" : "divs") : (opm == 3 ? "mulu" : "muls");
        mnemonic(n, 'w');
        ea6(op, 'w', EA_DATA);
        put(",");
        dreg(reg);
        return;
    }
    if ((op & 0x1F0) == 0x100) {
        mnemonic(is_or ? "sbcd" : "abcd", 'b');
        if (op & 8) { put("-("); areg(op); put("),-("); areg(reg); put(")"); }
        else { dreg(op); put(","); dreg(reg); }
        return;
    }
    if (is_or && ((op & 0x1F0) == 0x140 || (op & 0x1F0) == 0x180)) {
        mnemonic((op & 0x1F0) == 0x140 ? "pack" : "unpk");
        if (op & 8) { put("-("); areg(op); put("),-("); areg(reg); put("),"); }
        else { dreg(op); put(","); dreg(reg); put(","); }
        immediate('w');
        return;
    }
    if (!is_or) {
        // The mask keeps the whole mode field, since exg uses it together with the size bits to
        // tell data pairs, address pairs and mixed pairs apart. In the mixed form the data
        // register is always the one in bits 11-9.
        unsigned f = op & 0x1F8;
        if (f == 0x140 || f == 0x148 || f == 0x188) {
            mnemonic("exg");
            if (f == 0x140) { dreg(reg); put(","); dreg(op); }
            else if (f == 0x148) { areg(reg); put(","); areg(op); }
            else { dreg(reg); put(","); areg(op); }
            return;
        }
    }
    char size = size_letter[opm & 3];
    mnemonic(name, size);
    // Values 0 to 2 put the result in the register, 4 to 6 in memory; the operand order of the
    // text follows.
    if (opm < 3) {
        ea6(op, size, EA_DATA);
        put(",");
        dreg(reg);
    } else {
        dreg(reg);
        put(",");
        ea6(op, size, EA_MEM_ALT);
    }
}

void Decoder::add_sub(unsigned op, const char* name) {
    unsigned opm = (op >> 6) & 7;
    unsigned reg = (op >> 9) & 7;
    if (opm == 3 || opm == 7) {
        char size = opm == 3 ? 'w' : 'l';
        char n[8];
        std::snprintf(n, sizeof n, "%sa", name);
        mnemonic(n, size);
        ea6(op, size, EA_ALL);
        put(",");
        areg(reg);
        return;
    }
    char size = size_letter[opm & 3];
    // Modes 0 and 1 cannot be memory destinations, and the extended forms with carry take them:
    // bit 3 chooses predecrement memory over data registers.
    if (opm >= 4 && ((op >> 4) & 3) == 0) {
        char n[8];
        std::snprintf(n, sizeof n, "%sx", name);
        mnemonic(n, size);
        if (op & 8) { put("-("); areg(op); put("),-("); areg(reg); put(")"); }
        else { dreg(op); put(","); dreg(reg); }
        return;
    }
    mnemonic(name, size);
    if (opm < 3) {
        // Address registers are valid sources for word and long, but not for byte operations.
        ea6(op, size, size == 'b' ? EA_DATA : EA_ALL);
        put(",");
        dreg(reg);
    } else {
        dreg(reg);
        put(",");
        ea6(op, size, EA_MEM_ALT);
    }
}

void Decoder::compare(unsigned op) {
    unsigned opm = (op >> 6) & 7;
    unsigned reg = (op >> 9) & 7;
    if (opm == 3 || opm == 7) {
        char size = opm == 3 ? 'w' : 'l';
        mnemonic("cmpa", size);
        ea6(op, size, EA_ALL);
        put(",");
        areg(reg);
        return;
    }
    char size = size_letter[opm & 3];
    if (opm < 3) {
        mnemonic("cmp", size);
        ea6(op, size, size == 'b' ? EA_DATA : EA_ALL);
        put(",");
        dreg(reg);
        return;
    }
    // Mode 1 is the memory compare with postincrement on both sides. The other modes are eor,
    // whose destination may be a data register, unlike the register-to-memory forms of and and or.
    if (((op >> 3) & 7) == 1) {
        mnemonic("cmpm", size);
        put("("); areg(op); put(")+,("); areg(reg); put(")+");
        return;
    }
    mnemonic("eor", size);
    dreg(reg);
    put(",");
    ea6(op, size, EA_DATA_ALT);
}

void Decoder::line_e(unsigned op) {
    unsigned ss = (op >> 6) & 3;
    if (ss == 3) {
        // With size field 3, bit 11 separates the bit-field instructions from the memory shifts,
        // which are word-sized and carry no count.
        if (op & 0x0800) {
            unsigned kind = (op >> 8) & 7;
            unsigned ext = fetch16();
            // Bit 15 is zero, and so is the register field of the four
            // forms that have no register operand.
            bool has_register = kind == 1 || kind == 3 || kind == 5 || kind == 7;
            if ((ext & 0x8000) || (!has_register && (ext & 0x7000))) {
                bad = true;
                return;
            }
            // bftst, bfextu, bfexts and bfffo only read their field.
            bool reads_only = kind == 0 || kind == 1 || kind == 3 || kind == 5;
            // Control modes, or a data register: postincrement and predecrement are excluded for
            // all eight instructions, and those that modify the field also lose the PC-relative
            // modes.
            unsigned allowed = K_DN | (reads_only ? EA_CTRL : EA_CTRL_ALT);
            mnemonic(bitfield_names[kind]);
            if (kind == 7) { dreg(ext >> 12); put(","); }
            ea6(op, 0, allowed);
            bitfield_spec(ext);
            if (kind == 1 || kind == 3 || kind == 5) { put(","); dreg(ext >> 12); }
            return;
        }
        char name[8];
        std::snprintf(name, sizeof name, "%s%c", shift_names[(op >> 9) & 3], op & 0x0100 ? 'l' : 'r');
        mnemonic(name, 'w');
        ea6(op, 'w', EA_MEM_ALT);
        return;
    }
    char name[8];
    std::snprintf(name, sizeof name, "%s%c", shift_names[(op >> 3) & 3], op & 0x0100 ? 'l' : 'r');
    mnemonic(name, size_letter[ss]);
    unsigned count = (op >> 9) & 7;
    // Bit 5 makes the field a register number; otherwise it is a count where 0 stands for 8.
    // Opcode 0xE188 prints "lsl.l #8,d0".
    if (op & 0x20) dreg(count);
    else putf("#%u", count ? count : 8);
    put(",");
    dreg(op);
}

}  // namespace

// Reads the opcode, dispatches on its top four bits and copies the finished text out. Memory is
// reached only through the disassembler callbacks, and the words after the opcode may be read even
// when the result turns out to be "dc.w".
unsigned m68k_disassemble(char* text, unsigned pc, unsigned cpu_type) {
    (void)cpu_type;  // every model this program runs decodes the 68EC020 set
    Decoder d{pc};
    unsigned op = d.fetch16();
    switch (op >> 12) {
    case 0x0: d.line0(op); break;
    case 0x1: case 0x2: case 0x3: d.move(op); break;
    case 0x4: d.line4(op); break;
    case 0x5: d.line5(op); break;
    case 0x6: d.line6(op); break;
    case 0x7:
        if (op & 0x0100) d.bad = true;
        else {
            d.mnemonic("moveq");
            d.put("#");
            d.put_signed_hex(static_cast<signed char>(op & 0xFF));
            d.put(",");
            d.dreg(op >> 9);
        }
        break;
    case 0x8: d.logic_arith(op, "or", true); break;
    case 0x9: d.add_sub(op, "sub"); break;
    case 0xB: d.compare(op); break;
    case 0xC: d.logic_arith(op, "and", false); break;
    case 0xD: d.add_sub(op, "add"); break;
    case 0xE: d.line_e(op); break;
    default: d.bad = true; break;  // line A and line F
    }
    // Counts the words the decoder fetched, so it is right only if each form consumes exactly its
    // own extension words.
    unsigned length = d.pc - pc;
    // Whatever was decoded before the rejection is thrown away, and the length is 2 regardless of
    // how many words were fetched, so a listing resumes at the word right after this opcode.
    if (d.bad || d.len == 0) {
        std::snprintf(text, disasm_text_max, "dc.w $%04x", op);
        return 2;
    }
    // Drop the trailing blank of operand-less mnemonics.
    while (d.len && d.text[d.len - 1] == ' ') d.text[--d.len] = 0;
    // The internal buffer is larger than the caller's, so the cut to 99 characters happens here
    // and leaves room for the zero written below.
    size_t n = std::min(d.len, static_cast<size_t>(disasm_text_max - 1));
    std::memcpy(text, d.text.data(), n);
    text[n] = 0;
    return length;
}
