// dos.library over a data folder: name resolution, file slots, reads into
// chip memory, seeks, the loading check and the frame wait.
#include "hle_test_util.h"

using namespace hle_test;

namespace {

// Drives the dos.library calls through the dispatcher on a temporary data folder. SetUp builds a
// small tree with mixed-case names and a file just outside it, and the helpers write a name into
// chip memory, load the data registers and return d0. Handles are slot numbers in the global files
// table, so tests that expect a certain number rely on TearDown having emptied it. Delay is tested
// apart from the helpers, because it blocks and has to be dispatched again line after line.
constexpr uint32_t NAME = 0x30000;
constexpr uint32_t BUF = 0x40000;

class Dos : public ::testing::Test {
protected:
    TempDir root;      // holds the data folder and a file beside it
    fs::path data;
    void SetUp() override {
        data = root.path / "Kelvaro_data";
        root.write("secret.txt", "outside");
        root.write("Kelvaro_data/Data/Intro.ANIM", "ANIMDATA0123456789");
        root.write("Kelvaro_data/KVCD", "x");
        root.write("Kelvaro_data/Sub/Deeper/File.Bin", "deep");
        // On a host where the backslash is an ordinary character this is one file name. It really
        // exists, so a lookup that fails does so because of the character.
        root.write("Kelvaro_data/back\\slash", "odd");
        fs::create_directories(data / "Folder");
        fresh_machine(data.string());
    }
    // Slots left open would shift the handle numbers that the next test expects.
    void TearDown() override {
        for (int n = 0; n < DOS_SLOTS; ++n)
            if (files[n]) { std::fclose(files[n]); files[n] = nullptr; }
    }
    // Mode 1005 opens an existing file. The result is the slot number, or 0 when nothing was
    // opened.
    uint32_t open(const char* name) {
        write_text(NAME, name);
        cpu::regs().d[1] = NAME;
        cpu::regs().d[2] = 1005;
        EXPECT_TRUE(call(LIB_DOS, 30));
        return cpu::regs().d[0];
    }
    int32_t read(uint32_t h, uint32_t buf, uint32_t len) {
        cpu::regs().d[1] = h; cpu::regs().d[2] = buf; cpu::regs().d[3] = len;
        EXPECT_TRUE(call(LIB_DOS, 42));
        return int32_t(cpu::regs().d[0]);
    }
    // Returns the position before the move, not the new one. Mode -1 counts from the start, 0 from
    // the current position and 1 from the end.
    int32_t seek(uint32_t h, int32_t pos, int32_t mode) {
        cpu::regs().d[1] = h; cpu::regs().d[2] = uint32_t(pos); cpu::regs().d[3] = uint32_t(mode);
        EXPECT_TRUE(call(LIB_DOS, 66));
        return int32_t(cpu::regs().d[0]);
    }
    std::string resolve(const char* name) {
        char path[HLE_PATH_MAX];
        return find_file(name, path) ? std::string(path) : std::string("<none>");
    }
};

// Everything up to the last colon is dropped, and leading or doubled slashes are ignored. A "." or
// ".." component is refused wherever it stands, even in "data/../kvcd", which would stay inside
// the folder.
TEST_F(Dos, NamesResolveCaseInsensitivelyUnderTheDataFolder) {
    const std::string d = data.string();
    struct Case { const char* name; std::string path; };
    const Case cases[] = {
        {"CD0:data/intro.anim", d + "/Data/Intro.ANIM"},
        {"KELVARO:DATA/INTRO.ANIM", d + "/Data/Intro.ANIM"},
        {"data//intro.anim", d + "/Data/Intro.ANIM"},
        {"/data/intro.anim", d + "/Data/Intro.ANIM"},
        {"a:b:sub/DEEPER/file.bin", d + "/Sub/Deeper/File.Bin"},
        {"kvcd", d + "/KVCD"},
        {"", d},
        {"CD0:", d},
        {"folder", d + "/Folder"},
        {"data/missing", "<none>"},
        {"data/intro.anim/x", "<none>"},
        {"..", "<none>"},
        {"../secret.txt", "<none>"},
        {"CD0:../secret.txt", "<none>"},
        {"data/../kvcd", "<none>"},
        {"sub/./deeper/file.bin", "<none>"},
        {".", "<none>"},
        {"..\\secret.txt", "<none>"},
        {"back\\slash", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve(c.name), c.path) << c.name;
}

// Five names of 200 characters and their slashes make 1,004 before the data folder is put in
// front. The folders are really created, so only the length can make the lookup fail.
TEST_F(Dos, OverlongHostPathsAreNotFound) {
    fs::path p = data;
    std::string rel;
    for (int k = 0; k < 5; ++k) {
        const std::string comp(200, char('a' + k));
        p /= comp;
        rel += comp + "/";
    }
    fs::create_directories(p);
    rel.pop_back();
    EXPECT_EQ(resolve(rel.c_str()), "<none>");  // longer than the 1,023-byte path
}

TEST_F(Dos, OpenReadSeekClose) {
    const uint32_t h = open("CD0:data/intro.anim");
    ASSERT_EQ(h, 1u);
    EXPECT_EQ(read(h, BUF, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bus::chip() + BUF), 4), "ANIM");
    EXPECT_EQ(seek(h, 0, -1), 4);   // old position, then back to the start
    // The file has 18 bytes, so 4 before the end is position 14, and the read of 100 that follows
    // gets just the last 4.
    EXPECT_EQ(seek(h, -4, 1), 0);   // 4 bytes before the end
    EXPECT_EQ(read(h, BUF, 100), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bus::chip() + BUF), 4), "6789");
    EXPECT_EQ(read(h, BUF, 100), 0);  // end of file
    // The position was 18, the end of the file. It then goes to 2, and the relative seek of 3
    // returns that 2 and moves on to 5.
    EXPECT_EQ(seek(h, 2, -1), 18);
    EXPECT_EQ(seek(h, 3, 0), 2);
    EXPECT_EQ(seek(h, 0, 0), 5);
    EXPECT_EQ(open("kvcd"), 2u);
    cpu::regs().d[1] = h;
    ASSERT_TRUE(call(LIB_DOS, 36));
    EXPECT_EQ(cpu::regs().d[0], 1u);
    EXPECT_EQ(open("Data/Intro.anim"), 1u);  // the lowest free slot again
}

TEST_F(Dos, BadHandles) {
    // 0 is the failure value of Open, 5 and 63 are slots with nothing open, and 64 and 0xFFFFFFFF
    // lie past the table. Read and Seek answer -1, but Close still answers 1.
    for (uint32_t h : {0u, 5u, 63u, 64u, 0xFFFFFFFFu}) {
        EXPECT_EQ(read(h, BUF, 4), -1) << h;
        EXPECT_EQ(seek(h, 0, -1), -1) << h;
        cpu::regs().d[1] = h;
        ASSERT_TRUE(call(LIB_DOS, 36));
        EXPECT_EQ(cpu::regs().d[0], 1u);
    }
}

// Buffers past chip memory also came from a fuzzed program (a sanitizer
// build reports any pointer made from them).
TEST_F(Dos, ReadStopsAtTheEndOfChipMemory) {
    const uint32_t h = open("data/intro.anim");
    EXPECT_EQ(read(h, CHIP_SIZE - 16, 100), 16);
    EXPECT_EQ(read(h, CHIP_SIZE, 100), 0);
    // Adding the length to 0xFFFFFFF0 would wrap around to a low address. 0xFD0000F0 would land in
    // chip memory if its top byte were ignored. Both must read nothing.
    EXPECT_EQ(read(h, 0xFFFFFFF0, 100), 0);
    EXPECT_EQ(read(h, 0xFD0000F0, 100), 0);
    // Only the 16 bytes that fitted have moved the file position; the three refused reads left it
    // alone.
    EXPECT_EQ(seek(h, 0, 0), 16);
}

// The folder's slot keeps no open file, so reading from it fails and the next Open is given the
// same number 1.
TEST_F(Dos, AFolderGetsASlotNumberButNoFile) {
    const uint32_t h = open("folder");
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(read(h, BUF, 4), -1);
    EXPECT_EQ(open("kvcd"), 1u);
}

TEST_F(Dos, AllSlotsBusy) {
    // Handles run from 1 to 63, as 0 is kept for failure.
    for (uint32_t n = 1; n < 64; ++n) ASSERT_EQ(open("kvcd"), n);
    EXPECT_EQ(open("kvcd"), 0u);
}

TEST_F(Dos, OpenOfAMissingNameReturnsZeroAndLogsWhenVerbose) {
    verbose = 1;
    bus::clock->frame_no = 42;
    testing::internal::CaptureStderr();
    EXPECT_EQ(open("nothing/here"), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[   42] Open('nothing/here') = 0\n");
    EXPECT_EQ(hle::state->hle_loading, 0);
}

TEST_F(Dos, VerboseLines) {
    verbose = 2;
    bus::clock->frame_no = 9;
    testing::internal::CaptureStderr();
    const uint32_t h = open("CD0:Data/intro.anim");
    read(h, BUF, 3);
    read(40, BUF, 3);
    write_text(NAME, "Data");
    cpu::regs().d[1] = NAME;
    call(LIB_DOS, 84);
    write_text(NAME, "kvcd");
    // d1 still points to NAME, where only the text has changed. The file holds just "x", so
    // LoadSeg finds no program in it and answers 0.
    call(LIB_DOS, 150);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[    9] Open('CD0:Data/intro.anim') = 1\n"
              "[    9] Read(1,040000,3) = 3\n"
              "[    9] Read(40,040000,3) = 0\n"
              "[    9] Lock('Data') = 1\n"
              "[    9] LoadSeg('kvcd') = 000000\n");
    // Read lines appear at level 2 only; at level 1 the same call is silent.
    verbose = 1;
    testing::internal::CaptureStderr();
    read(h, BUF, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The check is case-sensitive and looks at the start of the raw name, so a device prefix such as
// "CD0:" defeats it. None of these files exists: the flag is set even though the Open fails.
TEST_F(Dos, LoadingCheckLooksAtTheNameAsGiven) {
    struct Case { const char* name; int loading; };
    const Case cases[] = {{"CdMain.x", 1}, {"CdEngine", 1}, {"CdEndpart2", 1}, {"cdmain", 0}, {"CD0:CdMain", 0}, {"CdMai", 0}};
    for (const Case& c : cases) {
        hle::state->hle_loading = 0;
        bus::clock->frame_no = 77;
        open(c.name);
        EXPECT_EQ(hle::state->hle_loading, c.loading) << c.name;
        if (c.loading) {
            EXPECT_EQ(hle::state->hle_loading_from, 77u);
        }
    }
}

TEST_F(Dos, LockIoErrAndTheConstantCalls) {
    write_text(NAME, "DATA");
    cpu::regs().d[1] = NAME;
    ASSERT_TRUE(call(LIB_DOS, 84));
    EXPECT_EQ(cpu::regs().d[0], 1u);
    write_text(NAME, "../secret.txt");
    ASSERT_TRUE(call(LIB_DOS, 84));
    EXPECT_EQ(cpu::regs().d[0], 0u);
    ASSERT_TRUE(call(LIB_DOS, 132));
    EXPECT_EQ(cpu::regs().d[0], 205u);
    // Write stores nothing here but reports the full length from d3 as written.
    cpu::regs().d[3] = 77;
    ASSERT_TRUE(call(LIB_DOS, 48));
    EXPECT_EQ(cpu::regs().d[0], 77u);
    for (uint32_t off : {54u, 60u, 126u}) {
        // d0 starts as 9 so that the expected 0 must come from the call.
        cpu::regs().d[0] = 9;
        ASSERT_TRUE(call(LIB_DOS, off));
        EXPECT_EQ(cpu::regs().d[0], 0u) << off;
    }
}

TEST_F(Dos, LoadSegOfAMissingOrForeignFile) {
    write_text(NAME, "data/intro.anim");
    cpu::regs().d[1] = NAME;
    ASSERT_TRUE(call(LIB_DOS, 150));
    EXPECT_EQ(cpu::regs().d[0], 0u);
    write_text(NAME, "nope");
    ASSERT_TRUE(call(LIB_DOS, 150));
    EXPECT_EQ(cpu::regs().d[0], 0u);
}

// Runs Delay(ticks) issued in frame `start`; returns the frame it returns in.
uint64_t delay_returns_in(int32_t ticks, uint64_t start) {
    bus::clock->frame_no = start;
    cpu::regs().a[7] = TEST_STACK;
    cpu_push32(TEST_RETURN);
    cpu::regs().d[1] = uint32_t(ticks);
    cpu::regs().pc = lib_base(LIB_DOS) - 198;
    // Each pass stands for one of the 313 raster lines of a frame, for at most 1,000 frames, so a
    // Delay that never returns ends the loop with ~0.
    for (int line = 0; line < 1000 * 313; ++line) {
        hle_dispatch();
        // Leaving the blocked state is not enough: the call must also have returned to its caller,
        // otherwise the result is ~0.
        if (!hle::state->blocking) return cpu::regs().pc == TEST_RETURN ? bus::clock->frame_no : ~0ull;
        if (line % 313 == 312) ++bus::clock->frame_no;
    }
    return ~0ull;
}

TEST_F(Dos, DelayCountsFrames) {
    struct Case { int32_t ticks; uint64_t start, back; };
    // 0 ticks wait until the next frame, just as 1 does, and negative counts return in the same
    // frame. Starting at frame 0 with -3 shows that the target frame does not wrap around to a
    // huge number.
    const Case cases[] = {{5, 100, 105}, {0, 100, 101}, {1, 7, 8}, {-3, 50, 50}, {-3, 0, 0}, {250, 1, 251}};
    for (const Case& c : cases) {
        EXPECT_EQ(delay_returns_in(c.ticks, c.start), c.back) << c.ticks << " from " << c.start;
        EXPECT_EQ(hle::state->blocking_on, 0);
    }
}

TEST_F(Dos, UnemulatedDosCallsAreLoggedOnce) {
    testing::internal::CaptureStderr();
    cpu::regs().d[0] = 1; cpu::regs().d[1] = 2; cpu::regs().a[0] = 3; cpu::regs().a[1] = 4;
    // The second call has the same offset and must add no line, though it still answers 0.
    ASSERT_TRUE(call(LIB_DOS, 102));  // Examine
    ASSERT_TRUE(call(LIB_DOS, 102));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[hle] dos.library -102 non implementata (d0=1 d1=2 a0=3 a1=4)\n");
    EXPECT_EQ(cpu::regs().d[0], 0u);
}

}  // namespace
