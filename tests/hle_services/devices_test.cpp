// Devices and CD audio: OpenDevice and the immediate devices, the track
// measurement with tracks.txt, the length of a play request, and a 68k
// program that plays, aborts and pauses CD tracks frame by frame.
#include <unistd.h>

#include "chipset/audio.h"
#include "chipset/chipset.h"
#include "services_test_util.h"

using namespace services_test;

namespace {

constexpr uint32_t BYTES_PER_SECOND = 176400;
constexpr uint32_t REQ = 0x10000, REQ2 = 0x10100, PORT = 0x18000;

// Runs a test body with the process's current folder set to `dir`.
struct InFolder {
    char old[4096];
    explicit InFolder(const fs::path& dir) {
        if (!getcwd(old, sizeof old)) old[0] = 0;
        EXPECT_EQ(chdir(dir.string().c_str()), 0);
    }
    ~InFolder() {
        if (old[0] && chdir(old) != 0) ADD_FAILURE() << "cannot go back to " << old;
    }
};

void sized_file(const fs::path& p, uint64_t bytes) {
    std::ofstream(p, std::ios::binary).put(0);
    fs::resize_file(p, bytes);
}

class Devices : public ServicesMachine {
protected:
    void SetUp() override {
        ServicesMachine::SetUp();
        for (uint32_t& t : hle::state->track_bytes) t = 0;
        mem_w32(REQ + 14, PORT);
        mem_w32(REQ2 + 14, PORT);
    }
    void open(uint32_t req, const char* name, uint32_t unit) {
        write_text(0x30000, name);
        cpu::regs().a[0] = 0x30000;
        cpu::regs().a[1] = req;
        cpu::regs().d[0] = unit;
        ASSERT_TRUE(call(LIB_EXEC, 444));
    }
    // Command, length and offset of a request, then DoIO (456) or SendIO (462).
    uint32_t io(uint32_t offset_fn, uint32_t req, uint32_t cmd, uint32_t length, uint32_t offset) {
        mem_w16(req + 28, cmd);
        mem_w32(req + 36, length);
        mem_w32(req + 44, offset);
        cpu::regs().a[1] = req;
        EXPECT_TRUE(call(LIB_EXEC, offset_fn));
        return cpu::regs().d[0];
    }
    uint32_t check_io(uint32_t req) {
        cpu::regs().a[1] = req;
        EXPECT_TRUE(call(LIB_EXEC, 468));
        return cpu::regs().d[0];
    }
};

TEST_F(Devices, OpenDeviceFillsTheRequestAndNeverFails) {
    struct Case { const char* name; uint32_t unit, base; };
    const Case cases[] = {
        {"timer.device", 1, 0xF29000}, {"CD.Device", 0, 0xF21000}, {"audio.device", 3, 0xF1F000},
        {"scsi.device", 2, 0xF23000},  {"", 0, 0xF23000},
    };
    for (const Case& c : cases) {
        mem_w8(REQ + 31, 0x77);
        cpu::regs().d[0] = 0x55;
        open(REQ, c.name, c.unit);
        EXPECT_EQ(cpu::regs().d[0], 0u) << c.name;
        EXPECT_EQ(mem_r32(REQ + 20), c.base) << c.name;
        EXPECT_EQ(mem_r32(REQ + 24), c.unit) << c.name;
        EXPECT_EQ(mem_r8(REQ + 31), 0u) << c.name;
    }
}

TEST_F(Devices, OtherDevicesAnswerAtOnce) {
    open(REQ, "timer.device", 1);
    EXPECT_EQ(io(456, REQ, 9, 77, 0), 0u);  // DoIO: done, nothing queued
    EXPECT_EQ(mem_r32(REQ + 32), 77u);      // actual = length
    EXPECT_EQ(hle::state->nmq, 0);
    EXPECT_EQ(io(462, REQ, 9, 0, 0), 0u);   // SendIO: replied
    ASSERT_EQ(hle::state->nmq, 1);
    EXPECT_EQ(hle::state->mq[0].port, PORT);
    EXPECT_EQ(hle::state->mq[0].message, REQ);
    EXPECT_EQ(mem_r8(REQ + 8), 7u);
    EXPECT_EQ(check_io(REQ), REQ);
    cpu::regs().a[1] = REQ;
    ASSERT_TRUE(call(LIB_EXEC, 474));  // WaitIO takes the reply
    EXPECT_EQ(hle::state->nmq, 0);
}

TEST_F(Devices, TrackLengthsFromFilesAndTracksTxt) {
    sized_file(dir.path / "track05.bin", 1000);
    sized_file(dir.path / "track99.bin", 7);
    fs::create_directory(dir.path / "track06.bin");  // a folder is no track
    dir.write("tracks.txt", "5 99999\n 6 600\n7\t1764000 150 5\n\n99 1\n1 42 8 77 x 9 9\n");
    InFolder here(dir.path);
    cd_measure_tracks();
    struct Case { int track; uint32_t bytes; };
    const Case cases[] = {{5, 1000}, {6, 600}, {7, 1764000}, {99, 7}, {1, 42}, {8, 77}, {9, 0}, {2, 0}};
    for (const Case& c : cases) EXPECT_EQ(hle::state->track_bytes[c.track], c.bytes) << c.track;
}

TEST_F(Devices, TracksTxtStopsAtTheFirstBadPair) {
    dir.write("tracks.txt", "3 100\n4 -5\n5 200\n6 99999999999\n");
    {
        InFolder here(dir.path);
        cd_measure_tracks();
    }
    EXPECT_EQ(hle::state->track_bytes[3], 100u);
    EXPECT_EQ(hle::state->track_bytes[4], 0u);
    EXPECT_EQ(hle::state->track_bytes[5], 0u);
}

TEST_F(Devices, PlayRequestLastsAsLongAsItsTracks) {
    hle::state->track_bytes[5] = BYTES_PER_SECOND * 62;
    hle::state->track_bytes[6] = BYTES_PER_SECOND * 10;
    hle::state->track_bytes[7] = BYTES_PER_SECOND * 2 - 3528;  // 1.98 s: 0 frames after the pregap
    hle::state->track_bytes[99] = BYTES_PER_SECOND * 12;
    struct Case { uint32_t start, length; int64_t frames; };  // frames: -1 = not pending
    const Case cases[] = {
        {5, 0, 3001},         // one track, 60 s
        {5, 2, 3401},         // 60 s + 8 s
        {7, 1, -1},           // 0 frames: replied at once
        {98, 2, 401},         // track 98 unknown (-2 s) and track 99 (10 s)
        {99, 5, 501},         // nothing past track 99
        {120, 1, 1},          // no track at all
        {0xFFFFFFFF, 2, 1},   // start + count does not wrap
        {10, 1, 0},           // unknown length: due in this very frame
    };
    open(REQ, "cd.device", 0);
    bus::clock->frame_no = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        services_reset();
        hle::state->nmq = 0;
        io(462, REQ, 37, c.length, c.start);
        EXPECT_EQ(hle::state->cd_track_playing, REQ);
        EXPECT_EQ(hle::state->cd_track_start, 50u);
        if (c.frames < 0) {
            EXPECT_EQ(hle::state->npio, 0);
            EXPECT_EQ(hle::state->nmq, 1);
        } else {
            ASSERT_EQ(hle::state->npio, 1);
            EXPECT_EQ(hle::state->pio[0].due, 50u + uint64_t(c.frames));
            EXPECT_EQ(hle::state->nmq, 0);
        }
    }
}

TEST_F(Devices, PlayLogLineAndLoadingFlag) {
    hle::state->track_bytes[5] = BYTES_PER_SECOND * 62;
    open(REQ, "cd.device", 0);
    hle::state->hle_loading = 1;
    verbose = 1;
    bus::clock->frame_no = 7;
    testing::internal::CaptureStderr();
    io(462, REQ, 37, 0, 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[    7] CD PLAYTRACK 5 (+0) 60.0 s\n");
    EXPECT_EQ(hle::state->hle_loading, 0);
}

TEST_F(Devices, ReissuedPendingRequestKeepsOneEntry) {
    hle::state->track_bytes[5] = BYTES_PER_SECOND * 62;
    open(REQ, "cd.device", 0);
    io(462, REQ, 37, 0, 5);
    bus::clock->frame_no = 10;
    io(462, REQ, 37, 0, 5);
    ASSERT_EQ(hle::state->npio, 1);
    EXPECT_EQ(hle::state->pio[0].due, 3011u);
    // DoIO of the same request: pending too, with any queued reply taken away.
    ASSERT_TRUE(mq_put(PORT, REQ));
    io(456, REQ, 37, 0, 5);
    EXPECT_EQ(hle::state->npio, 1);
    EXPECT_EQ(hle::state->nmq, 0);
    EXPECT_EQ(check_io(REQ), 0u);
}

TEST_F(Devices, WaitIoBlocksUntilThePlayRequestComesBack) {
    hle::state->track_bytes[5] = BYTES_PER_SECOND * 3;  // 1 s after the pregap: 51 frames
    open(REQ, "cd.device", 0);
    bus::clock->frame_no = 100;
    io(462, REQ, 37, 0, 5);
    cpu::regs().a[7] = TEST_STACK;
    cpu_push32(TEST_RETURN);
    cpu::regs().pc = EXEC_BASE - 474;
    for (; bus::clock->frame_no <= 151; ++bus::clock->frame_no) {  // the tick of frame 151 completes it
        hle_dispatch();
        ASSERT_EQ(hle::state->blocking, 1) << bus::clock->frame_no;
        ASSERT_EQ(cpu::regs().pc, EXEC_BASE - 474);
        hle_frame_tick();
    }
    EXPECT_EQ(hle::state->npio, 0);
    EXPECT_EQ(hle::state->nmq, 1);
    hle_dispatch();
    EXPECT_EQ(hle::state->blocking, 0);
    EXPECT_EQ(cpu::regs().pc, TEST_RETURN);
    EXPECT_EQ(cpu::regs().d[0], 0u);
    EXPECT_EQ(hle::state->nmq, 0);  // the reply was taken off the port
    EXPECT_EQ(hle::state->cd_track_playing, 0u);
}

TEST_F(Devices, AttenuateOnlyWithATargetThatIsNotNegative) {
    open(REQ, "cd.device", 0);
    chipset::state->audio.cd.vol_target = 1.0;
    io(456, REQ, 44, 0, 0xFFFFFFFF);
    EXPECT_EQ(chipset::state->audio.cd.vol_target, 1.0);
    io(456, REQ, 44, 0, 0x4000);
    EXPECT_NEAR(chipset::state->audio.cd.vol_target, 0.5, 0.001);
}

// ---- the 68k program ----

class CdProgram : public BootedProgram {};

TEST_F(CdProgram, PlayCompletesWhenTheTrackEndsAndLaterPlaysAbortEarlierOnes) {
    sized_file(dir.path / "track05.bin", uint64_t(BYTES_PER_SECOND) * 62);
    dir.write("tracks.txt", "5 1000\n");  // the file's length stands
    InFolder here(dir.path);
    start("cd_play");
    while (result(11) == 0 && bus::clock->frame_no < 20) run_frames(1);
    ASSERT_EQ(result(11), 1u);
    const uint32_t play = result(10);
    const uint64_t started = hle::state->cd_track_start;
    ASSERT_EQ(hle::state->npio, 1);
    EXPECT_EQ(hle::state->pio[0].request, play);
    EXPECT_EQ(hle::state->pio[0].due, started + 3001);
    // Up to the frame before the due one the request stays pending.
    while (bus::clock->frame_no < started + 3001) run_frames(1);
    EXPECT_EQ(io_pending(play), 1);
    EXPECT_EQ(result(16), 0u);
    EXPECT_EQ(hle::state->cd_track_playing, play);
    EXPECT_GE(hle::state->cd_wait_poll_frame + 1, bus::clock->frame_no);  // the program keeps asking its port
    run_frames(1);  // the tick of the due frame completes it
    EXPECT_EQ(io_pending(play), 0);
    EXPECT_EQ(hle::state->cd_track_playing, 0u);
    EXPECT_EQ(result(16), 0u);
    finish(20);
    expect_clean_exit();
    EXPECT_EQ(result(0), 0u);
    EXPECT_EQ(result(1), 0xF21000u);
    EXPECT_EQ(result(2), 0u);
    EXPECT_EQ(result(3), 0xF29000u);
    EXPECT_EQ(result(4), 1u);
    EXPECT_EQ(result(5), 0u);
    EXPECT_EQ(result(6), 0u);
    EXPECT_EQ(result(7), 0u);
    EXPECT_EQ(result(8), 2u);  // CD_INFO: word 2, the rest cleared
    EXPECT_GE(result(12), 3000u);
    EXPECT_EQ(result(13), play);
    EXPECT_EQ(result(14), 0u);
    // Second play: the first comes back aborted.
    EXPECT_EQ(result(17), play);
    EXPECT_EQ(result(18), 0xFEu);
    EXPECT_EQ(result(19), 0u);
    // Pause: the playing one comes back aborted too.
    EXPECT_EQ(result(20), 0u);
    EXPECT_NE(result(21), 0u);
    EXPECT_NE(result(21), play);
    EXPECT_EQ(result(22), 0xFEu);
    EXPECT_EQ(result(23), 0u);
    // AbortIO.
    EXPECT_EQ(result(25), 0u);
    EXPECT_EQ(result(26), play);
    EXPECT_EQ(result(27), 0xFEu);
    EXPECT_EQ(result(28), 0xFFFFFFFEu);
    EXPECT_EQ(result(29), 0u);
    EXPECT_EQ(result(30), 0u);
    EXPECT_EQ(cd_is_open(), 0);  // AbortIO stopped playback
    EXPECT_EQ(hle::state->npio, 0);
}

}  // namespace
