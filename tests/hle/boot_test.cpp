// The boot and the dispatcher: the machine state hle_init leaves, the trap
// addresses, library opening, unemulated calls, and 68k programs booted as
// KVCD from a data folder.
#include "booted_program.h"
#include "hle_test_util.h"
#include "process.h"

using namespace hle_test;

namespace {

// Checks the boot and the trap dispatcher at three levels. The Boot tests run hle_init on a
// temporary folder and inspect memory, registers and the captured log. The Dispatch tests skip the
// boot, place a program counter in the trap range and call hle_dispatch directly. The Booted tests
// start small 68k programs as KVCD, run frames until they end and read the result slots the
// programs filled in. The headless tests start the runner as a separate process and judge its exit
// status and output. Tests that need a 68k program skip themselves when HLE_HAVE_PROGRAMS is not
// defined.
std::string program_path(const char* name) { return std::string(HLE_PROG_DIR) + "/hle_prog_" + name + ".hunk"; }

// The range is 0xF00000 to 0xF33FFF inclusive, compared on the low 24 bits. 0xFFF10DD8 therefore
// counts as 0xF10DD8 and is a trap, while 0xF34000 is the first address past the end.
TEST(HlePc, TrapRangeIgnoresTheTopByte) {
    struct Case { uint32_t pc; int trap; };
    const Case cases[] = {{0xF00000, 1}, {0xF33FFF, 1}, {0x01F00000, 1}, {0xFFF10DD8, 1},
                          {0xEFFFFF, 0}, {0xF34000, 0}, {0x000000, 0}, {0xF7FFFF, 0}};
    for (const Case& c : cases) EXPECT_EQ(hle_is_hle_pc(c.pc), c.trap) << std::hex << c.pc;
}

class Boot : public ::testing::Test {
protected:
    TempDir dir;
    std::string log;
    void SetUp() override {
        fresh_machine(dir.str());
        // An empty save folder lets hle_init fill it with the data folder. The path is global, so
        // without this a value set by one test would carry over to the next.
        hle_savedir[0] = 0;
    }
    // hle_init on the folder, with its log captured.
    void init() {
        testing::internal::CaptureStderr();
        hle_init(dir.str().c_str());
        log = testing::internal::GetCapturedStderr();
    }
    // GTEST_SKIP only returns from this helper, not from the test that called it, so a caller has
    // to look at IsSkipped() before going on.
    void with_kvcd(const char* program) {
#ifndef HLE_HAVE_PROGRAMS
        GTEST_SKIP() << "68k cross compiler not available";
#endif
        fs::copy_file(program_path(program), dir.path / "KVCD", fs::copy_options::overwrite_existing);
    }
};

// The log is compared whole, so a missing KVCD must produce this one line and nothing else before
// the machine is marked as ended.
TEST_F(Boot, MissingKvcdIsReportedAndEnds) {
    init();
    EXPECT_EQ(log, "KVCD non trovato in " + dir.str() + "\n");
    EXPECT_EQ(hle::state->exited, 1);
    EXPECT_EQ(hle::state->exit_status, 1);
}

TEST_F(Boot, KvcdThatIsNotAnExecutableIsRefused) {
    // The lower-case name is still found, so the failure comes from the file's content and not
    // from the lookup.
    dir.write("kvcd", "not a hunk file");
    init();
    EXPECT_NE(log.find("[hle] KVCD non caricabile"), std::string::npos) << log;
    EXPECT_EQ(hle::state->exit_status, 1);
}

TEST_F(Boot, MachineStateAfterInit) {
    with_kvcd("exit5");
    if (IsSkipped()) return;
    fs::rename(dir.path / "KVCD", dir.path / "kvCd");  // found whatever its case
    init();
    EXPECT_EQ(hle::state->exited, 0);
    EXPECT_STREQ(hle_datadir, dir.str().c_str());
    EXPECT_STREQ(hle_savedir, dir.str().c_str());
    EXPECT_EQ(mem_r32(4), 0xF11000u);
    // Every library base carries 40 at +20 and 0 at +22. The word just below the base, where the
    // jump vectors begin, is 0x60FE, the 68k branch-to-itself.
    for (int i = 0; i < HLE_LIB_COUNT; ++i) {
        EXPECT_EQ(mem_r16(lib_base(i) + 20), 40u) << i;
        EXPECT_EQ(mem_r16(lib_base(i) + 22), 0u) << i;
        EXPECT_EQ(mem_r16(lib_base(i) - 2), 0x60FEu) << i;
    }
    EXPECT_EQ(mem_r16(0xF11128), 3u);
    EXPECT_EQ(mem_r8(0xF11212), 50u);
    EXPECT_EQ(mem_r8(0xF11213), 50u);
    EXPECT_EQ(mem_r16(0xF150CE), 4u);
    EXPECT_EQ(mem_r8(0xF150EC), 0x0Fu);
    // The branch-to-itself opcode reaches the first and the last word of the trap range. The word
    // at 0xF34000 stays 0, which shows the fill stops exactly at the end.
    EXPECT_EQ(mem_r16(0xF00000), 0x60FEu);
    EXPECT_EQ(mem_r16(0xF33FFE), 0x60FEu);
    EXPECT_EQ(mem_r16(0xF34000), 0u);
    // Vectors.
    EXPECT_EQ(mem_r32(0x08), 0xF01050u);
    EXPECT_EQ(mem_r32(0x60), 0xF01050u);
    // The seven autovectors get traps 8 bytes apart: level 1 at 0x64 points to 0xF01008 and level
    // 7 at 0x7C to 0xF01038. The vectors checked around them share the crash trap 0xF01050.
    for (uint32_t k = 0; k < 7; ++k) EXPECT_EQ(mem_r32(0x64 + 4 * k), 0xF01008u + 8 * k);
    EXPECT_EQ(mem_r32(0x80), 0xF01050u);
    EXPECT_EQ(mem_r32(0xFC), 0xF01050u);
    // The process record comes first from the arena, KVCD after it.
    const uint32_t task = mem_r32(0xF11114);
    EXPECT_EQ(task, 0x1000u);
    EXPECT_EQ(mem_r8(task + 8), 13u);
    EXPECT_EQ(mem_r32(task + 172), 1u);
    // The record at 0x1000 takes 0x200 bytes, so KVCD's block begins at 0x1200 and its entry lies
    // 8 bytes into it.
    EXPECT_EQ(cpu::regs().pc, 0x1208u);
    EXPECT_EQ(log, "[hle] KVCD caricato, entry 001208\n");
    // Registers and stacks.
    EXPECT_EQ(cpu::regs().a[7], 0x1F7FFCu);
    // The long on top of the stack is the program's return address. A final RTS from KVCD lands on
    // 0xF01048, the trap that ends the program.
    EXPECT_EQ(mem_r32(0x1F7FFC), 0xF01048u);
    // With sr at 0 the processor is in user mode, so a7 is the user stack and the supervisor stack
    // is a separate one near the top of chip memory.
    EXPECT_EQ(cpu::regs().ssp, 0x1FFFF0u);
    // The program starts with an empty command line: a0 points to a lone newline and d0 gives its
    // length, 1.
    EXPECT_EQ(cpu::regs().a[0], 0x1F8100u);
    EXPECT_EQ(mem_r8(0x1F8100), 0x0Au);
    EXPECT_EQ(cpu::regs().d[0], 1u);
    EXPECT_EQ(cpu::regs().sr, 0u);
    EXPECT_EQ(cpu::regs().vbr, 0u);
}

// No KVCD is supplied, so this boot ends early. The save folder still has to survive it, and the
// test runs without the cross compiler.
TEST_F(Boot, SaveFolderIsKeptWhenAlreadySet) {
    std::snprintf(hle_savedir, sizeof hle_savedir, "/some/saves");
    init();
    EXPECT_STREQ(hle_savedir, "/some/saves");
}

class Dispatch : public ::testing::Test {
protected:
    TempDir dir;
    // hle_init is not called here. The trap area is zeroed, so whatever the dispatcher answers
    // cannot depend on opcodes or tables that a boot would have written.
    void SetUp() override {
        fresh_machine(dir.str());
        std::memset(bus::hle_ram(), 0, HLE_SIZE);
    }
};

// A vector belongs to the next library base above it: 0xF11000 - 552 is 0xF10DD8 for exec, and
// 0xF13000 - 4096 is 0xF12000 for dos. The dispatcher must also pop the return address, as an RTS
// would.
TEST_F(Dispatch, JumpVectorsSelectLibraryAndOffset) {
    write_text(0x30000, "DOS.Library");
    cpu::regs().a[1] = 0x30000;
    cpu::regs().d[0] = 37;
    cpu::regs().a[7] = TEST_STACK;
    cpu_push32(TEST_RETURN);
    cpu::regs().pc = 0xF10DD8;  // exec -552
    hle_dispatch();
    EXPECT_EQ(cpu::regs().d[0], 0xF13000u);
    EXPECT_EQ(cpu::regs().pc, TEST_RETURN);
    // dos offset 4096: past the logged range, answered 0 without a line.
    testing::internal::CaptureStderr();
    cpu::regs().d[0] = 5;
    // The first call consumed its return address, so the second needs one of its own.
    cpu_push32(TEST_RETURN);
    cpu::regs().pc = 0xF12000;
    hle_dispatch();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cpu::regs().d[0], 0u);
    EXPECT_EQ(cpu::regs().pc, TEST_RETURN);
}

TEST_F(Dispatch, UnknownTrapAddressesEndTheProgram) {
    // 0xF11900 would be 5,888 bytes below the dos base, further than the 4,096 still answered for
    // 0xF12000. 0xF33000 is the utility base itself, which is no vector.
    for (uint32_t pc : {0xF11900u, 0xF00010u, 0xF01100u, 0xF33000u}) {
        // Each pass ends the program, and an ended program dispatches nothing, so the flag is
        // cleared before the next address.
        hle::state->exited = 0;
        testing::internal::CaptureStderr();
        cpu::regs().pc = pc;
        hle_dispatch();
        char want[64];
        std::snprintf(want, sizeof want, "[hle] PC sconosciuto %06x\n", pc);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
        EXPECT_EQ(hle::state->exit_status, 1);
        EXPECT_EQ(hle::state->blocking, 1);
    }
}

TEST_F(Dispatch, ProgramExitAndCrashTraps) {
    testing::internal::CaptureStderr();
    // d0 is printed as a signed number but does not become the exit status: returning -2 still
    // leaves exit_status at 0.
    cpu::regs().d[0] = uint32_t(-2);
    cpu::regs().pc = 0xF01048;
    hle_dispatch();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[hle] il programma e' uscito, d0=-2\n");
    EXPECT_EQ(hle::state->exit_status, 0);
    // Once ended, nothing more is dispatched.
    testing::internal::CaptureStderr();
    hle_dispatch();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The frame's program counter is shown as the processor stacked it, all 32 bits.
    struct Crash { uint32_t pc; const char* line; };
    const Crash crashes[] = {
        {0x00012346, "[hle] eccezione/crash: frame sr=2704 pc=012346 fmt=0010\n"},
        {0x01012346, "[hle] eccezione/crash: frame sr=2704 pc=1012346 fmt=0010\n"},
    };
    // The frame is built by hand as the processor lays it out: sr at +0, the 32-bit program
    // counter at +2 and the format word at +6. The counter is padded to at least six digits, so
    // 0x00012346 prints as 012346 and 0x01012346 as seven digits.
    for (const Crash& c : crashes) {
        hle::state->exited = 0;
        cpu::regs().a[7] = 0x1FFF00;
        mem_w16(0x1FFF00, 0x2704);
        mem_w32(0x1FFF02, c.pc);
        mem_w16(0x1FFF06, 0x0010);
        cpu::regs().pc = 0xF01050;
        testing::internal::CaptureStderr();
        hle_dispatch();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(hle::state->exit_status, 1);
    }
}

TEST_F(Dispatch, OpenLibraryMatchesEveryTableNameInAnyCase) {
    struct Case { const char* name; uint32_t base; };
    // The last four names have no entry. "dos.librar" and "dos.library2" show that the whole name
    // must match, not just a prefix in either direction.
    const Case cases[] = {
        {"EXEC.LIBRARY", 0xF11000}, {"dos.library", 0xF13000}, {"Graphics.Library", 0xF15000},
        {"cd.device", 0xF21000}, {"GENERIC", 0xF23000}, {"Utility.Library", 0xF33000},
        {"mathffp.library", 0}, {"dos.librar", 0}, {"dos.library2", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        // OpenLibrary (552), OldOpenLibrary (408) and OpenResource (498) must give the same
        // answers for a name.
        for (uint32_t offset : {552u, 408u, 498u}) {
            write_text(0x30000, c.name);
            cpu::regs().a[1] = 0x30000;
            // A nonzero d0 beforehand makes sure that the 0 expected for an unknown name was
            // really written by the call.
            cpu::regs().d[0] = 0xFFFF;
            ASSERT_TRUE(call(LIB_EXEC, offset));
            EXPECT_EQ(cpu::regs().d[0], c.base) << c.name << " " << offset;
        }
    }
}

TEST_F(Dispatch, OpenLibraryVerboseLines) {
    verbose = 1;
    bus::clock->frame_no = 3;
    write_text(0x30000, "Lowlevel.library");
    cpu::regs().a[1] = 0x30000;
    cpu::regs().d[0] = 40;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(call(LIB_EXEC, 552));
    // a1 still points to the name from the first call. OpenResource takes no version, so its line
    // shows none.
    ASSERT_TRUE(call(LIB_EXEC, 498));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[    3] OpenLibrary('Lowlevel.library',40) = f1b000\n[    3] OpenResource('Lowlevel.library') = f1b000\n");
}

TEST_F(Dispatch, LongNamesAreCutAt255Bytes) {
    // The name is 300 bytes long and matches no library, so the call answers 0 and the log line
    // shows how much of the name was read.
    std::string name(300, 'x');
    write_text(0x30000, name.c_str());
    verbose = 1;
    cpu::regs().a[1] = 0x30000;
    cpu::regs().d[0] = 0;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(call(LIB_EXEC, 552));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[    0] OpenLibrary('" + name.substr(0, 255) + "',0) = 000000\n");
}

// The first call of a function logs its registers and later ones only raise its counter. Offsets
// 600 and 4096 are answered 0 without a line, while 511 is still logged. The later lines show d0=0
// because the call before them had cleared it.
TEST_F(Dispatch, UnemulatedCallsAreLoggedOncePerFunction) {
    testing::internal::CaptureStderr();
    cpu::regs().d[0] = 0xA; cpu::regs().d[1] = 0xB; cpu::regs().a[0] = 0xC; cpu::regs().a[1] = 0xD;
    ASSERT_TRUE(call(LIB_EXEC, 264));
    EXPECT_EQ(cpu::regs().d[0], 0u);
    cpu::regs().d[0] = 0xA;
    ASSERT_TRUE(call(LIB_EXEC, 264));
    EXPECT_EQ(cpu::regs().d[0], 0u);
    cpu::regs().d[0] = 0xA;
    ASSERT_TRUE(call(LIB_EXEC, 600));
    EXPECT_EQ(cpu::regs().d[0], 0u);
    ASSERT_TRUE(call(LIB_CIAA, 6));
    ASSERT_TRUE(call(LIB_UTILITY, 511));
    ASSERT_TRUE(call(LIB_UTILITY, 4096));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[hle] exec.library -264 non implementata (d0=a d1=b a0=c a1=d)\n"
              "[hle] ciaa.resource -6 non implementata (d0=0 d1=b a0=c a1=d)\n"
              "[hle] utility.library -511 non implementata (d0=0 d1=b a0=c a1=d)\n");
    EXPECT_EQ(hle::state->unknown_logged[LIB_EXEC][264], 2u);
}

// ---- programs booted as KVCD ----

class Booted : public kv_test::BootedProgram {
protected:
    // The booted programs leave their findings in numbered result slots, and this reads slot k.
    uint32_t r(int k) const { return kv_test::program_result(k); }

    // A skip raised in SetUp also keeps the test body from running, so the Booted tests need no
    // IsSkipped() check of their own.
    void SetUp() override {
#ifndef HLE_HAVE_PROGRAMS
        GTEST_SKIP() << "68k cross compiler not available";
#endif
        kv_test::BootedProgram::SetUp();
        // Counts left by an earlier test in the same process would silence the lines that these
        // programs are expected to log once.
        std::memset(hle::state->unknown_logged, 0, sizeof hle::state->unknown_logged);
    }
    void start(const char* program) { start_hunk(program_path(program)); }
    // Runs frames until the program ends; returns the frames run.
    int finish(int max_frames = 50) { return run_until_exit(max_frames); }
    // A clean end always has status 0. The program's own result d0 appears only in the log line,
    // so that is where it is checked.
    void expect_clean_exit(int d0) {
        EXPECT_EQ(hle::state->exited, 1) << log;
        EXPECT_EQ(hle::state->exit_status, 0);
        EXPECT_NE(log.find("[hle] il programma e' uscito, d0=" + std::to_string(d0) + "\n"), std::string::npos) << log;
    }
};

TEST_F(Booted, SeesTheBootState) {
    start("boot_state");
    finish();
    expect_clean_exit(0);
    // 0x600D is the mark these programs leave in a slot of their own. It is asserted first, so the
    // other slots are not judged when the program never stored it.
    ASSERT_EQ(r(13), 0x600Du);
    EXPECT_EQ(r(0), 0x1F8100u);
    EXPECT_EQ(r(1), 1u);
    EXPECT_EQ(r(2), 0x0Au);
    EXPECT_EQ(r(3), 0xF11000u);
    EXPECT_EQ(r(4), 40u);
    EXPECT_EQ(r(5), 0x1000u);
    EXPECT_EQ(r(6), 13u);
    EXPECT_EQ(r(7), 1u);
    EXPECT_EQ(r(8), 3u);
    EXPECT_EQ(r(9), 50u);
    EXPECT_EQ(r(10), 50u);
    EXPECT_EQ(r(11), 4u);
    EXPECT_EQ(r(12), 0x0Fu);
}

TEST_F(Booted, OpensLibrariesAndReportsUnemulatedCallsOnce) {
    start("libs");
    finish();
    expect_clean_exit(0);
    ASSERT_EQ(r(28), 0x600Du);
    // The bases lie 0x2000 apart in table order, from exec at 0xF11000 for i = 0 to utility at
    // 0xF33000 for i = 17.
    for (int i = 0; i < 18; ++i) EXPECT_EQ(r(i), 0xF11000u + 0x2000u * uint32_t(i)) << libnames[size_t(i)];
    EXPECT_EQ(r(18), 0u);
    EXPECT_EQ(r(19), 0u);
    EXPECT_EQ(r(20), 0xF13000u);
    EXPECT_EQ(r(21), 0xF2D000u);
    EXPECT_EQ(r(22), 0u);
    for (int k = 23; k <= 27; ++k) EXPECT_EQ(r(k), 0u) << k;
    const char* lines[] = {
        "[hle] exec.library -264 non implementata (d0=11 d1=22 a0=33 a1=44)\n",
        "[hle] ciaa.resource -6 non implementata (d0=9 d1=8 a0=7 a1=6)\n",
        "[hle] dos.library -102 non implementata (d0=1 d1=2 a0=3 a1=4)\n",
    };
    for (const char* line : lines) {
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << line << log;
        // Searching again from just after the first hit proves that the line is not repeated.
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line;
    }
    // The program calls -264 again with other registers, and that second call must leave no trace
    // in the log.
    EXPECT_EQ(log.find("-264 non implementata (d0=55"), std::string::npos);
    EXPECT_EQ(log.find("-600"), std::string::npos);
}

TEST_F(Booted, ManagesMemory) {
    start("memory");
    finish();
    expect_clean_exit(0);
    ASSERT_EQ(r(15), 0x600Du);
    const uint32_t total = r(0);
    // r(1) is where free memory starts, so r(1) - 0x1200 is the size of KVCD. The arena ends at
    // 0x1F0000, and what remains after the record and KVCD must equal the total reported.
    EXPECT_EQ(total + 0x200 + 0x1000, 0x1F0000u - (r(1) - 0x1200));  // the task and KVCD come first
    EXPECT_EQ(r(2), r(1) + 16);
    EXPECT_EQ(r(3), 0u);
    EXPECT_EQ(r(4), total - 24);
    EXPECT_EQ(r(5), total - 24);
    EXPECT_EQ(r(6), total);
    EXPECT_EQ(r(7), r(1) + 8);
    // AllocVec of 100 bytes stores 108, its size with the 8-byte header. The block itself is
    // rounded up to 112, which is what the free total loses.
    EXPECT_EQ(r(8), 108u);
    EXPECT_EQ(r(9), total - 112);
    EXPECT_EQ(r(10), total);
    EXPECT_EQ(r(11), 0u);
    EXPECT_NE(log.find("[hle] AllocMem(2027528) fallita\n"), std::string::npos) << log;
    EXPECT_EQ(r(12), 0x01020304u);
    EXPECT_EQ(r(13), 0x090A0B0Cu);
    EXPECT_EQ(r(14), 0x01020304u);
}

TEST_F(Booted, PassesMessagesAndWaitsOnAPort) {
    start("messages");
    int frames = 0;
    // Slot 9 tells that the program is about to wait. The limit of 50 frames keeps a program that
    // never gets there from hanging the test, and the assertion below then fails.
    while (r(9) != 1 && frames < 50) { run_frames(1); ++frames; }
    ASSERT_EQ(r(9), 1u);
    run_frames(3);
    // A blocked WaitPort leaves the program counter on its own vector, so the call is simply tried
    // again. Slot 12 is still 0 because the program has not passed the wait.
    EXPECT_EQ(cpu::regs().pc, 0xF11000u - 384);  // still waiting
    EXPECT_EQ(hle::state->blocking, 1);
    EXPECT_EQ(r(12), 0u);
    EXPECT_EQ(r(0), 1u);
    EXPECT_EQ(r(1), 1u);
    EXPECT_EQ(r(2), 0u);
    EXPECT_EQ(r(3), 1u);
    EXPECT_EQ(r(4), 7u);
    EXPECT_EQ(r(5), 1u);
    EXPECT_EQ(r(6), 256u);
    EXPECT_EQ(r(7), 0u);
    const uint32_t port = r(8), msg = 0x1E0000;
    ASSERT_TRUE(mq_put(port, msg));  // as an I/O completion would
    finish();
    expect_clean_exit(0);
    ASSERT_EQ(r(12), 0x600Du);
    EXPECT_EQ(r(10), msg);
    EXPECT_EQ(r(11), msg);
}

TEST_F(Booted, ReadsFilesOfTheDataFolder) {
    dir.write("Data/Intro.ANIM", "ANIMDATA0123456789");
    start("files");
    finish();
    expect_clean_exit(0);
    ASSERT_EQ(r(16), 0x600Du);
    EXPECT_EQ(r(0), 1u);
    EXPECT_EQ(r(1), 4u);
    // The first four bytes of the file, "ANIM", as a big-endian long. Slot 6 holds "6789", its
    // last four.
    EXPECT_EQ(r(2), 0x414E494Du);
    EXPECT_EQ(r(3), 4u);
    EXPECT_EQ(r(4), 0u);
    EXPECT_EQ(r(5), 4u);
    EXPECT_EQ(r(6), 0x36373839u);
    EXPECT_EQ(r(7), 0u);
    EXPECT_EQ(r(8), 2u);
    EXPECT_EQ(r(9), 1u);
    EXPECT_EQ(r(10), 0xFFFFFFFFu);
    EXPECT_EQ(r(11), 0u);
    EXPECT_EQ(r(12), 1u);
    EXPECT_EQ(r(13), 205u);
    EXPECT_EQ(r(14), 0u);
    EXPECT_EQ(hle::state->hle_loading, 1);
    EXPECT_EQ(r(15), 33u);
}

TEST_F(Booted, LoadsASecondModuleAndCallsIt) {
    fs::create_directories(dir.path / "Modules");
    fs::copy_file(program_path("module"), dir.path / "Modules" / "Extra.bin");
    verbose = 1;
    start("loadseg");
    finish();
    expect_clean_exit(0);
    ASSERT_EQ(r(4), 0x600Du) << log;
    EXPECT_NE(r(0), 0u);
    EXPECT_EQ(r(1), 301u);
    EXPECT_EQ(r(2), 202u);
    EXPECT_EQ(r(3), 0u);
    char line[64];
    // LoadSeg hands the program a BCPL pointer, the address divided by 4, while the log shows the
    // byte address. The slot is multiplied by 4 to compare them.
    std::snprintf(line, sizeof line, "LoadSeg('CD0:modules/extra.BIN') = %06x\n", r(0) * 4);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find("/Modules/Extra.bin hunk 0 @"), std::string::npos) << log;
}

TEST_F(Booted, DelayWaitsWholeFrames) {
    start("delay");
    const uint64_t f0 = bus::clock->frame_no;
    // 0 stands for a step never seen. It cannot be confused with a real entry, because the first
    // sample is taken after one complete frame.
    std::vector<uint64_t> reached(5, 0);
    for (int n = 0; n < 40 && !hle::state->exited; ++n) {
        run_frames(1);
        const uint32_t step = r(0);
        if (step < 5 && reached[step] == 0)
            reached[step] = bus::clock->frame_no - f0;  // frames completed so far
    }
    finish(0);
    expect_clean_exit(7);
    // Delay(5) is issued in frame 0 and returns in frame 5; Delay(0) waits
    // one frame; Delay(-3) returns at once, so step 3 is never seen at a
    // frame's end.
    EXPECT_EQ(reached[1], 1u);
    // Counts are of completed frames: a Delay that returns in frame 5 is first seen when six are
    // done. Delay(0) then returns in frame 6 and is seen at seven, already as step 4.
    EXPECT_EQ(reached[2], 6u);
    EXPECT_EQ(reached[3], 0u);
    EXPECT_EQ(reached[4], 7u);
}

TEST_F(Booted, ProgramExitCarriesD0) {
    start("exit5");
    finish();
    expect_clean_exit(5);
}

TEST_F(Booted, CrashIsReported) {
    start("crash");
    finish();
    EXPECT_EQ(hle::state->exited, 1);
    EXPECT_EQ(hle::state->exit_status, 1);
    // Only the start of the line and its format word are checked, since sr and the program counter
    // depend on the program. 0010 is the vector offset of an illegal instruction.
    EXPECT_NE(log.find("[hle] eccezione/crash: frame sr="), std::string::npos) << log;
    EXPECT_NE(log.find(" fmt=0010\n"), std::string::npos) << log;
}

// ---- the headless runner ----

#ifdef KVHEADLESS
kv_test::ProcessResult run_headless(const std::string& folder, const char* frames) {
    kv_test::ProcessResult res =
        kv_test::run_command("KV_STDERR=1 " + kv_test::quote(KVHEADLESS) + " " + kv_test::quote(folder) + " " + frames);
    // The runner may write its messages to log.txt in the folder, so that text is added to the
    // captured output and the tests can search both at once.
    if (fs::exists(fs::path(folder) / "log.txt")) res.output += kv_test::read_text(fs::path(folder) / "log.txt");
    return res;
}

TEST(Headless, FolderWithoutKvcd) {
    TempDir dir;
    const kv_test::ProcessResult res = run_headless(dir.str(), "5");
    EXPECT_EQ(res.status, 1);
    EXPECT_NE(res.output.find("KVCD non trovato in " + dir.str() + "\n"), std::string::npos) << res.output;
}

TEST(Headless, ProgramExitStatusAndLine) {
#ifndef HLE_HAVE_PROGRAMS
    GTEST_SKIP() << "68k cross compiler not available";
#endif
    TempDir dir;
    fs::copy_file(program_path("exit5"), dir.path / "KVCD");
    const kv_test::ProcessResult res = run_headless(dir.str(), "100");
    // The process reports 0 although the program returned 5, which appears only in the log line.
    EXPECT_EQ(res.status, 0);
    EXPECT_NE(res.output.find("[hle] KVCD caricato, entry 001208\n"), std::string::npos) << res.output;
    EXPECT_NE(res.output.find("[hle] il programma e' uscito, d0=5\n"), std::string::npos) << res.output;
}
#endif

}  // namespace
