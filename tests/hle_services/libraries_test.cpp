// lowlevel, nonvolatile, graphics, intuition and locale: the scripted pad
// input frame by frame, the language, NV files and their names, frame waits,
// and a 68k program that saves and reads back an item.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "chipset/chipset.h"
#include "chipset/pad.h"
#include "debugenv/debug_environment.h"
#include "platform/files/host_file.h"
#include "services_test_util.h"

using namespace services_test;

namespace {

// Each helper loads registers as a 68k caller would, calls a library by its vector offset and
// reads D0 back. The environment options, the pad script and the save folder outlive a single
// test, so SetUp and TearDown both clear them.
class Libraries : public ServicesMachine {
protected:
    void SetUp() override {
        ServicesMachine::SetUp();
        unsetenv("INPUT");
        unsetenv("LANG_SEL");
        // Changing the environment is not enough: the options are parsed here, so each setenv or
        // unsetenv in these tests is followed by a reload.
        debug_options_load_environment();
        joy_script_reset();
        pad_set(0, 0);
    pad_set(1, 0);
        std::snprintf(hle_savedir, sizeof hle_savedir, "%s/saves", dir.str().c_str());
        // The folder must exist before a test stores anything; a store does not create it.
        fs::create_directory(dir.path / "saves");
    }
    void TearDown() override {
        unsetenv("INPUT");
        unsetenv("LANG_SEL");
        debug_options_load_environment();
        joy_script_reset();
        hle_savedir[0] = 0;
    }
    // D0 carries the port number in and the answer out, so it has to be loaded again before each
    // call.
    uint32_t read_joy_port(uint32_t port) {
        cpu::regs().d[0] = port;
        EXPECT_TRUE(call(LIB_LOWLEVEL, 30));
        return cpu::regs().d[0];
    }
    uint32_t language() {
        EXPECT_TRUE(call(LIB_LOWLEVEL, 36));
        return cpu::regs().d[0];
    }
    // The length is counted in tens of bytes: tens = 2 stores 20 bytes. D0 is expected to be 0 for
    // refused stores as well, so callers must look at the file to tell what happened. A failed
    // ASSERT leaves this helper only, not the test that called it.
    void store_nv(const char* app, const char* item, uint32_t data, uint32_t tens) {
        write_text(0x30000, app);
        write_text(0x30100, item);
        cpu::regs().a[0] = 0x30000;
        cpu::regs().a[1] = 0x30100;
        cpu::regs().a[2] = data;
        cpu::regs().d[0] = tens;
        ASSERT_TRUE(call(LIB_NONVOLATILE, 42));
        EXPECT_EQ(cpu::regs().d[0], 0u);
    }
    // Returns the machine address of the copied bytes, or 0 when there is no copy. The 8 bytes in
    // front of that address belong to the block and begin with its whole length.
    uint32_t get_copy_nv(const char* app, const char* item) {
        write_text(0x30000, app);
        write_text(0x30100, item);
        cpu::regs().a[0] = 0x30000;
        cpu::regs().a[1] = 0x30100;
        EXPECT_TRUE(call(LIB_NONVOLATILE, 30));
        return cpu::regs().d[0];
    }
    std::vector<std::string> files_in(const fs::path& p) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(p)) names.push_back(e.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Libraries, ReadJoyPortFollowsTheInputScriptFrameByFrame) {
    // An item reads first-last:port:bits, with both frames included and the bits in hexadecimal
    // without a prefix. The first two items overlap in frames 105 to 110 but drive different
    // ports.
    setenv("INPUT", "100-110:1:400000,105-200:0:8,300-300:1:1", 1);
    debug_options_load_environment();
    pad_set(1, 0x20);  // the live pad is ORed in
    for (uint64_t f = 0; f <= 320; ++f) {
        bus::clock->frame_no = f;
        hle_frame_start();
        // In frame 107, for example, port 1 must read 0x10400020 (script bit plus live pad) and
        // port 0 must read 0x10000008. Running on to frame 320 shows that the bits drop again
        // after each range.
        const uint32_t p1 = (f >= 100 && f <= 110 ? 0x400000u : 0) | (f == 300 ? 1u : 0);
        const uint32_t p0 = f >= 105 && f <= 200 ? 8u : 0;
        ASSERT_EQ(read_joy_port(1), 0x10000020u | p1) << f;
        ASSERT_EQ(read_joy_port(0), 0x10000000u | p0) << f;
        ASSERT_EQ(read_joy_port(2), 0x10000000u) << f;
        ASSERT_EQ(hle_joy_bits(1), 0x10000020u | p1) << f;
    }
}

TEST_F(Libraries, MalformedScriptItemsAreSkipped) {
    // The first three items lack bits, lack everything, or have bits that are not hexadecimal. The
    // fourth and fifth do count: text after the number, leading spaces and a 0x prefix are
    // accepted. The last range ends before it starts, so its bit 1 must not show on port 1.
    setenv("INPUT", "5-6:1,x,7-9:1:zz,10-12:1:40 trailing,  13-13:0:0x2,99999999999-1:1:1,", 1);
    debug_options_load_environment();
    struct Case { uint64_t frame; uint32_t port, bits; };
    const Case cases[] = {{5, 1, 0}, {8, 1, 0}, {11, 1, 0x40}, {13, 0, 2}, {14, 0, 0}};
    for (const Case& c : cases) {
        bus::clock->frame_no = c.frame;
        hle_frame_start();
        EXPECT_EQ(read_joy_port(c.port), 0x10000000u | c.bits) << c.frame;
    }
}

TEST_F(Libraries, LanguageSelection) {
    struct Case { int32_t language; const char* lang_sel; uint32_t want; };
    // Without LANG_SEL the language goes through a table, so 1 gives 6. LANG_SEL wins over it and
    // is taken as a decimal number as it stands: "12" gives 12.
    const Case cases[] = {
        {0, nullptr, 2}, {1, nullptr, 6}, {2, nullptr, 3}, {4, nullptr, 6},
        {-1, nullptr, 3},  // out of range never reads outside the table
        {1, "3", 3}, {0, "12", 12},
    };
    for (const Case& c : cases) {
        hle_language = c.language;
        if (c.lang_sel) setenv("LANG_SEL", c.lang_sel, 1);
        else unsetenv("LANG_SEL");
        debug_options_load_environment();
        EXPECT_EQ(language(), c.want) << c.language << " " << (c.lang_sel ? c.lang_sel : "-");
    }
    // TearDown does not restore this one, so the test does.
    hle_language = 0;
}

TEST_F(Libraries, NvNamesStayInTheSaveFolder) {
    struct Case { const char* app; const char* item; const char* file; };
    // The file name is app, an underscore, item and ".nv", with separators, dots, spaces and the
    // like each turned into an underscore. Two names of ".." thus give 2 + 1 + 2 = 5 underscores,
    // and no path can climb out of the folder.
    const Case cases[] = {
        {"Kv Game 2", "Hi", "Kv_Game_2_Hi.nv"},
        {"..", "..", "_____.nv"},
        {"../../x", "/etc/passwd", "______x__etc_passwd.nv"},
        {"a\\b:c", "~/.d", "a_b_c____d.nv"},
        {"", "", "_.nv"},
    };
    // The bytes count from 1 to 20, so the last one read back shows a copy that is cut short or
    // shifted.
    for (uint32_t k = 0; k < 20; ++k) mem_w8(0x40000 + k, k + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        store_nv(c.app, c.item, 0x40000, 2);
        const fs::path p = dir.path / "saves" / c.file;
        ASSERT_TRUE(fs::exists(p));
        EXPECT_EQ(fs::file_size(p), 20u);
        const uint32_t data = get_copy_nv(c.app, c.item);
        ASSERT_NE(data, 0u);
        // The length in front of the data counts its own 8 bytes: 20 + 8 = 28.
        EXPECT_EQ(mem_r32(data - 8), 28u);
        EXPECT_EQ(mem_r8(data + 19), 20u);
    }
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"saves"});
    EXPECT_EQ(files_in(dir.path / "saves").size(), 5u);
}

TEST_F(Libraries, StoreNvOfBadDataKeepsTheOldSave) {
    mem_w32(0x40000, 0xCAFEF00D);
    store_nv("App", "Item", 0x40000, 1);
    const fs::path p = dir.path / "saves" / "App_Item.nv";
    ASSERT_EQ(fs::file_size(p), 10u);
    testing::internal::CaptureStderr();
    // 0x1FFFF0 + 20 is 0x200004, four bytes beyond the 2 MB.
    store_nv("App", "Item", 0x1FFFF0, 2);  // runs past chip memory
    // Ten times this count does not fit in 32 bits; it would wrap to 0xFFFFFFF6.
    store_nv("App", "Item", 0x40000, 0xFFFFFFFF);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("salvataggio ignorato"), std::string::npos);
    EXPECT_EQ(fs::file_size(p), 10u);
    EXPECT_EQ(files_in(dir.path / "saves"), std::vector<std::string>{"App_Item.nv"});
    // A write that fails half-way leaves the old save too.
    // (The side file carries the process id: an earlier run's is never this run's.)
    const fs::path side = host_temp_name(p.string());
    ASSERT_NE(side.filename().string().find("App_Item.nv." + std::to_string(getpid()) + ".tmp"), std::string::npos);
    // A folder in the side file's place makes opening it for writing fail, and the entry inside
    // keeps a plain remove from clearing the way.
    fs::create_directory(side);
    fs::create_directory(side / "busy");
    testing::internal::CaptureStderr();
    // This item would be 30 bytes long, so a size of 10 afterwards can only be the first save.
    store_nv("App", "Item", 0x40000, 3);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("impossibile scrivere"), std::string::npos);
    EXPECT_EQ(fs::file_size(p), 10u);
    EXPECT_EQ(mem_r32(get_copy_nv("App", "Item")), 0xCAFEF00Du);
    fs::remove_all(side);
    // A save folder that is not there: nothing written, no failure told.
    std::snprintf(hle_savedir, sizeof hle_savedir, "%s/none", dir.str().c_str());
    testing::internal::CaptureStderr();
    store_nv("App", "Item", 0x40000, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(dir.path / "none"));
}

TEST_F(Libraries, GetCopyNvRefusesWhatIsNoItem) {
    fs::create_directory(dir.path / "saves" / "A_Dir.nv");
    EXPECT_EQ(get_copy_nv("A", "Dir"), 0u);
#ifndef _WIN32
    // A pipe nobody writes: refused at once, not waited on.
    ASSERT_EQ(mkfifo((dir.path / "saves" / "A_Pipe.nv").c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_copy_nv("A", "Pipe"), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("non e' un file normale"), std::string::npos);
#endif
    EXPECT_EQ(get_copy_nv("A", "Missing"), 0u);
    // An empty item is a valid copy of no bytes.
    dir.write("saves/A_Empty.nv", "");
    const uint32_t data = get_copy_nv("A", "Empty");
    ASSERT_NE(data, 0u);
    EXPECT_EQ(mem_r32(data - 8), 8u);
    // An item larger than the whole arena cannot be copied.
    std::ofstream(dir.path / "saves" / "A_Huge.nv").put(0);
    // Resizing extends the one-byte file to 3 MB without writing the data out; it needs the file
    // to exist already.
    fs::resize_file(dir.path / "saves" / "A_Huge.nv", 3u << 20);
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_copy_nv("A", "Huge"), 0u);
    testing::internal::GetCapturedStderr();
}

TEST_F(Libraries, NvInfoIsAnEightByteBlockAndFreeNvDataFreesOnlyWholeBlocks) {
    const auto nv_info = [&] {
        EXPECT_TRUE(call(LIB_NONVOLATILE, 54));
        return cpu::regs().d[0];
    };
    const auto free_nv_data = [&](uint32_t data) {
        cpu::regs().a[0] = data;
        EXPECT_TRUE(call(LIB_NONVOLATILE, 36));
    };
    // AvailMem with no requirements in D1; the cases below measure a free by the difference
    // between two such answers.
    const auto avail = [&] {
        cpu::regs().d[1] = 0;
        EXPECT_TRUE(call(LIB_EXEC, 216));
        return cpu::regs().d[0];
    };
    mem_w32(0x40000, 0x12345678);
    store_nv("A", "Full", 0x40000, 12);
    dir.write("saves/A_Empty.nv", "");

    // GetNVInfo takes 8 bytes from the arena, nothing in front of them.
    const uint32_t info = nv_info();
    EXPECT_EQ(info, 0x1000u);
    EXPECT_EQ(mem_r32(info), 1024u);
    EXPECT_EQ(mem_r32(info + 4), 1024u);
    // The next allocation starts right after the 8 bytes, which proves that the info block has no
    // hidden length, unlike a copy.
    EXPECT_EQ(mem_alloc(8, 0), info + 8);
    mem_reset();

    struct Case {
        const char* what;
        const char* item;   // NV item copied, or null for a stray pointer
        bool info_first;    // the info block is taken before the copy
        bool free_copy;     // free the copy instead of the info block
        uint32_t returned;  // bytes that come back
    };
    // Counting from 0x1000, an empty copy takes 0x1000 to 0x1007 and its data pointer is 0x1008,
    // which is where an info block taken next begins. With the info block first the two pointers
    // are 0x1000 and 0x1010, and the copy can be freed.
    const Case cases[] = {
        {"info block alone", nullptr, false, false, 8},
        {"info block after a copy", "Full", false, false, 8},
        {"copy of 120 bytes", "Full", false, true, 128},
        {"empty copy alone", "Empty", true, true, 8},
        // The empty copy's data pointer is also the info block's address: neither is freed.
        {"info block right after an empty copy", "Empty", false, false, 0},
        {"stray pointer", nullptr, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mem_reset();
        uint32_t block = c.info_first ? nv_info() : 0;
        const uint32_t copy = c.item ? get_copy_nv("A", c.item) : 0x1F8200;
        if (!c.info_first) block = nv_info();
        ASSERT_NE(copy, 0u);
        ASSERT_NE(block, 0u);
        // Read after both blocks are taken, so the difference counts the free alone.
        const uint32_t before = avail();
        free_nv_data(c.free_copy ? copy : block);
        EXPECT_EQ(avail() - before, c.returned);
    }
}

TEST_F(Libraries, FrameWaitsOfGraphics) {
    // Two WaitTOF in a row from frame F return in F + 1 and F + 2; WaitBOVP alike.
    for (uint32_t offset : {270u, 402u}) {
        bus::clock->frame_no = 40;
        for (uint64_t want : {41u, 42u}) {
            // The call is set up by hand because a wait needs the same vector dispatched again and
            // again until it stops blocking.
            cpu::regs().a[7] = TEST_STACK;
            cpu_push32(TEST_RETURN);
            cpu::regs().pc = lib_base(LIB_GRAPHICS) - offset;
            int lines = 0;
            for (;;) {
                hle_dispatch();
                if (!hle::state->blocking) break;
                // Three blocked dispatches stand for one frame. From frame 40 the third one moves
                // the clock to 41 and the fourth returns; the second wait starts in 41 and must
                // block until 42.
                if (++lines == 3) {
                    lines = 0;
                    ++bus::clock->frame_no;
                }
            }
            EXPECT_EQ(bus::clock->frame_no, want) << offset;
            EXPECT_EQ(cpu::regs().pc, TEST_RETURN);
        }
    }
}

TEST_F(Libraries, GraphicsAnswers) {
    chipset::state->beam.v = 123;
    ASSERT_TRUE(call(LIB_GRAPHICS, 384));
    EXPECT_EQ(cpu::regs().d[0], 123u);
    ASSERT_TRUE(call(LIB_GRAPHICS, 888));
    EXPECT_EQ(cpu::regs().d[0], 15u);
    // WaitBlit waits while a blit is running.
    chipset::host.blit_speed = 100;
    chipset::state->blitter.end = now_cck() + 1000;
    cpu::regs().a[7] = TEST_STACK;
    cpu_push32(TEST_RETURN);
    cpu::regs().pc = lib_base(LIB_GRAPHICS) - 228;
    hle_dispatch();
    EXPECT_EQ(hle::state->blocking, 1);
    // While it blocks, the program counter stays on the vector and the return address stays on the
    // stack, so the next dispatch simply tries again.
    EXPECT_EQ(cpu::regs().pc, lib_base(LIB_GRAPHICS) - 228);
    chipset::state->blitter.end = 0;
    hle_dispatch();
    EXPECT_EQ(hle::state->blocking, 0);
    EXPECT_EQ(cpu::regs().pc, TEST_RETURN);
    // The 9 must survive the next two calls, which leave D0 alone.
    cpu::regs().d[0] = 9;
    ASSERT_TRUE(call(LIB_GRAPHICS, 456));
    ASSERT_TRUE(call(LIB_GRAPHICS, 462));
    EXPECT_EQ(cpu::regs().d[0], 9u);
}

TEST_F(Libraries, IntuitionAndLocaleAnswerZeroWithTheirOwnLines) {
    verbose = 1;
    bus::clock->frame_no = 2;
    testing::internal::CaptureStderr();
    // A nonzero D0 beforehand shows that the 0 is really written by the call.
    cpu::regs().d[0] = 0x11;
    ASSERT_TRUE(call(LIB_INTUITION, 198));
    EXPECT_EQ(cpu::regs().d[0], 0u);
    cpu::regs().d[0] = 0x22;
    cpu::regs().a[0] = 0x33;
    cpu::regs().a[1] = 0x44;
    ASSERT_TRUE(call(LIB_LOCALE, 156));
    EXPECT_EQ(cpu::regs().d[0], 0u);
    cpu::regs().d[0] = 0x55;
    ASSERT_TRUE(call(LIB_NONVOLATILE, 60));
    EXPECT_EQ(cpu::regs().d[0], 0u);
    // The whole text is compared, so the nonvolatile call at -60 must print nothing. The registers
    // appear in hexadecimal, and only in the locale line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[    2] intuition -198\n[    2] locale -156 d0=22 a0=33 a1=44\n");
    EXPECT_EQ(hle::state->unknown_logged[LIB_INTUITION][198], 0u);
}

// ---- the 68k program ----

class NvProgram : public BootedProgram {};

TEST_F(NvProgram, StoresAndReadsBackAnItem) {
    fs::create_directory(dir.path / "saves");
    std::snprintf(hle_savedir, sizeof hle_savedir, "%s/saves", dir.str().c_str());
    unsetenv("LANG_SEL");
    debug_options_load_environment();
    hle_language = 1;
    start("lowlevel_nv");
    finish();
    // Put back before the first ASSERT, which would leave the test early and carry these settings
    // into the next one.
    hle_language = 0;
    hle_savedir[0] = 0;
    expect_clean_exit();
    // The four characters "/../" in the item's name become four underscores.
    const fs::path nv = dir.path / "saves" / "Kv_Game_2_best____times.nv";
    ASSERT_TRUE(fs::exists(nv)) << log;
    EXPECT_EQ(fs::file_size(nv), 120u);
    EXPECT_EQ(result(0), 0u);
    EXPECT_NE(result(1), 0u);
    // The copy's block is 120 + 8 bytes, and result 4 shows the same 128 coming back when it is
    // freed.
    EXPECT_EQ(result(2), 128u);
    EXPECT_EQ(result(3), 1u);
    EXPECT_EQ(result(4), 128u);
    EXPECT_EQ(result(5), 0u);
    EXPECT_EQ(result(6), 1024u);
    EXPECT_EQ(result(7), 1024u);
    EXPECT_EQ(result(8), 8u);
    // Measured from the same starting point as result 8, so the stray pointer freed in between
    // added nothing. Result 9 is the end marker, checked by expect_clean_exit.
    EXPECT_EQ(result(10), 8u);
    // Language 1, set above, comes out of the table as 6.
    EXPECT_EQ(result(11), 6u);
    EXPECT_EQ(result(12), 0x10000000u);
    EXPECT_EQ(result(13), 0xFFu);
    EXPECT_EQ(result(14), 1u);
    EXPECT_EQ(result(15), 0u);
    EXPECT_EQ(result(16), 0u);
}

}  // namespace
