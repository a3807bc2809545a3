// The hunk loader: segment layout, relocation across hunks, block types it
// skips or stops at, and refusal of malformed files without writes outside
// the hunks' blocks.
#include "hle_test_util.h"

using namespace hle_test;

namespace {

// Tests here spell a file out as 32-bit longs, load it into a freshly reset machine and compare
// memory and the allocator's lists with addresses worked out by hand. A block starts with its size
// in bytes, then the link to the next segment divided by 4, then the hunk's contents at +8. The
// first block lands at 0x1000, so hunk 0's contents start at 0x1008. A second fixture runs the
// same loading path over a table of broken files.
constexpr uint32_t H_HEADER = 0x3F3, H_CODE = 0x3E9, H_DATA = 0x3EA, H_BSS = 0x3EB, H_RELOC32 = 0x3EC,
                   H_SYMBOL = 0x3F0, H_END = 0x3F2, H_DEBUG = 0x3F1;

// The expected addresses are absolute, so they hold only while each test starts with an untouched
// allocator. A test that loads several files must reset the machine itself.
class HunkLoader : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { fresh_machine(dir.str()); }
    // Returns the segment list as an address divided by 4, or 0 when the file is refused. `entry`
    // may stay null when a test does not look at the start address.
    uint32_t load(const std::vector<uint32_t>& longs, uint32_t* entry = nullptr) {
        const auto p = dir.write("prog", be_longs(longs));
        return hle_loadseg_file(p.string().c_str(), entry);
    }
};

TEST_F(HunkLoader, OneCodeHunkRelocatedAgainstItself) {
    uint32_t entry = 0;
    // After the type, the header longs are an empty name list, the hunk count, the first and last
    // hunk number, then one size per hunk in longs. The relocation block reads: one offset,
    // against hunk 0, at byte 4, then 0 to end the groups.
    const uint32_t seg = load({H_HEADER, 0, 1, 0, 0, 3, H_CODE, 3, 0x11111111, 0x00000008, 0x33333333, H_RELOC32, 1, 0,
                               4, 0, H_END},
                              &entry);
    // The result points at the link field, not at the block or its contents: 0x1004 / 4 = 0x401.
    ASSERT_EQ(seg, (0x1000u + 4) / 4);
    EXPECT_EQ(entry, 0x1008u);
    // The size field holds the unrounded size: 3 longs are 12 bytes, plus 8 for the two leading
    // fields.
    EXPECT_EQ(mem_r32(0x1000), 20u);  // S + 8
    EXPECT_EQ(mem_r32(0x1004), 0u);   // last segment
    EXPECT_EQ(mem_r32(0x1008), 0x11111111u);
    // Relocation adds the target hunk's start to the long already there: 8 + 0x1008 = 0x1010.
    EXPECT_EQ(mem_r32(0x100C), 0x1008u + 8);
    EXPECT_EQ(mem_r32(0x1010), 0x33333333u);
}

TEST_F(HunkLoader, TwoHunksRelocateAcrossAndLinkTheSegmentList) {
    // Hunk 0: 2 longs of code, the second pointing at hunk 1 + 4.
    // Hunk 1: 3 longs of data, the first pointing at hunk 0 + 0.
    uint32_t entry = 0;
    const uint32_t seg = load({H_HEADER, 0, 2, 0, 1, 2, 3,
                               H_CODE, 2, 0x4E754E75, 4, H_RELOC32, 1, 1, 4, 0, H_END,
                               H_DATA, 3, 0, 0xAAAAAAAA, 0xBBBBBBBB, H_RELOC32, 1, 0, 0, 0, H_END},
                              &entry);
    const uint32_t block0 = 0x1000, block1 = block0 + 16;  // 8 + 8 bytes, already a multiple of 8
    ASSERT_EQ(seg, (block0 + 4) / 4);
    EXPECT_EQ(entry, block0 + 8);
    EXPECT_EQ(mem_r32(block0), 16u);
    EXPECT_EQ(mem_r32(block0 + 4), (block1 + 4) / 4);
    EXPECT_EQ(mem_r32(block1), 20u);
    EXPECT_EQ(mem_r32(block1 + 4), 0u);
    // Hunk 1's contents start at 0x1018, so the stored 4 becomes 0x101C. Hunk 0 is relocated
    // before hunk 1's data is read, so all blocks must have their addresses by then.
    EXPECT_EQ(mem_r32(block0 + 8 + 4), block1 + 8 + 4);
    EXPECT_EQ(mem_r32(block1 + 8), block0 + 8);
    EXPECT_EQ(mem_r32(block1 + 8 + 8), 0xBBBBBBBBu);
    // The next allocation follows the second block (20 rounded to 24).
    EXPECT_EQ(hle::state->freel[0].address, block1 + 24);
}

TEST_F(HunkLoader, MemoryFlagsOfTheSizeAreIgnored) {
    // The top two bits of the size long are flags. 0xC0000010 leaves 0x10 = 16 longs, so the block
    // is 64 + 8 = 72 bytes.
    ASSERT_NE(load({H_HEADER, 0, 1, 0, 0, 0xC0000010, H_BSS, 16, H_END}), 0u);
    EXPECT_EQ(mem_r32(0x1000), 72u);
    EXPECT_EQ(hle::state->freel[0].address, 0x1000u + 72);
}

TEST_F(HunkLoader, DebugBlockStopsLoadingButKeepsWhatWasLoaded) {
    const uint32_t seg = load({H_HEADER, 0, 2, 0, 1, 2, 1,
                               H_CODE, 2, 0x12345678, 0, H_RELOC32, 1, 0, 4, 0, H_END,
                               H_DEBUG, 1, 0xDEADBEEF, H_DATA, 1, 0x99999999, H_END});
    ASSERT_EQ(seg, (0x1000u + 4) / 4);
    EXPECT_EQ(mem_r32(0x100C), 0x1008u);                // hunk 0 relocated
    // Hunk 1's contents sit at 0x1018. Zero there, not 0x99999999, shows that the data block
    // behind the debug block was not read.
    EXPECT_EQ(mem_r32(0x1000 + 16 + 8), 0u);            // hunk 1 only cleared
}

TEST_F(HunkLoader, SymbolBlockIsSkippedInFull) {
    struct Case { const char* what; std::vector<uint32_t> symbols; };
    // An entry is a long with the type in the top byte and the name length in longs below it, then
    // the name, then one value long. Only a long that is entirely 0 ends the block.
    const Case cases[] = {
        // Two entries (name lengths 2 and 1) then the closing 0: nine longs with the type.
        {"two entries", {2, 0x61626364, 0x65660000, 0x10, 1, 0x67000000, 0x20, 0}},
        // A type in the top byte with no name is an entry too, not the end.
        {"typed entry without a name", {0x02000000, 0x10, 1, 0x67000000, 0x20, 0}},
        {"typed entry with a name", {0x01000001, 0x67000000, 0x20, 0}},
    };
    for (const Case& c : cases) {
        // Without this reset the second case would load behind the first one's block, and the
        // fixed address 0x1008 would be wrong.
        fresh_machine(dir.str());
        std::vector<uint32_t> longs = {H_HEADER, 0, 1, 0, 0, 1, H_CODE, 1, 0x01020304, H_SYMBOL};
        longs.insert(longs.end(), c.symbols.begin(), c.symbols.end());
        longs.insert(longs.end(), {H_RELOC32, 1, 0, 0, 0, H_END});
        ASSERT_NE(load(longs), 0u) << c.what;
        EXPECT_EQ(mem_r32(0x1008), 0x01020304u + 0x1008u) << c.what;  // the block after the symbols was read
    }
}

TEST_F(HunkLoader, NotAHunkFileOrMissingFileGivesZero) {
    EXPECT_EQ(load({0x7F454C46, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(hle_loadseg_file((dir.path / "missing").string().c_str(), nullptr), 0u);
    EXPECT_EQ(load({H_HEADER, 0, 0, 1, 0}), 0u);  // no hunk declared
    // One free range starting at 0x1000 and no used entry mean that none of the failed loads kept
    // a block.
    EXPECT_EQ(hle::state->nfree, 1);
    EXPECT_EQ(hle::state->freel[0].address, 0x1000u);
    EXPECT_EQ(hle::state->nused, 0);
}

// `what` also becomes the test's name, so it must stay unique once punctuation and spaces are
// replaced.
struct Malformed {
    const char* what;
    std::vector<uint32_t> longs;
};

// Each file declares hunks of at most 64 bytes in total, so its blocks lie
// within 0x1000-0x1058; everything else must keep the fill pattern.
const Malformed malformed_cases[] = {
    {"code longer than its hunk", {H_HEADER, 0, 1, 0, 0, 2, H_CODE, 6, 1, 2, 3, 4, 5, 6, H_END}},
    {"data longer than its hunk", {H_HEADER, 0, 1, 0, 0, 1, H_DATA, 0x40000000, 1, H_END}},
    {"relocation at the last long + 1", {H_HEADER, 0, 1, 0, 0, 2, H_CODE, 2, 0, 0, H_RELOC32, 1, 0, 5, 0, H_END}},
    {"relocation far outside", {H_HEADER, 0, 1, 0, 0, 2, H_CODE, 2, 0, 0, H_RELOC32, 1, 0, 0xFFFFFFFC, 0, H_END}},
    {"relocation in an empty hunk", {H_HEADER, 0, 1, 0, 0, 0, H_BSS, 0, H_RELOC32, 1, 0, 0, 0, H_END}},
    {"relocation against a missing hunk", {H_HEADER, 0, 1, 0, 0, 2, H_CODE, 2, 0, 0, H_RELOC32, 1, 7, 0, 0, H_END}},
    {"relocation against hunk 1000", {H_HEADER, 0, 1, 0, 0, 2, H_CODE, 2, 0, 0, H_RELOC32, 1, 1000, 0, 0, H_END}},
    {"hunk number above 63", {H_HEADER, 0, 2, 63, 64, 1, 1, H_CODE, 1, 0, H_END, H_CODE, 1, 0, H_END}},
    {"last hunk huge", {H_HEADER, 0, 1, 0, 0xFFFFFFFF, 1}},
    {"header cut in the sizes", {H_HEADER, 0, 3, 0, 2, 1}},
    {"header cut before the numbers", {H_HEADER, 0, 1}},
    {"code cut short", {H_HEADER, 0, 1, 0, 0, 4, H_CODE, 4, 1, 2}},
    {"code length missing", {H_HEADER, 0, 1, 0, 0, 4, H_CODE}},
    {"relocation group cut short", {H_HEADER, 0, 1, 0, 0, 2, H_CODE, 2, 0, 0, H_RELOC32, 3, 0, 0}},
    {"relocation without its end", {H_HEADER, 0, 1, 0, 0, 2, H_CODE, 2, 0, 0, H_RELOC32, 1, 0, 0}},
    {"symbol name cut short", {H_HEADER, 0, 1, 0, 0, 1, H_CODE, 1, 0, H_SYMBOL, 5, 0x41414141}},
    {"code after the last hunk", {H_HEADER, 0, 1, 0, 0, 1, H_CODE, 1, 7, H_END, H_CODE, 1, 8, H_END}},
    {"hunk larger than memory", {H_HEADER, 0, 1, 0, 0, 0x3FFFFFFF, H_BSS, 0, H_END}},
    {"second hunk does not fit", {H_HEADER, 0, 2, 0, 1, 1, 0x7BBFE, H_CODE, 1, 0, H_END, H_BSS, 0, H_END}},
};

// googletest finds this by argument lookup, so it must stay in the namespace of Malformed. It
// makes a failure show the description instead of the struct's raw bytes.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.what; }

class HunkLoaderMalformed : public HunkLoader, public ::testing::WithParamInterface<Malformed> {};

TEST_P(HunkLoaderMalformed, IsRefusedWithoutTouchingOtherMemory) {
    // The fill must come after SetUp, which clears this memory, and before the load, so that a
    // stray write of 0 shows up too.
    std::memset(bus::chip(), 0xA5, CHIP_SIZE);
    testing::internal::CaptureStderr();
    const uint32_t seg = load(GetParam().longs);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seg, 0u);
    // fresh_machine leaves verbose at 0, so a refusal must be logged even in quiet mode.
    EXPECT_NE(log.find("[hle] LoadSeg "), std::string::npos) << log;
    // Every block went back to the allocator.
    EXPECT_EQ(hle::state->nfree, 1);
    EXPECT_EQ(hle::state->freel[0].address, 0x1000u);
    // This is the whole range, 0x1000 up to 0x1F0000. The last case's second hunk needs exactly
    // that much (0x7BBFE longs are 0x1EEFF8 bytes, plus 8), so it fails only because hunk 0
    // already holds a block.
    EXPECT_EQ(hle::state->freel[0].size, 0x1EF000u);
    EXPECT_EQ(hle::state->nused, 0);
    size_t touched = 0;
    // The hunks' own blocks are left out because they may have been written before the fault was
    // found.
    for (uint32_t a = 0; a < CHIP_SIZE; ++a)
        if ((a < 0x1000 || a >= 0x1058) && bus::chip()[a] != 0xA5) ++touched;
    EXPECT_EQ(touched, 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, HunkLoaderMalformed, ::testing::ValuesIn(malformed_cases),
                         [](const auto& info) {
                             // googletest accepts only letters, digits and underscores here: "last
                             // long + 1" becomes "last_long___1".
                             std::string n = info.param.what;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST_F(HunkLoader, UnsupportedBlockBeforeAnyDataIsNotARefusal) {
    // RELOC16 is not supported: loading stops there, the hunks stay.
    EXPECT_NE(load({H_HEADER, 0, 1, 0, 0, 1, 0x3ED, 1, 0, 0, 0}), 0u);
    // The block allocated for the header's single hunk stays in use although no contents were read
    // for it.
    EXPECT_EQ(hle::state->nused, 1);
}

TEST_F(HunkLoader, VerboseWritesOneLinePerHunk) {
    verbose = 1;
    // The path is needed for the expected text, so the file is written here instead of through
    // load(). Hunk 0 takes 4 + 8 = 12 bytes, rounded to 16, which puts hunk 1's contents at
    // 0x1018.
    const auto p = dir.write("two", be_longs({H_HEADER, 0, 2, 0, 1, 1, 2, H_CODE, 1, 0, H_END, H_BSS, 2, H_END}));
    testing::internal::CaptureStderr();
    ASSERT_NE(hle_loadseg_file(p.string().c_str(), nullptr), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[hle] LoadSeg " + p.string() + " hunk 0 @001008 (4)\n[hle] LoadSeg " + p.string() +
                       " hunk 1 @001018 (8)\n");
}

}  // namespace
