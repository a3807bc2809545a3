// elf2hunk on real linker output: what it writes for a program, and the
// ELF files it must refuse (unsupported relocations, a misplaced entry,
// damaged or truncated files) with a message and no output file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"

namespace fs = std::filesystem;
using ToolRun = kv_test::ProcessResult;

namespace {

// Only the tool's own path is quoted here; args goes into the command line as it is, so callers
// quote their file names.
ToolRun elf2hunk(const std::string& args) { return kv_test::run_command(kv_test::quote(ELF2HUNK) + " " + args); }

// Shifting byte by byte makes the result independent of the host's byte order, and the uint8_t
// casts keep bytes from 0x80 up from sign-extending. The caller makes sure that off + 3 lies
// inside s.
uint32_t be32(const std::string& s, size_t off) {
    return uint32_t(uint8_t(s[off])) << 24 | uint32_t(uint8_t(s[off + 1])) << 16 | uint32_t(uint8_t(s[off + 2])) << 8 |
           uint8_t(s[off + 3]);
}

fs::path out_path(const char* name) { return fs::path(FIXTURE_OUT) / name; }

TEST(Elf2Hunk, ProgramBecomesCodeAndBssHunksWithRelocations) {
    const fs::path out = out_path("hello_again.hunk");
    // A file left by an earlier run could otherwise pass for the output of this one.
    fs::remove(out);
    const ToolRun r = elf2hunk(std::string("-s '") + HELLO_ELF + "' '" + out.string() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string h = kv_test::read_text(out);
    // Room for the smallest case: five header longs, one hunk size and one block type, 20 + 4 + 4
    // bytes.
    ASSERT_GE(h.size(), 28u);
    EXPECT_EQ(be32(h, 0), 0x3F3u);
    EXPECT_EQ(be32(h, 4), 0u);
    const uint32_t count = be32(h, 8);
    EXPECT_EQ(be32(h, 12), 0u);
    EXPECT_EQ(be32(h, 16), count - 1);
    // The size table starts at byte 20 with one long for each hunk, so with two hunks the first
    // block type sits at 28.
    EXPECT_EQ(be32(h, 20 + 4 * count), 0x3E9u);  // code first
    // The explicit length 4 is needed because the literal begins with zero bytes; without it the
    // string would be empty and find() would succeed on anything.
    EXPECT_NE(h.find(std::string("\0\0\x03\xEC", 4)), std::string::npos);  // RELOC32
    EXPECT_NE(h.find("main"), std::string::npos);                          // symbols asked for
    EXPECT_EQ(be32(h, h.size() - 4), 0x3F2u);
}

struct Refusal {
    const char* elf;
    const char* message;
};

TEST(Elf2Hunk, RefusesWhatItCannotConvert) {
    // The last case hands the converter its own executable, a host program, as input.
    const Refusal cases[] = {
        {RELOC16_ELF, "relocation type 2"},
        {PCREL_CROSS_ELF, "PC-relative relocation"},
        {ENTRY_LATE_ELF, "entry point"},
        {ELF2HUNK, "not a 32-bit big-endian ELF file"},
    };
    for (const Refusal& c : cases) {
        const fs::path out = out_path("refused.hunk");
        // Removing the file first lets the exists check below speak for this case alone.
        fs::remove(out);
        const ToolRun r = elf2hunk(std::string("'") + c.elf + "' '" + out.string() + "'");
        EXPECT_EQ(r.status, 1) << c.elf;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.elf << ": " << r.output;
        EXPECT_FALSE(fs::exists(out)) << c.elf;
    }
}

TEST(Elf2Hunk, DamagedFilesAreRefusedNotCrashedOn) {
    const std::string good = kv_test::read_text(HELLO_ELF);
    // Keeps the fixed cut points, up to 120 bytes, below the full length, so each one really
    // shortens the file.
    ASSERT_GT(good.size(), 200u);
    std::vector<std::string> damaged;
    // An ELF32 header takes 52 bytes: the first three lengths end inside it, and 52 keeps the
    // header with nothing behind it.
    for (size_t len : {size_t(0), size_t(3), size_t(40), size_t(52), size_t(120), good.size() / 2, good.size() - 1})
        damaged.push_back(good.substr(0, len));
    // Section header table moved past the end, and a huge section count.
    std::string far = good;
    // Byte 32 is the top byte of the big-endian section table offset, which becomes at least
    // 0x7F000000.
    far[32] = char(0x7F);
    damaged.push_back(far);
    std::string many = good;
    // The 16-bit section count at offset 48 becomes 65535.
    many[48] = char(0xFF);
    many[49] = char(0xFF);
    damaged.push_back(many);
    int k = 0;
    for (const std::string& bytes : damaged) {
        const fs::path in = out_path("damaged.elf"), out = out_path("damaged.hunk");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool opens it.
        std::ofstream(in, std::ios::binary) << bytes;
        fs::remove(out);
        const ToolRun r = elf2hunk("'" + in.string() + "' '" + out.string() + "'");
        EXPECT_EQ(r.status, 1) << "case " << k << ": " << r.output;
        EXPECT_NE(r.output.find("elf2hunk: "), std::string::npos) << "case " << k;
        EXPECT_FALSE(fs::exists(out)) << "case " << k;
        ++k;
    }
}

}  // namespace
