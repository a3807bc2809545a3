// Save slots, restart and quit on a busy 68k program booted as the game.
#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#ifdef _WIN32
#include <sys/utime.h>
#else
#include <sys/time.h>
#endif

#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <memory>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "bus/bus.h"
#include "chipset/audio.h"
#include "chipset/display.h"
#include "chipset/state.h"
#include "files.h"
#include "frontend/fe_internal.h"
#include "frontend/frontend.h"
#include "hle/hle.h"
#include "lang/lang.h"
#include "machine/scheduler.h"
#include "machine/state_file.h"
#include "menu/menu.h"
#include "platform/files/host_file.h"
#include "standins.h"

namespace {

using kv_test::fs::path;

void point_at(const kv_test::TempDir& dir) {
    std::snprintf(frontend::runner.data_folder, sizeof frontend::runner.data_folder, "%s", dir.str().c_str());
    std::snprintf(frontend::runner.boot_state_path, sizeof frontend::runner.boot_state_path, "%s/saves/avvio.kvs", frontend::runner.data_folder);
    standin::reset();
    ui_lang = 0;
}

void set_mtime(const path& file, int month, int day, int hour, int minute) {
    std::tm t{};
    // struct tm counts years from 1900 and months from 0, hence the two subtractions.
    t.tm_year = 2026 - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // -1 lets mktime work out whether summer time applies on that date, so the local time shown
    // later is the hour given here.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
#ifdef _WIN32
    struct _utimbuf times = {when, when};
    ASSERT_EQ(_utime(file.string().c_str(), &times), 0);
#else
    // The pair is access time and modification time, each with zero microseconds.
    struct timeval tv[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(file.c_str(), tv), 0);
#endif
}

TEST(SlotInfo, FormatsTheSaveTimeOfExistingSlotsOnly) {
    kv_test::TempDir dir;
    point_at(dir);
    set_mtime(dir.write("saves/stato2.kvs", "x"), 3, 3, 14, 7);
    set_mtime(dir.write("saves/stato4.kvs", "x"), 12, 25, 9, 5);
    // Slots run from 1 to 4, so 0, 5 and -1 give no text, and neither does slot 1, which has no
    // file. 25/12 shows that the day comes first, and 09:05 that hours and minutes are padded to
    // two digits.
    struct Case {
        int slot, lang;
        const char* want;  // null: no text
    } cases[] = {
        {0, 0, nullptr},
        {5, 0, nullptr},
        {-1, 0, nullptr},
        {1, 0, nullptr},  // no file
        {2, 0, "salvato il 03/03 alle 14:07"},
        {2, 1, "saved on 03/03 at 14:07"},
        {4, 0, "salvato il 25/12 alle 09:05"},
    };
    for (const Case& c : cases) {
        ui_lang = c.lang;
        const char* got = fe_slot_info(c.slot);
        if (!c.want)
            EXPECT_EQ(got, nullptr) << "slot " << c.slot;
        else
            EXPECT_STREQ(got, c.want) << "slot " << c.slot;
    }
    ui_lang = 0;
}

TEST(SlotQuit, AsksTheLoopToEnd) {
    standin::reset();
    fe_quit();
    EXPECT_EQ(frontend::runner.quit_requested, 1);
}

#ifdef BUSY_MACHINE_HUNK
// 64-bit FNV-1a. Passing an earlier digest as h continues it, so several blocks can be chained
// into one value.
uint64_t fnv(const void* data, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// The busy program of the state tests: every saved part of the machine at work.
class SlotsOnAProgram : public ::testing::Test {
protected:
    kv_test::TempDir dir;
    std::vector<uint64_t> boot_frames;
    uint64_t boot_frame_no = 0;

    void SetUp() override {
        point_at(dir);
        // The machine is global to the process, so memory left by an earlier test has to be
        // cleared for the boot to be repeatable.
        std::memset(bus::chip(), 0, CHIP_SIZE);
        hle_keep_running = 1;
        hle::state->exited = 0;
        verbose = 0;
        kv_test::fs::copy_file(BUSY_MACHINE_HUNK, dir.path / "KVCD");
        // 44100 * 4 frames are four seconds of CD sound. The samples wrap round at 16 bits, first
        // at i = 886, where 886 * 37 = 32782 exceeds 32767, so the track is a sawtooth and not
        // silence.
        kv_test::write_cd_track(dir.path / "track02.bin", 44100 * 4, [](int i) {
            return kv_test::CdFrame{int16_t(i * 37), int16_t(-i * 11)};
        });
        std::string data;
        // i * 7 alone would repeat every 256 bytes; i / 13 shifts each repeat, so byte 256 is 19
        // where byte 0 is 0.
        for (int i = 0; i < 1000; ++i) data.push_back(char(i * 7 + i / 13));
        dir.write("data.bin", data);
        // The boot state is written into this folder below, so it must exist by then.
        kv_test::fs::create_directories(dir.path / "saves");
        std::snprintf(hle_savedir, sizeof hle_savedir, "%s/saves", frontend::runner.data_folder);
        core_start(frontend::runner.data_folder);
        ASSERT_EQ(machine_state_file(frontend::runner.boot_state_path, 1), 1);
        // The frame number and the next five digests are what RestartReturnsToTheBootState
        // compares with. Taking them runs the machine on, so each test body starts five frames
        // after the boot state.
        boot_frame_no = bus::clock->frame_no;
        boot_frames = frames(5);
    }

    // Digests of the picture, the sound and chip memory of the next n frames.
    std::vector<uint64_t> frames(int n) {
        std::vector<uint64_t> out;
        for (int i = 0; i < n; ++i) {
            audio_frame_start();
            run_frames(1);
            // The innermost call runs first: chip memory seeds the digest of the sound, which
            // seeds that of the picture. A difference in one of the three changes the frame's
            // value.
            out.push_back(fnv(chipset::output->picture, sizeof chipset::output->picture,
                              fnv(chipset::output->sound, size_t(chipset::output->sound_frames) * 4,
                                  fnv(bus::chip(), CHIP_SIZE))));
        }
        return out;
    }
};

TEST_F(SlotsOnAProgram, LoadReplaysTheFramesThatFollowedTheSave) {
    frames(12);
    fe_save_state(3);
    ASSERT_EQ(standin::messages.back(), "Stato salvato nello slot 3");
    const uint64_t saved_at = bus::clock->frame_no;
    // These eight digests are the reference: after the load the same eight frames must come out
    // again, which holds only if the state carries everything that affects picture, sound and chip
    // memory.
    const auto after_save = frames(8);
    standin::menu_shown = 1;
    fe_load_state(3);
    EXPECT_EQ(standin::messages.back(), "Stato dello slot 3 caricato");
    EXPECT_EQ(standin::menu_shown, 0) << "a load closes the menu";
    EXPECT_EQ(bus::clock->frame_no, saved_at);
    EXPECT_EQ(frames(8), after_save);
    EXPECT_NE(fe_slot_info(3), nullptr);
}

TEST_F(SlotsOnAProgram, EmptySlotSaysSoAndChangesNothing) {
    frames(4);
    const uint64_t at = bus::clock->frame_no;
    standin::menu_shown = 1;
    fe_load_state(2);
    EXPECT_EQ(standin::messages.back(), "Lo slot 2 è vuoto");
    EXPECT_EQ(standin::menu_shown, 1) << "the menu stays open";
    // No toggle at all, so the menu was not closed and opened again either.
    EXPECT_EQ(standin::toggles, 0);
    EXPECT_EQ(bus::clock->frame_no, at);
    ui_lang = 1;
    fe_load_state(4);
    EXPECT_EQ(standin::messages.back(), "Slot 4 is empty");
    ui_lang = 0;
}

// What a load finds at the slot's name, told in both languages; only a
// real state file changes the machine.
TEST_F(SlotsOnAProgram, LoadSaysWhatItFound) {
    frames(4);
    fe_save_state(1);
    ASSERT_EQ(standin::messages.back(), "Stato salvato nello slot 1");
    EXPECT_STREQ(fe_notice_title(), "Kelvaro CD32 - stato salvato nello slot 1 (F9 per ricaricarlo)");
    const path saves = dir.path / "saves";
    dir.write("saves/stato2.kvs", "not a state file");
#ifndef _WIN32
    ASSERT_EQ(mkfifo((saves / "stato3.kvs").c_str(), 0600), 0);  // read, it would never end
#else
    // A folder takes the place of the FIFO here; like it, it is a name that exists but is no
    // regular file.
    kv_test::fs::create_directories(saves / "stato3.kvs");
#endif
    kv_test::fs::create_directories(saves / "stato4.kvs");
    struct Case {
        int slot, lang;
        const char* message;
        const char* title;
        bool loads;
    } cases[] = {
        {1, 0, "Stato dello slot 1 caricato", "Kelvaro CD32 - slot 1 caricato", true},
        {1, 1, "Slot 1 state loaded", "Kelvaro CD32 - slot 1 loaded", true},
        {2, 0, "Lo slot 2 è danneggiato", "Kelvaro CD32 - Lo slot 2 è danneggiato", false},
        {2, 1, "Slot 2 is damaged", "Kelvaro CD32 - Slot 2 is damaged", false},
        {3, 0, "Lo slot 3 è danneggiato", "Kelvaro CD32 - Lo slot 3 è danneggiato", false},
        {4, 0, "Lo slot 4 è danneggiato", "Kelvaro CD32 - Lo slot 4 è danneggiato", false},
    };
    for (const Case& c : cases) {
        // Moves the clock away from the saved frame, so that a load that works shows as a changed
        // frame_no and a refused one as an unchanged one.
        frames(3);
        const uint64_t at = bus::clock->frame_no;
        ui_lang = c.lang;
        fe_load_state(c.slot);
        // Put back before the title is read, so the English titles below must have been composed
        // during the load.
        ui_lang = 0;
        EXPECT_EQ(standin::messages.back(), c.message);
        EXPECT_STREQ(fe_notice_title(), c.title);
        EXPECT_EQ(bus::clock->frame_no != at, c.loads) << c.message;
    }
}

#ifndef _WIN32
// A small tmpfs mounted for the test: a disk that fills up or is read-only
// for real, root included. Skips where mounting is not allowed.
struct ScratchDisk {
    path at;
    bool ok = false;
    ScratchDisk(const path& where, const char* options) : at(where) {
        kv_test::fs::create_directories(at);
        // Mounting usually needs root; a failure leaves ok false, its error text is dropped, and
        // the test skips.
        ok = std::system(("mount -t tmpfs -o " + std::string(options) + " kvtest " + at.string() + " 2>/dev/null").c_str()) == 0;
    }
    ~ScratchDisk() {
        // Only a mount that succeeded is undone.
        if (ok) std::system(("umount " + at.string()).c_str());
    }
};

// A save that cannot be written says why, in the title and the message, and
// leaves nothing behind.
TEST_F(SlotsOnAProgram, SaveSaysWhyItFailed) {
    frames(4);
    // A state takes about 2 MB, so 256k fills up during the save, while 4m would be enough and
    // fails only for being read-only. With a plain file named saves the folder cannot be used at
    // all, and the general message is expected.
    struct Case {
        const char* options;  // of the tmpfs the saves go to; null: the saves folder is a file
        int lang;
        const char* message;
    } cases[] = {
        {"size=256k", 0, "Non riesco a salvare nello slot 1: disco pieno"},
        {"size=256k", 1, "Cannot save in slot 1: the disk is full"},
        {"size=4m,ro", 0, "Non riesco a salvare nello slot 1: cartella in sola lettura"},
        {"size=4m,ro", 1, "Cannot save in slot 1: the folder is read-only"},
        {nullptr, 0, "Non riesco a scrivere lo slot 1"},
    };
    const std::string real = frontend::runner.data_folder;
    for (const Case& c : cases) {
        kv_test::TempDir other;
        // Declared after other, so it is destroyed first: the disk is unmounted before the
        // temporary folder under it is removed.
        std::unique_ptr<ScratchDisk> disk;
        if (c.options) {
            disk = std::make_unique<ScratchDisk>(other.path / "saves", c.options);
            // The skip leaves the test at once, which is harmless here because data_folder has not
            // been redirected yet.
            if (!disk->ok) GTEST_SKIP() << "no tmpfs can be mounted here";
        } else {
            other.write("saves", "a file where the folder should be");
        }
        std::snprintf(frontend::runner.data_folder, sizeof frontend::runner.data_folder, "%s", other.str().c_str());
        ui_lang = c.lang;
        fe_save_state(1);
        ui_lang = 0;
        std::snprintf(frontend::runner.data_folder, sizeof frontend::runner.data_folder, "%s", real.c_str());
        EXPECT_EQ(standin::messages.back(), c.message);
        EXPECT_EQ(fe_notice_title(), std::string("Kelvaro CD32 - ") + c.message);
        // In the remaining case saves is a file with text in it, so it would not count as empty.
        if (c.options) {
            EXPECT_TRUE(kv_test::fs::is_empty(other.path / "saves")) << c.message;
        }
    }
}
#endif

TEST_F(SlotsOnAProgram, RestartReturnsToTheBootState) {
    frames(20);
    standin::menu_shown = 1;
    fe_restart();
    EXPECT_EQ(standin::menu_shown, 0);
    EXPECT_EQ(bus::clock->frame_no, boot_frame_no);
    EXPECT_EQ(frames(5), boot_frames);

    // Without a boot state nothing happens, the menu included.
    kv_test::fs::remove(frontend::runner.boot_state_path);
    // Runs on, so that a restart would be visible as a changed frame number.
    frames(3);
    const uint64_t at = bus::clock->frame_no;
    standin::menu_shown = 1;
    fe_restart();
    EXPECT_EQ(standin::menu_shown, 1);
    EXPECT_EQ(bus::clock->frame_no, at);
}

#ifndef _WIN32  // a file-size limit stands in for the full disk
TEST_F(SlotsOnAProgram, SaveThatFailsHalfWayKeepsThePreviousSave) {
    frames(6);
    fe_save_state(1);
    ASSERT_EQ(standin::messages.back(), "Stato salvato nello slot 1");
    const path slot = dir.path / "saves" / "stato1.kvs";
    const auto before = kv_test::read_bytes(slot);
    const uint64_t saved_at = bus::clock->frame_no;
    frames(6);

    // Files may grow to 1 MB: the 2 MB state stops half-way through chip memory.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 1 << 20;
    // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
    // an error instead, which the save can report.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    fe_save_state(1);
    // Restored before the first check, so that the limit does not touch what the test itself
    // writes.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(standin::messages.back(), "Non riesco a salvare nello slot 1: disco pieno");
    EXPECT_STREQ(fe_notice_title(), "Kelvaro CD32 - Non riesco a salvare nello slot 1: disco pieno");
    // Compared inside EXPECT_TRUE so that a failure does not print two states of 2 MB.
    EXPECT_TRUE(kv_test::read_bytes(slot) == before) << "the earlier save is intact";
    // The new state goes to a temporary name beside the slot, and a failed save must remove it.
    EXPECT_FALSE(kv_test::fs::exists(host_temp_name(slot.string())));
    // Six frames have run since the first save, so returning to saved_at shows that the kept file
    // still loads.
    fe_load_state(1);
    EXPECT_EQ(standin::messages.back(), "Stato dello slot 1 caricato");
    EXPECT_EQ(bus::clock->frame_no, saved_at);
}
#endif
#endif

}  // namespace
