// kvheadless as a process: arguments, the data and saves folders, the
// program's end, frame counts and a diagnostic variable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files.h"
#include "process.h"

namespace fs = std::filesystem;
using kv_test::quote;
using Outcome = kv_test::ProcessResult;

namespace {

// The arguments are pasted in as they stand, so the caller quotes each path. An empty string gives
// no argument at all, while quote("") gives one empty argument.
Outcome run(const std::string& args) { return kv_test::run_command(quote(KVHEADLESS) + " " + args); }

class MachineHeadless : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The child process inherits this environment, so a variable left set in the developer's
        // shell would change the output being compared.
        for (const char* v : {"DBGPC", "VERBOSE", "TRACEF", "WATCHLO", "KV_STDERR"}) unsetenv(v);
        // A folder named after the test keeps one test's program and saves out of another's run.
        dir = fs::path(HEADLESS_WORK) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        kv_test::fresh_folder(dir);
    }
    void TearDown() override { unsetenv("DBGPC"); }
    void install(const char* hunk) { fs::copy_file(hunk, dir / "KVCD"); }
};

TEST_F(MachineHeadless, BadArgumentsAreRefused) {
    const std::string long_path(1100, 'x');
    // In order: no arguments, too many, a count that is not a number, a negative one, one with
    // trailing characters, an empty folder name and an overlong one. Status 2 sets these apart
    // from a missing program, which gives 1.
    for (const std::string& args : {std::string(""), std::string("a b c"), std::string("d x"),
                                   std::string("d -3"), std::string("d 12x"), quote(""),
                                   quote(long_path)}) {
        SCOPED_TRACE(args);
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(r.output.empty());
    }
}

TEST_F(MachineHeadless, ProgramEndEndsTheRun) {
    install(EXIT_HUNK);
    // The cast gives both list elements the same type, without which the list's type cannot be
    // deduced. The second pass also finds the saves folder made by the first.
    for (const char* verbose : {static_cast<const char*>(nullptr), "1"}) {
        SCOPED_TRACE(verbose ? verbose : "VERBOSE unset");
        if (verbose)
            setenv("VERBOSE", verbose, 1);
        else
            unsetenv("VERBOSE");
        // A frame cap keeps a run that never ends from hanging the test.
        const Outcome r = run(quote(dir.string()) + " 500");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.output.find("[hle] KVCD caricato, entry "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("[hle] il programma e' uscito, d0=5\n"), std::string::npos) << r.output;
        // The loader's per-hunk lines need VERBOSE.
        EXPECT_EQ(r.output.find("[hle] LoadSeg ") != std::string::npos, verbose != nullptr) << r.output;
        EXPECT_TRUE(fs::is_directory(dir / "saves"));
    }
    unsetenv("VERBOSE");
}

TEST_F(MachineHeadless, RunsTheGivenFrames) {
    install(SPIN_HUNK);
    fs::create_directories(dir / "saves");  // an existing saves folder is fine
    setenv("DBGPC", "0", 1);
    // The trailing slash checks that the folder is accepted in that form too. Frames count from 0,
    // so 41 is the smallest count that still reaches the debug line of frame 40.
    const Outcome r = run(quote(dir.string() + "/") + " 41");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("uscito"), std::string::npos) << r.output;
    for (int f : {0, 20, 40}) {
        EXPECT_NE(r.output.find("[pc] f" + std::to_string(f) + " pc="), std::string::npos) << r.output;
    }
    EXPECT_EQ(r.output.find("[pc] f41 "), std::string::npos);

    const Outcome none = run(quote(dir.string()) + " 0");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.output.find("[pc] "), std::string::npos) << none.output;
}

TEST_F(MachineHeadless, MissingProgramIsReported) {
    // Both trailing slashes must be gone from the reported path, as the expected message has the
    // bare folder name followed directly by the line end.
    const Outcome r = run(quote(dir.string() + "//") + " 5");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("KVCD non trovato in " + dir.string() + "\n"), std::string::npos) << r.output;
}

}  // namespace
