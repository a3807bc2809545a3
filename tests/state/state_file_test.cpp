// Machine state files made by a busy 68k program: the layout of the file,
// a saved and a loaded machine running on alike (also from a version-1
// copy and from a moved data folder), and cut or corrupted files refused
// with the machine left as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"

namespace fs = std::filesystem;
using kv_test::quote;
using kv_test::read_text;
using Result = kv_test::ProcessResult;

namespace {

// The saving run takes the state after 150 frames, then goes on for 60 more, whose digests are
// what the loaded machines are held to.
constexpr int FRAMES_BEFORE = 150;
constexpr int FRAMES_AFTER = 60;
constexpr size_t CHIP_AT = 96;
// The 96-byte start and the 2 MiB chip image end at 2097248. From there come the 8-byte frame
// number, 4 more bytes and the 8-byte line_cck_base at 2097260, which end at 2097268.
constexpr size_t CHIPSET_AT = 2097268;
constexpr size_t OS_AT = CHIPSET_AT + 2212;
// Size of the OS tables up to the 64 file records. Those vary in length, so nothing behind them
// has a fixed offset.
constexpr size_t OS_FIXED = 539012;

// The arguments go into the command as they are, so callers quote each path themselves.
Result run_tool(const std::string& args) { return kv_test::run_command("KV_STDERR=1 " + quote(STATE_TOOL) + " " + args); }

void write_all(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads a value in the host's byte order. The copy is needed because fields are not always
// aligned: 2097260, for one, is no multiple of 8. There is no bounds check, so the caller must
// know that the file is long enough.
template <class T>
T at(const std::vector<uint8_t>& b, size_t offset) {
    T v{};
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}
// For values the 68k program stored in chip memory, high byte first: 00 00 00 96 gives 150.
uint32_t big32(const std::vector<uint8_t>& b, size_t offset) {
    return uint32_t(b[offset]) << 24 | uint32_t(b[offset + 1]) << 16 | uint32_t(b[offset + 2]) << 8 | b[offset + 3];
}

// The same file as a version-1 file: 4-byte CD and file positions.
std::vector<uint8_t> as_version_1(const std::vector<uint8_t>& v2) {
    std::vector<uint8_t> v1(v2.begin(), v2.begin() + CHIPSET_AT + 2168);
    // The version follows the four magic bytes, low byte first. Its other three bytes are already
    // zero, so changing this one is enough.
    v1[4] = 1;
    auto append = [&v1](const uint8_t* p, size_t n) { v1.insert(v1.end(), p, p + n); };
    const int32_t cd_pos = int32_t(at<int64_t>(v2, CHIPSET_AT + 2168));
    append(reinterpret_cast<const uint8_t*>(&cd_pos), 4);
    // The rest of the chipset section: 2176 + 36 = 2212, where the OS tables begin.
    append(v2.data() + CHIPSET_AT + 2176, 36);
    append(v2.data() + OS_AT, OS_FIXED);
    size_t rec = OS_AT + OS_FIXED;
    // A record is a 4-byte open flag and an 8-byte position, followed by 1024 bytes of path only
    // if the flag is 1. Closed slots have a position too, so all 64 are narrowed.
    for (int slot = 0; slot < 64; ++slot) {
        append(v2.data() + rec, 4);
        const int32_t pos = int32_t(at<int64_t>(v2, rec + 4));
        append(reinterpret_cast<const uint8_t*>(&pos), 4);
        const bool open = at<int32_t>(v2, rec) == 1;
        if (open) append(v2.data() + rec + 12, 1024);
        // This steps through the version-2 source, by 12 or 1036 bytes, while the copy grows by 8
        // or 1032.
        rec += 12 + (open ? 1024 : 0);
    }
    return v1;
}

// Runs the busy machine once for the suite and shares its state file and digests through statics.
// The tests treat both as read-only and write their own files beside them in the work folder.
class StateFile : public ::testing::Test {
protected:
    static fs::path work, saved_in, loaded_in, state, saved_digests;
    // Set only if the saving run exited with 0. Each test asserts it first, since without a state
    // file its later failures would mean nothing.
    static bool made;

    static void SetUpTestSuite() {
        // Each test runs in a process of its own, possibly side by side.
        work = fs::path(PROGRAM_WORK) / ("run" + std::to_string(getpid()));
        saved_in = work / "saving";
        loaded_in = work / "moved elsewhere";  // another folder, with a space
        kv_test::make_busy_machine_folder(saved_in, BUSY_MACHINE_HUNK);
        kv_test::make_busy_machine_folder(loaded_in, BUSY_MACHINE_HUNK);
        state = work / "busy.kvs";
        saved_digests = work / "saved.txt";
        const Result r = run_tool(quote(saved_in.string()) + " " + std::to_string(FRAMES_BEFORE) + " " +
                                  quote(state.string()) + " " + std::to_string(FRAMES_AFTER) + " " +
                                  quote(saved_digests.string()));
        made = r.status == 0;
        if (!made) std::fprintf(stderr, "%s\n", r.output.c_str());
    }

    static void TearDownTestSuite() {
        // With an error code, a folder that can't be removed does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(work, ec);
    }

    // Hides the function of the same name inside the fixture and its tests, so other subcommands
    // have to be called as ::run_tool.
    static Result run_tool(const std::string& args) { return ::run_tool("run " + args); }

    // Loads a file into a freshly started machine and checks that it runs on
    // exactly as the machine that saved it.
    static void expect_runs_as_saved(const fs::path& file, const std::string& name, const fs::path& resave = {}) {
        const fs::path digests = work / (name + ".txt");
        const Result r = ::run_tool("load " + quote(loaded_in.string()) + " " + quote(file.string()) + " " +
                                    std::to_string(FRAMES_AFTER) + " " + quote(digests.string()) +
                                    (resave.empty() ? "" : " " + quote(resave.string())));
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string saved = read_text(saved_digests), loaded = read_text(digests);
        ASSERT_FALSE(saved.empty());
        // Comparing line by line names the first frame that differs, which a comparison of the
        // whole files would not.
        size_t line = 0, a = 0, b = 0;
        while (a < saved.size() && b < loaded.size()) {
            const size_t ea = saved.find('\n', a), eb = loaded.find('\n', b);
            ASSERT_EQ(saved.substr(a, ea - a), loaded.substr(b, eb - b)) << "frame line " << line;
            a = ea + 1, b = eb + 1, ++line;
        }
        // The loop stops at the end of the shorter file. If one had only 40 lines, all alike, just
        // this count would show it.
        EXPECT_EQ(line, size_t(FRAMES_AFTER));
    }
};
fs::path StateFile::work, StateFile::saved_in, StateFile::loaded_in, StateFile::state, StateFile::saved_digests;
bool StateFile::made;

TEST_F(StateFile, LayoutAndWorkInFlight) {
    ASSERT_TRUE(made);
    const std::vector<uint8_t> b = kv_test::read_bytes(state);
    // Covers the heads of all 64 records, so the fixed offsets read below lie inside the file.
    ASSERT_GT(b.size(), OS_AT + OS_FIXED + 64 * 12);
    EXPECT_EQ(std::memcmp(b.data(), "23VK\x02\x00\x00\x00", 8), 0);
    // KV_RESULTS[15], where the program puts its mark, is 15 * 4 = 0x3C bytes into the results at
    // 0x1F9000. Finding it here proves where the chip image starts.
    EXPECT_EQ(std::memcmp(b.data() + CHIP_AT + 0x1F903C, "MARK", 4), 0) << "chip image at 96";
    EXPECT_EQ(at<uint64_t>(b, 2097248), uint64_t(FRAMES_BEFORE)) << "frame_no";
    // A frame has 313 lines, so 150 frames make 46950.
    EXPECT_EQ(at<uint64_t>(b, CHIPSET_AT + 512), uint64_t(FRAMES_BEFORE) * 313) << "total_lines";
    EXPECT_EQ(at<uint16_t>(b, CHIPSET_AT + 0x100), 0x1200) << "BPLCON0 in the register file";
    const uint64_t line_cck_base = at<uint64_t>(b, 2097260);
    EXPECT_GT(at<uint64_t>(b, CHIPSET_AT + 1744), line_cck_base) << "a blit is running";
    EXPECT_GE(at<int64_t>(b, CHIPSET_AT + 2168), 352800) << "CD position";
    EXPECT_EQ(at<int32_t>(b, CHIPSET_AT + 2176), 2) << "CD track";
    EXPECT_EQ(at<int32_t>(b, CHIPSET_AT + 1976), 3) << "sprite 0 shown and ended by its end words this frame";
    EXPECT_EQ(at<int32_t>(b, OS_AT + 538984), 1) << "the CD request is pending";
    EXPECT_GE(at<int32_t>(b, OS_AT + 538468), 1) << "messages are queued";
    // The program's own counters: frames, vertical blanks through exec, channel 0 restarts.
    EXPECT_GT(big32(b, CHIP_AT + 0x1F9000), 100u);
    EXPECT_GT(big32(b, CHIP_AT + 0x1F9004), 100u);
    EXPECT_GT(big32(b, CHIP_AT + 0x1F9008), 100u);
    int open_files = 0;
    size_t rec = OS_AT + OS_FIXED;
    for (int slot = 0; slot < 64; ++slot) {
        if (at<int32_t>(b, rec) == 1) {
            ++open_files;
            // The string ends at the first zero byte of the 1024-byte field.
            const std::string path(reinterpret_cast<const char*>(b.data() + rec + 12));
            EXPECT_EQ(fs::path(path).filename(), "data.bin");
            rec += 1024;
        }
        rec += 12;
    }
    EXPECT_EQ(open_files, 1);
    // The walk must end exactly at the end of the file, so neither a missing nor a surplus byte
    // gets by.
    EXPECT_EQ(rec, b.size());
}

TEST_F(StateFile, LoadedMachineRunsOnLikeTheOneThatSaved) {
    ASSERT_TRUE(made);
    expect_runs_as_saved(state, "loaded");
}

TEST_F(StateFile, VersionOneCopyLoadsAlike) {
    ASSERT_TRUE(made);
    const fs::path v1 = work / "busy_v1.kvs";
    const std::vector<uint8_t> v2 = kv_test::read_bytes(state);
    const std::vector<uint8_t> old = as_version_1(v2);
    // Four bytes fewer for the CD position and four for each of the 64 slots, 260 in all.
    ASSERT_EQ(old.size() + 4 + 64 * 4, v2.size());
    write_all(v1, old);
    const fs::path resaved = work / "busy_resaved.kvs";
    expect_runs_as_saved(v1, "loaded_v1", resaved);

    // Saved again at once: version 2 with 8-byte positions, the same machine.
    const std::vector<uint8_t> again = kv_test::read_bytes(resaved);
    ASSERT_EQ(again.size(), v2.size());
    EXPECT_EQ(again[4], 2);
    // Starts behind the magic and version, and includes the CD position, which has to come back
    // unchanged from its 4-byte form.
    EXPECT_TRUE(std::equal(v2.begin() + 8, v2.begin() + OS_AT + OS_FIXED, again.begin() + 8))
        << "registers, chip memory, chipset section and OS tables";
    // The path bytes are stepped over without comparing them, as the resaving machine ran in
    // loaded_in and not in saved_in.
    for (size_t rec = OS_AT + OS_FIXED; rec < v2.size();) {
        EXPECT_EQ(at<int32_t>(again, rec), at<int32_t>(v2, rec));
        EXPECT_EQ(at<int64_t>(again, rec + 4), at<int64_t>(v2, rec + 4)) << "file position";
        rec += 12 + (at<int32_t>(v2, rec) == 1 ? 1024 : 0);
    }
}

TEST_F(StateFile, CutsAndCorruptedCountsAreRefusedWithTheMachineUnchanged) {
    ASSERT_TRUE(made);
    const Result r = ::run_tool("refuse " + quote(loaded_in.string()) + " " + quote(state.string()));
    EXPECT_EQ(r.status, 0) << r.output;
    // The message is required besides the status, so a run that exits with 0 without reporting the
    // check does not pass.
    EXPECT_NE(r.output.find("machine unchanged"), std::string::npos) << r.output;
}

}  // namespace

namespace {

TEST_F(StateFile, SectionsWithRandomBytesAreRefusedOrRun) {
    ASSERT_TRUE(made);
    const Result r = ::run_tool("scramble " + quote(loaded_in.string()) + " " + quote(state.string()) + " 300");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("scrambled 300 copies"), std::string::npos) << r.output;
}

}  // namespace

namespace {

// A second boot in one process starts from power-on: the busy machine's
// copper, blits, sprites, sound, CD play and files leave nothing behind.
TEST_F(StateFile, SecondBootRunsLikeAFirstBoot) {
    ASSERT_TRUE(made);
    const fs::path other = work / "other program";
    kv_test::fresh_folder(other);
    fs::copy_file(OTHER_PROGRAM_HUNK, other / "KVCD");
    // Four seconds of sound at 44100 frames a second. The first value climbs from -1000 to 999 and
    // starts over, while the second mirrors it from 1000 to -999.
    kv_test::write_cd_track(other / "track02.bin", 44100 * 4, [](int i) {
        return kv_test::CdFrame{int16_t(i % 2000 - 1000), int16_t(1000 - i % 2000)};
    });
    const fs::path alone = work / "alone.txt", after = work / "after.txt";
    // The reference: the other program run for 80 frames in a process that has booted nothing
    // before it.
    const Result a = ::run_tool("fresh " + quote(other.string()) + " 80 " + quote(alone.string()));
    ASSERT_EQ(a.status, 0) << a.output;
    const Result b = ::run_tool("twoboot " + quote(saved_in.string()) + " 120 " + quote(other.string()) + " 80 " +
                                quote(after.string()));
    ASSERT_EQ(b.status, 0) << b.output;
    const std::string first = read_text(alone), second = read_text(after);
    // Two empty files would compare equal.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

}  // namespace

