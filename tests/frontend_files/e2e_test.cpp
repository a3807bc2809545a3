// The real runner in a window of a private X server: the first run with a
// disc image, the file chooser (a stand-in zenity), the message boxes
// answered as a player would, the shortcut in a temporary home, and the save
// slots and restart through the menu's scripted keys and real key presses.
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "files.h"
#include "process.h"

namespace {

using kv_test::fs::path;
using kv_test::quote;

// Scancodes for KV_KEYS.
constexpr int F1 = 58, ESC = 41, PGUP = 75, DOWN = 81, RIGHT = 79, RET = 40;

std::string keys(int first_pass, std::initializer_list<int> codes) {
    std::string s;
    int pass = first_pass;
    for (int c : codes) {
        if (!s.empty()) s += ',';
        s += std::to_string(pass++);
        s += ':';
        s += std::to_string(c);
    }
    return s;
}

struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // 0x00RRGGBB
    uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
    bool has(uint32_t colour) const { return std::find(px.begin(), px.end(), colour) != px.end(); }
};

Picture load_bmp(const path& file) {
    Picture p;
    SDL_Surface* s = SDL_LoadBMP(file.c_str());
    if (!s) return p;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(s);
    if (!c) return p;
    p.w = c->w;
    p.h = c->h;
    p.px.resize(size_t(p.w) * p.h);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            p.px[size_t(y) * p.w + x] = static_cast<uint32_t*>(c->pixels)[y * c->pitch / 4 + x] & 0xFFFFFF;
    SDL_FreeSurface(c);
    return p;
}

class Runner : public ::testing::Test {
protected:
    kv_test::TempDir dir;
    path prog, home, bin, out;

    void SetUp() override {
        prog = dir.path / "Giochi" / "Kelvaro";
        home = dir.path / "home";
        bin = dir.path / "bin";
        out = dir.path / "out";
        for (const path& p : {prog, home, bin, out}) kv_test::fs::create_directories(p);
        kv_test::fs::copy_file(KELVARO_BIN, prog / "Kelvaro");
        settings("[remaster]\nskip_intro=0\nfast_load=0\n[sistema]\nui_language=0\n");
    }
    void TearDown() override {
        if (const char* keep = std::getenv("KV_TEST_PICTURES"))
            for (const auto& e : kv_test::fs::directory_iterator(out))
                kv_test::fs::copy_file(e.path(), path(keep) / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + e.path().filename().string()),
                                       kv_test::fs::copy_options::overwrite_existing);
    }
    void settings(const std::string& text) { std::ofstream(prog / "kv.ini") << text; }
    path data() const { return prog / "Kelvaro_data"; }
    std::string log() const { return kv_test::read_text(data() / "log.txt"); }
    std::string boxes() const { return kv_test::read_text(out / "boxes.txt"); }
    long box_count() const {
        const std::string b = boxes();
        return std::count(b.begin(), b.end(), '\n');
    }

    // A stand-in zenity: a file selection prints STANDIN_PICK or is cancelled.
    void zenity(const std::string& pick) {
        const path z = bin / "zenity";
        std::ofstream(z) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " << quote((out / "zenity.txt").string())
                         << "; done\ncase \"$*\" in *--file-selection*)\n"
                         << (pick.empty() ? "  exit 1;;\n" : "  printf '%s\\n' " + quote(pick) + "; exit 0;;\n")
                         << "esac\nexit 0\n";
        kv_test::fs::permissions(z, kv_test::fs::perms::owner_all);
    }

    // Runs the program in its folder with the message boxes answered.
    int run(const std::string& env, const std::string& args = "", const std::string& path_var = "") {
        const std::string p = path_var.empty() ? bin.string() + ":/usr/bin:/bin" : path_var;
        const std::string cmd = "cd " + quote(prog.string()) + " && " + quote(ANSWER_BOXES) + " " +
                                quote(out.string()) + " env -u KV_DATA -u KV_STDERR HOME=" + quote(home.string()) +
                                " PATH=" + quote(p) + " " + env + " ./Kelvaro " + args;
        const auto r = kv_test::run_command(cmd);
        output = r.output;
        return r.status;
    }
    std::string output;  // of the last run

    // A disc: the given program as KVCD at the root, one audio track.
    path disc(const std::string& kvcd_hunk) {
        const path tree = dir.path / "tree", cd = dir.path / "cd";
        kv_test::fs::create_directories(tree);
        kv_test::fs::create_directories(cd);
        kv_test::fs::copy_file(kvcd_hunk, tree / "KVCD", kv_test::fs::copy_options::overwrite_existing);
        auto r = kv_test::run_command(std::string(KV_GENISOIMAGE) + " -quiet -o " + quote((cd / "data.bin").string()) +
                                      " " + quote(tree.string()));
        EXPECT_EQ(r.status, 0) << r.output;
        dir.write("cd/audio.bin", std::string(2352 * 20, '\0'));
        dir.write("cd/Disco di prova.cue",
                  "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                  "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
        return cd / "Disco di prova.cue";
    }

    // An installed data folder holding the busy program of the state tests.
    void installed_busy_machine() {
        kv_test::fs::create_directories(data());
        kv_test::fs::copy_file(BUSY_MACHINE_HUNK, data() / "KVCD");
        kv_test::write_cd_track(data() / "track02.bin", 44100 * 4,
                                [](int i) { return kv_test::CdFrame{int16_t(i * 37), int16_t(-i * 11)}; });
        std::string bytes;
        for (int i = 0; i < 1000; ++i) bytes.push_back(char(i * 7 + i / 13));
        dir.write("Giochi/Kelvaro/Kelvaro_data/data.bin", bytes);
        dir.write("Giochi/Kelvaro/Kelvaro_data/installed.ok", "prova\n");
    }
    long long final_frame() const {
        std::smatch m;
        const std::string l = log();
        return std::regex_search(l, m, std::regex(R"(\[fine\] frame del gioco (\d+))")) ? std::stoll(m[1]) : -1;
    }
    path desktop_entry() const { return home / "Desktop" / "Kelvaro CD32.desktop"; }
};

TEST_F(Runner, CueArgumentInstallsShowsProgressMakesTheShortcutAndBootsTheGame) {
    const path cue = disc(STILL_SCREEN_HUNK);
    ASSERT_EQ(run("KV_FAST=1 KV_FRAMES=40 KV_SHOT=" + quote((out / "game.bmp").string()) +
                      " KV_INSTALL_SHOT=" + quote((out / "install.bmp").string()),
                  quote(cue.string())),
              0)
        << output << log();
    EXPECT_EQ(kv_test::read_text(data() / "installed.ok"), cue.string() + "\n");
    EXPECT_EQ(boxes(), "") << "no box on a good installation";

    const Picture inst = load_bmp(out / "install.bmp");
    ASSERT_EQ(inst.w, 720);
    ASSERT_EQ(inst.h, 240);
    EXPECT_EQ(inst.at(5, 5), 0x0A0E22u);
    EXPECT_EQ(inst.at(86, 100), 0xD69E52u);
    EXPECT_EQ(inst.at(629, 135), 0x468CFFu) << "the bar is full";

    const std::string entry = kv_test::read_text(desktop_entry());
    EXPECT_NE(entry.find("Exec=\"" + (prog / "Kelvaro").string() + "\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Path=" + prog.string() + "\n"), std::string::npos);
    EXPECT_EQ(kv_test::read_text(home / ".local/share/applications/Kelvaro CD32.desktop"), entry);
    EXPECT_TRUE(kv_test::fs::exists(prog / "kelvaro-cd32.png"));

    // The game window ran the installed program: its selection screen.
    EXPECT_NE(log().find("[hle] KVCD caricato"), std::string::npos) << output << log();
    const Picture game = load_bmp(out / "game.bmp");
    ASSERT_GT(game.w, 0) << "no screenshot";
    EXPECT_TRUE(game.has(0xFFAA44) && game.has(0x4488FF)) << "the program's picture";
}

TEST_F(Runner, WithoutArgumentTheChosenImageIsInstalled) {
    const path cue = disc(STILL_SCREEN_HUNK);
    zenity(cue.string());
    ASSERT_EQ(run("KV_FAST=1 KV_FRAMES=5"), 0) << output << log();
    EXPECT_EQ(kv_test::read_text(data() / "installed.ok"), cue.string() + "\n");
    EXPECT_NE(kv_test::read_text(out / "zenity.txt").find("--file-selection\n--title=Scegli il file .cue di Kelvaro (CD32)\n"),
              std::string::npos);
    EXPECT_EQ(box_count(), 1) << boxes();  // the first-run note
    EXPECT_NE(log().find("Prima esecuzione"), std::string::npos);
    EXPECT_TRUE(kv_test::fs::exists(desktop_entry()));
}

TEST_F(Runner, CancelledChoiceEndsWithStatusOneAfterItsBox) {
    zenity("");
    EXPECT_EQ(run("KV_FAST=1 KV_FRAMES=5"), 1);
    EXPECT_EQ(box_count(), 2) << boxes();
    EXPECT_NE(log().find("Serve l'immagine CD (.cue) per installare il gioco."), std::string::npos) << output << log();
    EXPECT_EQ(log().find("[hle] KVCD"), std::string::npos) << "no game window";
}

TEST_F(Runner, NoChooserTellsHowToGiveTheImage) {
    EXPECT_EQ(run("KV_FAST=1 KV_FRAMES=5", "", bin.string()), 1);
    EXPECT_EQ(box_count(), 2) << boxes();
    EXPECT_NE(log().find("Avvia il programma con il percorso del file .cue"), std::string::npos) << output << log();
}

TEST_F(Runner, FailingInstallationShowsItsError) {
    dir.write("cd/audio_first.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n  TRACK 02 AUDIO\n");
    EXPECT_EQ(run("KV_FAST=1 KV_FRAMES=5", quote((dir.path / "cd/audio_first.cue").string())), 1);
    EXPECT_EQ(boxes().rfind("Kelvaro CD32 - installazione ", 0), 0u) << boxes();
    EXPECT_NE(log().find("Il .cue non sembra quello di Kelvaro CD32"), std::string::npos) << output << log();
    EXPECT_FALSE(kv_test::fs::exists(desktop_entry()));
}

TEST_F(Runner, ProgramPathTooLongForTheShortcutGetsNone) {
    const path cue = disc(STILL_SCREEN_HUNK);
    path deep = dir.path;
    for (int i = 0; i < 3; ++i) deep /= std::string(200, char('a' + i));
    kv_test::fs::create_directories(deep);
    kv_test::fs::rename(prog, deep / "Kelvaro");
    prog = deep / "Kelvaro";
    ASSERT_EQ(run("KV_FAST=1 KV_FRAMES=5", quote(cue.string())), 0) << output << log();
    EXPECT_NE(log().find("[collegamento] percorso del programma troppo lungo: collegamento non creato"),
              std::string::npos)
        << output << log();
    EXPECT_FALSE(kv_test::fs::exists(desktop_entry()));
    EXPECT_TRUE(kv_test::fs::exists(data() / "installed.ok"));
}

// One frame per pass while the menu is closed; none while it is open.
TEST_F(Runner, MenuLoadReplaysTheFramesThatFollowedTheMenuSave) {
    installed_busy_machine();
    // Save at pass 23 (19 frames run), close at 24; passes 24-60 run 37 frames.
    ASSERT_EQ(run("KV_FAST=1 KV_FRAMES=60 KV_SHOT=" + quote((out / "after_save.bmp").string()) +
                  " KV_KEYS=" + keys(20, {F1, PGUP, DOWN, RET, ESC})),
              0)
        << output << log();
    EXPECT_EQ(final_frame(), 19 + 37);
    ASSERT_TRUE(kv_test::fs::exists(data() / "saves/stato1.kvs"));

    // Load at pass 9, which closes the menu: passes 9-45 run 37 frames.
    ASSERT_EQ(run("KV_FAST=1 KV_FRAMES=45 KV_SHOT=" + quote((out / "after_load.bmp").string()) +
                  " KV_KEYS=" + keys(5, {F1, PGUP, DOWN, DOWN, RET})),
              0)
        << output << log();
    EXPECT_EQ(final_frame(), 19 + 37);
    const Picture a = load_bmp(out / "after_save.bmp"), b = load_bmp(out / "after_load.bmp");
    ASSERT_GT(a.w, 0);
    EXPECT_TRUE(a.w == b.w && a.px == b.px) << "the same picture 37 frames after the save and after the load";

    // Without the load the same pass shows another frame.
    ASSERT_EQ(run("KV_FAST=1 KV_FRAMES=45 KV_SHOT=" + quote((out / "no_load.bmp").string())), 0);
    EXPECT_FALSE(load_bmp(out / "no_load.bmp").px == a.px);
}

TEST_F(Runner, EmptySlotKeepsTheMenuOpenAndRestartGoesBackToTheStart) {
    installed_busy_machine();
    // Slot 2 (Right on the slot row), load: empty, so the menu stays open
    // from pass 5 to the end and no frame runs after the fourth.
    ASSERT_EQ(run("KV_FAST=1 KV_FRAMES=14 KV_SHOT=" + quote((out / "empty_slot.bmp").string()) +
                  " KV_KEYS=" + keys(5, {F1, PGUP, RIGHT, DOWN, DOWN, RET})),
              0)
        << output << log();
    EXPECT_EQ(final_frame(), 4);
    EXPECT_FALSE(kv_test::fs::exists(data() / "saves/stato2.kvs"));

    // Restart (asked twice) at pass 39 closes the menu; passes 39-50 run 12 frames.
    ASSERT_EQ(run("KV_FAST=1 KV_FRAMES=50 KV_KEYS=" +
                  keys(30, {F1, PGUP, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, RET, RET})),
              0)
        << output << log();
    EXPECT_EQ(final_frame(), 12);
}

TEST_F(Runner, HotkeysSaveAndLoadTheSlot) {
    installed_busy_machine();
    const std::string x = "xdotool search --sync --onlyvisible --name ";
    // The window is the final one once the machine has started (its first
    // log line): a window tried for OpenGL may come first.
    const std::string started = "for i in $(seq 1200); do grep -q KVCD Kelvaro_data/log.txt 2>/dev/null && break; "
                                "kill -0 $pid || break; sleep 0.1; done";
    const std::string drive =
        "(" + started + "; id=$(" + x +
        "'Kelvaro CD32 \\[F1' | head -1) && xdotool windowfocus --sync $id && xdotool key F5 && " + x +
        "'stato salvato nello slot 1' >/dev/null && xdotool key F9 && " + x +
        "'slot 1 caricato' >/dev/null && echo driven > " + quote((out / "driven.txt").string()) +
        "; xdotool key Escape Page_Up Down Down Down Down Down Down Down Return Return) &";
    // Paced at 50 passes a second; the menu's quit ends it long before 3000.
    const std::string cmd = "cd " + quote(prog.string()) + " && { env -u KV_DATA -u KV_STDERR HOME=" +
                            quote(home.string()) + " KV_FRAMES=3000 timeout 120 ./Kelvaro & pid=$!; " + drive +
                            " wait $pid; }";
    ASSERT_EQ(kv_test::run_command(cmd).status, 0) << output << log();
    EXPECT_EQ(kv_test::read_text(out / "driven.txt"), "driven\n");
    EXPECT_TRUE(kv_test::fs::exists(data() / "saves/stato1.kvs"));
    EXPECT_LT(final_frame(), 2500) << "ended by the menu's quit";
}

// With rewind on (30 s), a game that stores its NV item every frame and is
// paused at pass 40: the item's file holds the newest store while the game
// runs, so a runner killed then loses nothing.
TEST_F(Runner, WithRewindOnTheNewestSaveIsInItsFileWhenTheRunnerIsKilled) {
    kv_test::fs::create_directories(data());
    kv_test::fs::copy_file(NV_EVERY_FRAME_HUNK, data() / "KVCD");
    dir.write("Giochi/Kelvaro/Kelvaro_data/installed.ok", "prova\n");
    settings("[remaster]\nskip_intro=0\nfast_load=0\n[sistema]\nui_language=0\nrewind=30\n");
    const path item = data() / "saves" / "Kv_Clock_count.nv";
    const std::string pause_at_40 = "KV_FAST=1 KV_HOTKEYS=40:19";
    // What the item holds once the game is paused, from a run that ends.
    ASSERT_EQ(run(pause_at_40 + " KV_FRAMES=60"), 0) << output << log();
    const std::vector<uint8_t> paused = kv_test::read_bytes(item);
    ASSERT_EQ(paused.size(), 10u) << log();
    ASSERT_GT(paused[0] << 8 | paused[1], 30) << "a store every frame";
    kv_test::fs::remove(item);

    char want[8];
    std::snprintf(want, sizeof want, "%02x%02x", paused[0], paused[1]);
    const std::string f = quote(item.string());
    const std::string cmd =
        "cd " + quote(prog.string()) +
        " && { env -u KV_DATA -u KV_STDERR HOME=" + quote(home.string()) + " " + pause_at_40 +
        " KV_FRAMES=1000000 ./Kelvaro & pid=$!; " +
        "for _ in $(seq 1200); do [ \"$(od -An -tx1 -N2 " + f +
        " 2>/dev/null | tr -d ' \\n')\" = " + want +
        " ] && echo stored && break; kill -0 $pid || break; sleep 0.05; done; " +
        "kill -9 $pid; wait $pid; }";
    const auto r = kv_test::run_command(cmd);
    EXPECT_NE(r.output.find("stored"), std::string::npos) << r.output << log();
    EXPECT_EQ(kv_test::read_bytes(item), paused) << "the newest save survives the kill";
}

#ifndef _WIN32
// A small tmpfs at `at` for the test: a disk that really fills up, root
// included. Skips where mounting is not allowed.
struct ScratchDisk {
    path at;
    bool ok = false;
    ScratchDisk(const path& where, const char* options) : at(where) {
        kv_test::fs::create_directories(at);
        ok = kv_test::run_command("mount -t tmpfs -o " + std::string(options) + " kvtest " + quote(at.string())).status == 0;
    }
    ~ScratchDisk() {
        if (ok) kv_test::run_command("umount " + quote(at.string()));
    }
};

// F5 on a full disk: the window title and a message over the running game
// say so, in the interface's language; without F5 the same pass shows the
// same picture without the message, which sits low in the middle.
TEST_F(Runner, CannotSaveIsToldOverTheRunningGame) {
    ScratchDisk disk(data(), "size=2m");  // the game fits, a 2.6 MB state does not
    if (!disk.ok) GTEST_SKIP() << "no tmpfs can be mounted here";
    installed_busy_machine();
    struct Case {
        int lang;
        const char* hotkeys;
        const char* logged;  // null: no notice
        const char* shot;
    } cases[] = {
        {0, "20:62", "[avviso] Non riesco a salvare nello slot 1: disco pieno", "cannot_save_it.bmp"},
        {1, "20:62", "[avviso] Cannot save in slot 1: the disk is full", "cannot_save_en.bmp"},
        {0, "", nullptr, "no_save.bmp"},
    };
    Picture plain;
    for (const Case& c : cases) {
        settings(std::string("[remaster]\nskip_intro=0\nfast_load=0\n[sistema]\nui_language=") + char('0' + c.lang) + "\n");
        ASSERT_EQ(run(std::string("KV_FAST=1 KV_FRAMES=40 KV_HOTKEYS=") + c.hotkeys + " KV_SHOT=" + quote((out / c.shot).string())), 0)
            << output << log();
        const Picture p = load_bmp(out / c.shot);
        ASSERT_GT(p.w, 0) << c.shot;
        if (c.logged) {
            EXPECT_NE(log().find(c.logged), std::string::npos) << output << log();
        } else {
            EXPECT_EQ(log().find("[avviso]"), std::string::npos) << output << log();
            plain = p;
        }
        EXPECT_FALSE(kv_test::fs::exists(data() / "saves/stato1.kvs"));
    }
    // The message: where the game pictures differ (the side panels, between
    // which the game is shown, follow the language), all of it low down.
    for (const char* shot : {"cannot_save_it.bmp", "cannot_save_en.bmp"}) {
        const Picture p = load_bmp(out / shot);
        ASSERT_TRUE(p.w == plain.w && p.h == plain.h) << shot;
        int differing = 0, outside = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = p.w / 5; x < p.w * 4 / 5; ++x)
                if (p.at(x, y) != plain.at(x, y)) {
                    ++differing;
                    outside += y < p.h * 3 / 4;
                }
        EXPECT_GT(differing, p.w * p.h / 100) << shot;
        EXPECT_EQ(outside, 0) << shot;
    }
}

// A second runner on a data folder in use says so and leaves the folder
// alone (the first one's log is kept whole); a temporary file left by an
// earlier run that was killed is removed at the next start, other files stay.
TEST_F(Runner, OneRunnerPerDataFolderAndStaleTemporariesGo) {
    installed_busy_machine();
    for (const char* name : {"saves/stato1.kvs.4242.tmp", "saves/stato2.kvs.tmp", "screenshot/kv_1.bmp.77.tmp",
                             "kv.ini.99.tmp", "saves/App_Item.nv.31.tmp", "saves/note.tmp", "saves/stato3.kvs"})
        dir.write("Giochi/Kelvaro/Kelvaro_data/" + std::string(name), "x");
    // kv.ini's own folder holds the player's other files too: only its temporaries go.
    for (const char* name : {"kv.ini.98.tmp", "notes.ini.tmp"}) dir.write("Giochi/Kelvaro/" + std::string(name), "x");
    const std::string started = "for i in $(seq 1200); do grep -q KVCD Kelvaro_data/log.txt 2>/dev/null && break; "
                                "kill -0 $pid || break; sleep 0.1; done";
    const std::string second = "env -u KV_DATA -u KV_STDERR HOME=" + quote(home.string()) + " KV_FRAMES=5 ./Kelvaro 2> " +
                               quote((out / "second.txt").string()) + "; echo $? > " + quote((out / "second_status.txt").string());
    const std::string cmd = "cd " + quote(prog.string()) + " && { env -u KV_DATA -u KV_STDERR HOME=" + quote(home.string()) +
                            " KV_FRAMES=100000 timeout 120 ./Kelvaro & pid=$!; " + started + "; cp Kelvaro_data/log.txt " +
                            quote((out / "first_log.txt").string()) + "; " + quote(ANSWER_BOXES) + " " + quote(out.string()) +
                            " sh -c " + quote(second) + "; kill -TERM $pid; wait $pid; }";
    kv_test::run_command(cmd);
    EXPECT_EQ(kv_test::read_text(out / "second_status.txt"), "1\n");
    EXPECT_NE(kv_test::read_text(out / "second.txt").find("Kelvaro CD32 è già in esecuzione con la cartella dati"),
              std::string::npos)
        << kv_test::read_text(out / "second.txt");
    EXPECT_EQ(box_count(), 1) << boxes();
    const std::string first = kv_test::read_text(out / "first_log.txt");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(log().compare(0, first.size(), first), 0) << "the first runner's log was left alone";
    EXPECT_EQ(log().find('\0'), std::string::npos);
    for (const char* gone : {"saves/stato1.kvs.4242.tmp", "saves/stato2.kvs.tmp", "screenshot/kv_1.bmp.77.tmp", "kv.ini.99.tmp",
                             "saves/App_Item.nv.31.tmp"})
        EXPECT_FALSE(kv_test::fs::exists(data() / gone)) << gone;
    EXPECT_FALSE(kv_test::fs::exists(prog / "kv.ini.98.tmp"));
    EXPECT_TRUE(kv_test::fs::exists(prog / "notes.ini.tmp")) << "a file of the player's beside kv.ini is kept";
    for (const char* kept : {"saves/note.tmp", "saves/stato3.kvs"}) EXPECT_TRUE(kv_test::fs::exists(data() / kept)) << kept;
}

// The data folder's path is checked at start: one too long for the paths
// built from it is refused with a message saying so.
TEST_F(Runner, DataFolderTooLongIsRefusedAtStart) {
    installed_busy_machine();
    struct Case {
        size_t length;
        int status;
    } cases[] = {{1020, 1}, {1018, 1}, {768, 1}, {767, 0}};
    for (const Case& c : cases) {
        path folder = dir.path / "lunga";
        while (folder.string().size() + 101 < c.length) folder /= std::string(100, 'd');
        folder /= std::string(c.length - folder.string().size() - 1, 'e');
        ASSERT_EQ(folder.string().size(), c.length);
        kv_test::fs::create_directories(folder);
        kv_test::fs::copy(data(), folder, kv_test::fs::copy_options::recursive | kv_test::fs::copy_options::overwrite_existing);
        EXPECT_EQ(run("KV_FAST=1 KV_FRAMES=5 KV_DATA=" + quote(folder.string())), c.status) << c.length << output;
        if (c.status) {
            EXPECT_NE(output.find("Il percorso della cartella dati è troppo lungo (" + std::to_string(c.length) +
                                  " caratteri, al massimo 767)"),
                      std::string::npos)
                << output;
        } else {
            EXPECT_NE(kv_test::read_text(folder / "log.txt").find("[fine]"), std::string::npos) << c.length;
        }
        kv_test::fs::remove_all(dir.path / "lunga");
    }
}
#endif

}  // namespace
