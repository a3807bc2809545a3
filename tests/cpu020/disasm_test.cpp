// The disassembler against hand-checked texts and against objdump's
// listing of real programs: every instruction objdump lists must have the
// same length, and the same mnemonic once size suffixes are normalised.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/m68k.h"

#ifndef CPU020_PROGRAM_DIR
#define CPU020_PROGRAM_DIR "."
#endif

namespace {

std::vector<uint8_t> image(1u << 24);

unsigned byte_at(unsigned a) { return image[a & 0xFFFFFF]; }

template <class Words>
void place_words(unsigned address, const Words& words) {
    for (unsigned w : words) {
        image[address & 0xFFFFFF] = static_cast<uint8_t>(w >> 8);
        image[(address + 1) & 0xFFFFFF] = static_cast<uint8_t>(w);
        address += 2;
    }
}

std::string disassemble(unsigned pc, unsigned* length) {
    char text[100];
    *length = m68k_disassemble(text, pc, M68K_CPU_TYPE_68EC020);
    return text;
}

struct TextCase {
    unsigned address;
    std::vector<unsigned> words;
    const char* text;
    unsigned length;
};

TEST(Disassembler, PrintsMotorolaSyntax) {
    const TextCase cases[] = {
        // Memory indirect: pre-indexed, post-indexed, everything suppressed but bd.
        {0, {0x2030, 0x1D22, 0x0004, 0x0008}, "move.l ([$4,a0,d1.l*4],$8),d0", 8},
        {0, {0x2030, 0x1326, 0x0004, 0x0008}, "move.l ([$4,a0],d1.w*2,$8),d0", 8},
        {0, {0x2030, 0x01F1, 0x0000, 0x1000}, "move.l ([$1000]),d0", 8},
        {0, {0x41FB, 0x01F1, 0x0000, 0x1000}, "lea ([$1000,zpc]),a0", 8},
        {0, {0x41F0, 0x0151}, "lea ([a0]),a0", 4},
        {0, {0x41F0, 0x9D16, 0xFFF0}, "lea ([a0],a1.l*4,-$10),a0", 6},
        // PC-relative operands show their target; the base is the extension word.
        {0x52, {0x41FB, 0x0C10}, "lea ($64,pc,d0.l*4),a0", 4},
        {0, {0x41FB, 0x0930, 0x0000, 0x1000}, "lea ($1002,pc,d0.l),a0", 8},
        {0x7E, {0x0C7A, 0x0003, 0x0004}, "cmpi.w #$3,($86,pc)", 6},
        {0, {0x41F0, 0x08FC}, "lea (-$4,a0,d0.l),a0", 4},
        // 68020 additions.
        {0, {0xE9D0, 0x2848}, "bfextu (a0){d1:8},d2", 4},
        {0, {0xEFC1, 0x3784}, "bfins d3,d1{30:4}", 4},
        {0, {0xEDC0, 0x1000}, "bfffo d0{0:32},d1", 4},
        {0, {0x0EFC, 0x8080, 0x90C1}, "cas2.l d0:d1,d2:d3,(a0):(a1)", 6},
        {0, {0x0CD0, 0x0081}, "cas.w d1,d2,(a0)", 4},
        {0, {0x00D0, 0x1800}, "chk2.b (a0),d1", 4},
        {0, {0x04D0, 0x9000}, "cmp2.l (a0),a1", 4},
        {0, {0x4C00, 0x2401}, "mulu.l d0,d1:d2", 4},
        {0, {0x4C00, 0x2800}, "muls.l d0,d2", 4},
        {0, {0x4C40, 0x2801}, "divsl.l d0,d1:d2", 4},
        {0, {0x4C40, 0x2C01}, "divs.l d0,d1:d2", 4},
        {0, {0x4C40, 0x2802}, "divs.l d0,d2", 4},
        {0, {0x4C40, 0x2002}, "divu.l d0,d2", 4},
        {0, {0x480E, 0xFFFE, 0x7960}, "link.l a6,#-$186a0", 6},
        {0, {0x8348, 0x0005}, "pack -(a0),-(a1),#$5", 4},
        {0, {0x8382, 0x3030}, "unpk d2,d1,#$3030", 4},
        {0, {0x49C0}, "extb.l d0", 2},
        {0, {0x56FC}, "trapne", 2},
        {0, {0x57FA, 0x0005}, "trapeq.w #$5", 4},
        {0, {0x51FB, 0x1234, 0x5678}, "trapf.l #$12345678", 6},
        {6, {0x62FF, 0x0000, 0x0004}, "bhi.l $00000c", 6},
        {0, {0x4E7A, 0x0801}, "movec vbr,d0", 4},
        {0, {0x4E7B, 0x8801}, "movec a0,vbr", 4},
        {0, {0x0E90, 0x0800}, "moves.l d0,(a0)", 4},
        {0, {0x06D0, 0x0003}, "callm #3,(a0)", 4},
        {0, {0x06CC}, "rtm a4", 2},
        {0, {0x4E74, 0x0008}, "rtd #$8", 4},
        {0, {0x42C0}, "move.w ccr,d0", 2},
        {0, {0x484C}, "bkpt #4", 2},
        // Reserved full-format encodings read as the core runs them.
        {0, {0x2030, 0x0100}, "move.l (a0,d0.w),d0", 4},
        {0, {0x2030, 0x0154}, "move.l ([a0]),d0", 4},
        {0, {0x2030, 0x0124, 0x0010}, "move.l ([$10,a0],d0.w),d0", 6},
        // Classic forms.
        {0, {0x48E7, 0xF080}, "movem.l d0-d3/a0,-(sp)", 4},
        {0, {0x4CDF, 0x7FFF}, "movem.l (sp)+,d0-d7/a0-a6", 4},
        {0, {0x70FF}, "moveq #-$1,d0", 2},
        {0, {0x51C8, 0xFFFE}, "dbf d0,$000000", 4},
        {0, {0x4E71}, "nop", 2},
        {0, {0x21FC, 0x1234, 0x5678, 0x8000}, "move.l #$12345678,($8000).w", 8},
    };
    for (const auto& c : cases) {
        std::fill(image.begin(), image.begin() + 0x100, 0);
        place_words(c.address, c.words);
        unsigned length = 0;
        EXPECT_EQ(disassemble(c.address, &length), c.text) << "at " << std::hex << c.words[0];
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST(Disassembler, NonInstructionsPrintAsData) {
    const std::vector<std::vector<unsigned>> cases = {
        {0xA000},                  // line A
        {0xF200, 0x0000},          // line F: no coprocessor on this model
        {0x4E7A, 0x0003},          // MOVEC of an unknown control register
        {0x41C0},                  // LEA of a data register
        {0x1008},                  // MOVE.B from an address register
        {0xE8D7, 0x79DB},          // BFTST with a register field
        {0x5D09},                  // SUBQ.B to an address register
        {0x4AC8},                  // TAS of an address register
        {0xE8C8, 0x0000},          // BFTST of an address register
        {0x0AFC, 0x0000},          // CAS.B of an immediate
        {0x7100},                  // MOVEQ with bit 8 set
        {0x4E7C},                  // unused line-4 control opcode
        {0x4C00, 0x8000},          // MULU.L with a reserved extension bit
    };
    for (const auto& words : cases) {
        std::fill(image.begin(), image.begin() + 0x100, 0);
        place_words(0x100, words);
        unsigned length = 0;
        char expected[16];
        std::snprintf(expected, sizeof expected, "dc.w $%04x", words[0]);
        EXPECT_EQ(disassemble(0x100, &length), expected);
        EXPECT_EQ(length, 2u) << expected;
    }
}

TEST(Disassembler, TextStaysWithinItsBuffer) {
    // Two memory-indirect operands with 32-bit displacements: the longest texts.
    place_words(0x200, std::vector<unsigned>{0x23B0, 0x0D33, 0x1234, 0x5678, 0x9ABC, 0xDEF0,
                        0xF933, 0x8765, 0x4321, 0x0FED, 0xCBA9});
    char text[100];
    std::memset(text, 0x55, sizeof text);
    unsigned length = m68k_disassemble(text, 0x200, M68K_CPU_TYPE_68EC020);
    EXPECT_EQ(length, 22u);
    EXPECT_NE(std::memchr(text, 0, sizeof text), nullptr);
    EXPECT_EQ(std::string(text).rfind("move.l ([$12345678,a0,d0.l*4],-$65432110),", 0), 0u) << text;
}

// Every opcode word, followed by extension words that select the longest
// forms (full format with 32-bit displacements) or by zeros: the length is
// even and at most 22 bytes, and the text ends inside the buffer.
TEST(Disassembler, EveryOpcodeWordHasABoundedLength) {
    for (unsigned filler : {0x0000u, 0xFFFFu, 0x0133u, 0x8F37u}) {
        for (unsigned op = 0; op < 0x10000; ++op) {
            std::vector<unsigned> words(12, filler);
            words[0] = op;
            place_words(0x400, words);
            char text[100];
            std::memset(text, 0x55, sizeof text);
            unsigned length = m68k_disassemble(text, 0x400, M68K_CPU_TYPE_68EC020);
            ASSERT_TRUE(length >= 2 && length <= 22 && length % 2 == 0)
                << std::hex << op << " " << filler << ": length " << std::dec << length;
            ASSERT_NE(std::memchr(text, 0, sizeof text), nullptr) << std::hex << op;
            ASSERT_NE(text[0], 0) << std::hex << op;
        }
    }
}

// Mnemonics compared loosely: objdump writes sizes without a dot and drops
// them where Motorola syntax keeps one (st.b / st, divs.l / divsll ...).
bool same_mnemonic(std::string mine, std::string theirs) {
    std::erase(mine, '.');
    auto strip = [](const std::string& s) {
        if (s.size() > 2 && std::string("bwls").find(s.back()) != std::string::npos) return s.substr(0, s.size() - 1);
        return s;
    };
    return mine == theirs || strip(mine) == theirs || mine == strip(theirs) || strip(mine) == strip(theirs);
}

struct Listed {
    unsigned address;
    std::string mnemonic;
    unsigned length;
    std::string operands;
};

// An instruction line holds address, words and mnemonic; words past the
// sixth byte continue on lines of their own without a mnemonic.
std::vector<Listed> parse_listing(std::istream& dis) {
    static const std::regex line_re(R"(^\s*([0-9a-f]+):\t([0-9a-f]{4}(?: [0-9a-f]{4})*) *(?:\t(\S+)(.*))?)");
    std::vector<Listed> listed;
    std::string line;
    while (std::getline(dis, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, line_re)) continue;
        unsigned bytes_here = static_cast<unsigned>(m[2].length() + 1) / 5 * 2;
        if (m[3].matched)
            listed.push_back({static_cast<unsigned>(std::stoul(m[1], nullptr, 16)), m[3], bytes_here, m[4]});
        else if (!listed.empty())
            listed.back().length += bytes_here;
    }
    return listed;
}

unsigned word_at(unsigned a) { return (byte_at(a) << 8) | byte_at(a + 1); }

// Encodings objdump's 68020 accepts that are not instructions of this
// processor: line F (FPU and MMU), MOVEC of control registers it lacks,
// the SVR4 switch-table marker, and ADDQ/SUBQ.B to an address register.
bool objdump_accepts_more(const Listed& l) {
    unsigned op = word_at(l.address);
    return (op >> 12) == 0xF || l.mnemonic == "movec" || l.mnemonic.starts_with("swbeg") ||
           (op & 0xF0F8) == 0x5008;
}

void compare_listing(const std::string& name, const std::vector<Listed>& listed) {
    unsigned length_mismatches = 0, name_mismatches = 0;
    for (const Listed& l : listed) {
        unsigned length = 0;
        std::string text = disassemble(l.address, &length);
        // objdump prints "Address ... out of bounds" where it fails to decode
        // a valid instruction; only its length counts there.
        bool theirs_valid = l.mnemonic != "Address" && !l.mnemonic.starts_with(".short");
        bool mine_valid = !text.starts_with("dc.w ");
        if (theirs_valid && !mine_valid && objdump_accepts_more(l)) continue;
        if (mine_valid != theirs_valid && l.mnemonic != "Address") {
            if (name_mismatches++ < 20)
                ADD_FAILURE() << name << " at $" << std::hex << l.address << ": '" << text << "' vs objdump's "
                              << l.mnemonic << l.operands;
            continue;
        }
        if (length != l.length && length_mismatches++ < 20)
            ADD_FAILURE() << name << " at $" << std::hex << l.address << ": '" << text << "' is " << std::dec
                          << length << " bytes, objdump says " << l.length << " (" << l.mnemonic << l.operands << ")";
        if (!mine_valid || !theirs_valid) continue;
        if (!same_mnemonic(text.substr(0, text.find(' ')), l.mnemonic) && name_mismatches++ < 20)
            ADD_FAILURE() << name << " at $" << std::hex << l.address << ": '" << text << "' vs objdump's "
                          << l.mnemonic << l.operands;
    }
    EXPECT_EQ(length_mismatches, 0u);
    EXPECT_EQ(name_mismatches, 0u);
}

void compare_with_objdump(const std::string& name) {
    std::string base = std::string(CPU020_PROGRAM_DIR) + "/" + name;
    std::ifstream bin(base + ".bin", std::ios::binary);
    std::ifstream dis(base + ".dis");
    if (!bin || !dis) GTEST_SKIP() << "program " << name << " not built (no m68k toolchain)";
    std::vector<char> bytes((std::istreambuf_iterator<char>(bin)), {});
    std::fill(image.begin(), image.end(), 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + 0x10000);
    std::vector<Listed> listed = parse_listing(dis);
    ASSERT_GT(listed.size(), 20u) << "listing of " << name << " is empty";
    compare_listing(name, listed);
}

TEST(DisassemblerVersusObjdump, EveryInstructionForm) { compare_with_objdump("disasm_coverage"); }
TEST(DisassemblerVersusObjdump, CompiledKernelsWithLibgcc) { compare_with_objdump("kernels"); }
TEST(DisassemblerVersusObjdump, CompiledForSize) { compare_with_objdump("kernels_os"); }
TEST(DisassemblerVersusObjdump, HandWrittenCases) { compare_with_objdump("cases020"); }

// Random words reach the corners of the opcode space and of the extension
// words (reserved full-format encodings included) that no program uses.
TEST(DisassemblerVersusObjdump, RandomWords) {
#ifndef CPU020_OBJDUMP
    GTEST_SKIP() << "m68k-linux-gnu-objdump not found";
#else
    std::string path = std::string(CPU020_PROGRAM_DIR) + "/random_words.bin";
    std::mt19937 random(20201);
    std::vector<char> bytes(96 * 1024);
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << "cannot write " << path;
    }
    std::fill(image.begin(), image.end(), 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + 0x10000);
    std::string command = std::string("'") + CPU020_OBJDUMP + "' -D -z -b binary -m m68k:68020 --adjust-vma=0x10000 '" +
                          path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    pclose(pipe);
    std::istringstream dis(text);
    std::vector<Listed> listed = parse_listing(dis);
    ASSERT_GT(listed.size(), 10000u) << "objdump listed nothing";
    compare_listing("random words", listed);
#endif
}

}  // namespace

unsigned m68k_read_disassembler_8(unsigned a) { return byte_at(a); }
unsigned m68k_read_disassembler_16(unsigned a) { return (byte_at(a) << 8) | byte_at(a + 1); }
unsigned m68k_read_disassembler_32(unsigned a) {
    return (m68k_read_disassembler_16(a) << 16) | m68k_read_disassembler_16(a + 2);
}
