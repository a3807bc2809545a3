// Host writes of frames that may be undone: a 68k program stores an NV item
// every frame; run-ahead, rewind, kept frames and a replay's own writes each
// leave the player's file as the kept timeline has it, and a store of a
// kept frame is in its file as soon as the frame has run.
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/machine.h"
#include "machine/scheduler.h"
#include "machine/state_file.h"
#include "services_test_util.h"

using namespace services_test;

namespace {

class HeldWrites : public BootedProgram {
  protected:
    Machine machine;
    fs::path item;

    void SetUp() override {
        BootedProgram::SetUp();
        if (IsSkipped()) return;
        fs::create_directory(dir.path / "saves");
        std::snprintf(hle_savedir, sizeof hle_savedir, "%s/saves", dir.str().c_str());
        item = dir.path / "saves" / "Kv_Clock_count.nv";
        start("nv_every_frame");
        run(5);
        ASSERT_EQ(hle::state->exited, 0) << log;
        ASSERT_EQ(stored(), result(0));
    }
    void TearDown() override {
        machine_drop_host_writes(machine);
        machine_hold_host_writes(machine, false);
        machine_journal_host_writes(machine, false);
        hle_savedir[0] = 0;
        BootedProgram::TearDown();
    }
    void run(int frames) { run_frames(machine, frames); }
    // The count in the item's file; 0 when there is none.
    uint32_t stored() const {
        std::ifstream f(item, std::ios::binary);
        std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)),
                                     std::istreambuf_iterator<char>());
        return b.size() == 10 ? uint32_t(b[0]) << 8 | b[1] : 0;
    }
    void expect_reads_its_own_writes() {
        EXPECT_EQ(result(1), result(0));
        EXPECT_EQ(result(2), 0u) << "frames whose copy was not what they stored";
    }
};

TEST_F(HeldWrites, RunAheadFramesLeaveTheFileAndAreUndoneByTheRestore) {
    for (const bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "rewind on" : "rewind off");
        machine_journal_host_writes(machine, journal);
        const uint32_t kept = result(0);
        Snapshot snapshot;
        machine_snapshot(machine, snapshot);
        machine_hold_host_writes(machine, true);
        run(4);
        EXPECT_EQ(result(0), kept + 4);
        expect_reads_its_own_writes();
        EXPECT_EQ(stored(), kept);
        machine_restore(machine, snapshot);
        EXPECT_EQ(machine_held_host_writes(machine), 0u);
        machine_hold_host_writes(machine, false);
        EXPECT_EQ(stored(), kept);
        run(1);  // the real frame writes its own
        EXPECT_EQ(stored(), kept + 1);
        expect_reads_its_own_writes();
    }
}

TEST_F(HeldWrites, AStoreOfARewindableFrameIsInTheFileAtOnceAndARewindPutsTheEarlierBytesBack) {
    machine_journal_host_writes(machine, true);
    run(1);
    EXPECT_EQ(stored(), result(0)) << "in the file right after the frame";
    std::vector<uint8_t> state;
    ASSERT_TRUE(machine_state_save_bytes(state));
    const uint32_t at_state = result(0);
    for (int k = 1; k <= 6; ++k) {
        run(1);
        EXPECT_EQ(stored(), at_state + uint32_t(k));
    }
    EXPECT_EQ(machine_held_host_writes(machine), 0u);
    EXPECT_EQ(machine_host_write_undos(machine), 7u);
    ASSERT_TRUE(machine_state_load_bytes(state));
    EXPECT_EQ(stored(), at_state) << "the file as it was when the state was taken";
    EXPECT_EQ(machine_host_write_undos(machine), 1u);
    run(2);  // the kept timeline goes on from the state and writes again
    expect_reads_its_own_writes();
    EXPECT_EQ(stored(), at_state + 2);
    // Ending the journal keeps every write: an older state loaded later
    // leaves the file alone.
    machine_journal_host_writes(machine, false);
    EXPECT_EQ(machine_host_write_undos(machine), 0u);
    ASSERT_TRUE(machine_state_load_bytes(state));
    EXPECT_EQ(stored(), at_state + 2);
}

TEST_F(HeldWrites, ARewindPastTheFirstStoreRemovesTheFile) {
    std::vector<uint8_t> state;
    ASSERT_TRUE(machine_state_save_bytes(state));
    fs::remove(item);
    machine_journal_host_writes(machine, true);
    run(3);
    ASSERT_TRUE(fs::exists(item));
    EXPECT_EQ(stored(), result(0));
    ASSERT_TRUE(machine_state_load_bytes(state));
    EXPECT_FALSE(fs::exists(item)) << "there was no file before the first store";
    fs::path saves = dir.path / "saves";
    for (const auto& e : fs::directory_iterator(saves))
        ADD_FAILURE() << "left behind: " << e.path();
}

TEST_F(HeldWrites, KeptFramesForgetTheirUndoRecordsAndARewindStopsThere) {
    std::vector<uint8_t> state;
    ASSERT_TRUE(machine_state_save_bytes(state));
    machine_journal_host_writes(machine, true);
    run(10);
    const uint32_t last = result(0);
    machine_keep_host_writes(machine, machine_frame(machine) - 4);
    EXPECT_EQ(machine_host_write_undos(machine), 4u);
    EXPECT_EQ(stored(), last);
    ASSERT_TRUE(machine_state_load_bytes(state));
    EXPECT_EQ(stored(), last - 4) << "only the writes still undoable go back";
}

// A replay's frames are held whole; stepping back inside it forgets the
// held writes past the state and no file changes until the hold ends.
TEST_F(HeldWrites, HeldWritesPastALoadedStateAreForgotten) {
    const uint32_t before = result(0);
    machine_hold_host_writes(machine, true);
    run(6);
    std::vector<uint8_t> state;
    ASSERT_TRUE(machine_state_save_bytes(state));
    const uint32_t at_state = result(0);
    run(6);
    EXPECT_EQ(stored(), before);
    ASSERT_TRUE(machine_state_load_bytes(state));
    EXPECT_EQ(machine_held_host_writes(machine), 6u);
    run(2);
    expect_reads_its_own_writes();
    EXPECT_EQ(stored(), before);
    machine_hold_host_writes(machine, false);
    EXPECT_EQ(stored(), at_state + 2);
    EXPECT_EQ(machine_held_host_writes(machine), 0u);
}

TEST_F(HeldWrites, KeptFramesWriteOnlyTheirOwn) {
    machine_hold_host_writes(machine, true);
    run(10);
    const uint32_t last = result(0);
    machine_keep_host_writes(machine, machine_frame(machine) - 4);
    EXPECT_EQ(stored(), last - 4);
    EXPECT_EQ(machine_held_host_writes(machine), 4u);
    // A restore to a kept frame cannot undo what is already written.
    machine_keep_host_writes(machine, machine_frame(machine));
    EXPECT_EQ(stored(), last);
}

TEST_F(HeldWrites, DroppedWritesNeverReachTheFileAndTheGameReadsTheFileAgain) {
    const uint32_t before = result(0);
    machine_hold_host_writes(machine, true);
    run(3);
    machine_drop_host_writes(machine);
    machine_hold_host_writes(machine, false);
    EXPECT_EQ(stored(), before);
    // Held writes that could not be kept anywhere else stay bounded: a
    // machine held for a long run still answers and its file stays the
    // player's until the hold ends.
    machine_hold_host_writes(machine, true);
    run(200);
    expect_reads_its_own_writes();
    EXPECT_EQ(stored(), before);
    machine_hold_host_writes(machine, false);
    EXPECT_EQ(stored(), result(0));
}

// Two machines in one process: the hold and the held writes are each
// machine's own.
TEST(HeldWritesOfTwoMachines, EachKeepsItsOwn) {
#ifndef SERVICES_HAVE_PROGRAMS
    GTEST_SKIP() << "68k cross compiler not available";
#endif
    TempDir a, b;
    for (TempDir* d : {&a, &b}) {
        fs::copy_file(program_path("nv_every_frame"), d->path / "KVCD");
        fs::create_directory(d->path / "saves");
    }
    auto stored = [](const TempDir& d) {
        std::ifstream f(d.path / "saves" / "Kv_Clock_count.nv", std::ios::binary);
        std::vector<unsigned char> v((std::istreambuf_iterator<char>(f)),
                                     std::istreambuf_iterator<char>());
        return v.size() == 10 ? uint32_t(v[0]) << 8 | v[1] : 0u;
    };
    Machine first, second;
    std::snprintf(hle_savedir, sizeof hle_savedir, "%s/saves", a.str().c_str());
    machine_boot(first, a.str().c_str());
    run_frames(first, 5);
    const uint32_t kept = result(0);
    machine_hold_host_writes(first, true);
    run_frames(first, 5);
    machine_boot(second, b.str().c_str());
    std::snprintf(hle_savedir, sizeof hle_savedir, "%s/saves", b.str().c_str());
    run_frames(second, 8);
    EXPECT_EQ(stored(b), result(0)) << "the second machine holds nothing";
    EXPECT_EQ(machine_held_host_writes(second), 0u);
    EXPECT_EQ(machine_held_host_writes(first), 5u);
    EXPECT_EQ(stored(a), kept);
    run_frames(first, 1);
    EXPECT_EQ(machine_held_host_writes(first), 6u) << "the first machine still holds";
    machine_hold_host_writes(first, false);
    EXPECT_EQ(stored(a), result(0));
    // Undo records are each machine's own as well.
    machine_journal_host_writes(first, true);
    run_frames(first, 3);
    run_frames(second, 2);
    EXPECT_EQ(machine_host_write_undos(second), 0u);
    EXPECT_EQ(machine_host_write_undos(first), 3u);
    machine_journal_host_writes(first, false);
    hle_savedir[0] = 0;
}

}  // namespace
