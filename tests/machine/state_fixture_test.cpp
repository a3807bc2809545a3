// A state file saved by an earlier build of the machine (committed, gzip'd)
// loads into this build and runs on frame by frame exactly as the machine
// that saved it ran: frame buffer, sound, CPU registers, custom registers and
// chip memory, per frame.  It catches a change of the file's layout and any
// change of emulated behaviour.
//
// A file saved before the CPU's cycle counts last changed
// (busy_150_earlier_timing.kvs.gz) still loads: saved again right after the
// load it gives the same machine, and the machine runs on from it.
//
// The fixture is remade from a chosen build's state tool with
//   KV_REMAKE_STATE_FIXTURE=<that build>/tests/state/state_tool <this build>/tests/machine/machine_state_fixture_test
// which writes busy_150.kvs.gz and busy_150_digests.txt into the fixture
// folder of the source tree.
//
// The other direction: busy_150_written.kvs.gz is the file this build saves
// at the same point, and this build must save exactly those bytes again
// (so builds that read the committed file read what this one saves) and run
// on from it as recorded.  Its data folder is given relative to the working
// folder, so the open file's saved path is the same in every run.  Only a
// deliberate change of the format remakes it, with
//   KV_REMAKE_WRITTEN_FIXTURE=1 <this build>/tests/machine/machine_state_fixture_test
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"

namespace fs = std::filesystem;
using kv_test::quote;

namespace {

constexpr int FRAMES_BEFORE = 150;
constexpr int FRAMES_AFTER = 60;
const fs::path fixture_dir = FIXTURE_DIR;
const fs::path fixture_state = fixture_dir / "busy_150.kvs.gz";
const fs::path fixture_digests = fixture_dir / "busy_150_digests.txt";
const fs::path written_state = fixture_dir / "busy_150_written.kvs.gz";
const fs::path written_digests = fixture_dir / "busy_150_written_digests.txt";

// Where an offset of a version-2 state file lies, for a failure's message.
std::string part_of_state_file(size_t at) {
    constexpr size_t chip = 96, counters = chip + 2097152, chipset = counters + 20, os = chipset + 2212,
                     files = os + 539012;
    if (at < 8) return "the header";
    if (at < chip) return "the CPU registers";
    if (at < counters) return "chip memory at " + std::to_string(at - chip);
    if (at < chipset) return "the frame counters";
    if (at < os) return "the chipset section at " + std::to_string(at - chipset);
    if (at < files) return "the OS tables at " + std::to_string(at - os);
    return "the open files' records at " + std::to_string(at - files);
}

bool gzip_file(const fs::path& from, const fs::path& to) {
    const std::vector<uint8_t> bytes = kv_test::read_bytes(from);
    gzFile out = gzopen(to.string().c_str(), "wb9");
    if (!out) return false;
    const bool ok = !bytes.empty() && gzwrite(out, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
    return gzclose(out) == Z_OK && ok;
}

bool gunzip_file(const fs::path& from, const fs::path& to) {
    gzFile in = gzopen(from.string().c_str(), "rb");
    if (!in) return false;
    std::ofstream out(to, std::ios::binary);
    char buf[65536];
    int n;
    while ((n = gzread(in, buf, sizeof buf)) > 0) out.write(buf, n);
    return gzclose(in) == Z_OK && n == 0 && bool(out);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t a = 0;
    while (a < text.size()) {
        const size_t e = text.find('\n', a);
        lines.push_back(text.substr(a, e - a));
        if (e == std::string::npos) break;
        a = e + 1;
    }
    return lines;
}

class StateFixture : public ::testing::Test {
protected:
    fs::path work = fs::path(FIXTURE_WORK) / ("run" + std::to_string(getpid()));
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(work, ec);
    }
};

TEST_F(StateFixture, FileSavedByAnEarlierBuildRunsOnIdentically) {
    kv_test::make_busy_machine_folder(work / "data", BUSY_MACHINE_HUNK);
    if (const char* tool = std::getenv("KV_REMAKE_STATE_FIXTURE")) {
        const fs::path state = work / "busy.kvs";
        const kv_test::ProcessResult r = kv_test::run_command(
            "KV_STDERR=1 " + quote(tool) + " run " + quote((work / "data").string()) + " " +
            std::to_string(FRAMES_BEFORE) + " " + quote(state.string()) + " " + std::to_string(FRAMES_AFTER) +
            " " + quote(fixture_digests.string()));
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(gzip_file(state, fixture_state));
        GTEST_SKIP() << "fixture remade with " << tool;
    }
    const fs::path state = work / "busy_150.kvs";
    ASSERT_TRUE(gunzip_file(fixture_state, state)) << fixture_state;
    const fs::path digests = work / "digests.txt";
    const kv_test::ProcessResult r = kv_test::run_command(
        "KV_STDERR=1 " + quote(STATE_TOOL) + " load " + quote((work / "data").string()) + " " + quote(state.string()) +
        " " + std::to_string(FRAMES_AFTER) + " " + quote(digests.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> saved = lines_of(kv_test::read_text(fixture_digests));
    const std::vector<std::string> loaded = lines_of(kv_test::read_text(digests));
    ASSERT_EQ(saved.size(), size_t(FRAMES_AFTER));
    ASSERT_EQ(loaded.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) ASSERT_EQ(loaded[i], saved[i]) << "frame " << i << " after the load";
}

TEST_F(StateFixture, FileSavedBeforeTheCyclesChangedStillLoads) {
    kv_test::make_busy_machine_folder(work / "data", BUSY_MACHINE_HUNK);
    const fs::path state = work / "earlier.kvs";
    const fs::path resaved = work / "resaved.kvs";
    ASSERT_TRUE(gunzip_file(fixture_dir / "busy_150_earlier_timing.kvs.gz", state));
    const fs::path digests = work / "digests.txt";
    const kv_test::ProcessResult r = kv_test::run_command(
        "KV_STDERR=1 " + quote(STATE_TOOL) + " load " + quote((work / "data").string()) + " " + quote(state.string()) +
        " 10 " + quote(digests.string()) + " " + quote(resaved.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    // Header, registers and chip memory come back unchanged (the OS section
    // holds the data folder's path, which differs from run to run).
    const std::vector<uint8_t> a = kv_test::read_bytes(state), b = kv_test::read_bytes(resaved);
    constexpr size_t machine_bytes = 8 + 88 + 2097152;
    ASSERT_EQ(b.size(), a.size());
    ASSERT_GT(a.size(), machine_bytes);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + machine_bytes, b.begin()));
    EXPECT_EQ(lines_of(kv_test::read_text(digests)).size(), 10u);
}

TEST_F(StateFixture, ThisBuildSavesTheCommittedFileByteForByteAndRunsOnFromIt) {
    kv_test::make_busy_machine_folder(work / "data", BUSY_MACHINE_HUNK);
    const std::string in_work = "cd " + quote(work.string()) + " && KV_STDERR=1 " + quote(STATE_TOOL);
    const kv_test::ProcessResult run = kv_test::run_command(in_work + " run data " + std::to_string(FRAMES_BEFORE) +
                                                            " saved.kvs " + std::to_string(FRAMES_AFTER) + " saved.txt");
    ASSERT_EQ(run.status, 0) << run.output;
    if (std::getenv("KV_REMAKE_WRITTEN_FIXTURE")) {
        ASSERT_TRUE(gzip_file(work / "saved.kvs", written_state));
        fs::copy_file(work / "saved.txt", written_digests, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "fixture remade";
    }
    ASSERT_TRUE(gunzip_file(written_state, work / "committed.kvs")) << written_state;
    const std::vector<uint8_t> committed = kv_test::read_bytes(work / "committed.kvs");
    const std::vector<uint8_t> saved = kv_test::read_bytes(work / "saved.kvs");
    ASSERT_EQ(saved.size(), committed.size());
    const auto diff = std::mismatch(saved.begin(), saved.end(), committed.begin());
    EXPECT_TRUE(diff.first == saved.end())
        << "the saved file differs first in " << part_of_state_file(size_t(diff.first - saved.begin()));
    const std::vector<std::string> recorded = lines_of(kv_test::read_text(written_digests));
    ASSERT_EQ(recorded.size(), size_t(FRAMES_AFTER));
    EXPECT_EQ(lines_of(kv_test::read_text(work / "saved.txt")), recorded) << "the run that saved it";

    // Loaded into a fresh machine, the committed file runs on as recorded.
    const kv_test::ProcessResult load =
        kv_test::run_command(in_work + " load data committed.kvs " + std::to_string(FRAMES_AFTER) + " loaded.txt");
    ASSERT_EQ(load.status, 0) << load.output;
    const std::vector<std::string> loaded = lines_of(kv_test::read_text(work / "loaded.txt"));
    ASSERT_EQ(loaded.size(), recorded.size());
    for (size_t i = 0; i < loaded.size(); ++i) ASSERT_EQ(loaded[i], recorded[i]) << "frame " << i << " after the load";
}

}  // namespace
