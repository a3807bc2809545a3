// The first run inside the test process, with SDL's dummy video driver: the
// .cue argument, the decision, the chooser (a stand-in zenity), the
// installation from a genisoimage disc, the progress window and the shortcut.
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "files.h"
#include "frontend/first_run.h"
#include "frontend/frontend.h"
#include "lang/lang.h"
#include "pictures.h"
#include "platform/shortcut_text.h"
#include "process.h"
#include "standins.h"

namespace {

using kv_test::fs::path;

TEST(CueArgument, TheLastLongEnoughCueNameIsTheImage) {
    // The table fixes three rules: the suffix matches in upper or lower case, a bare ".cue" is not
    // a name, and the last match wins. In {"prog", "a.cue", ".CUE"} the last entry is skipped for
    // its length, so "a.cue" remains the answer.
    struct Case {
        std::vector<const char*> args;
        const char* want;
    } cases[] = {
        {{"prog", "a.CUE", "b.txt", "c.cue"}, "c.cue"},
        {{"prog", "x.cue", "y.txt"}, "x.cue"},
        {{"prog", ".cue"}, nullptr},
        {{"prog", "a.cue", ".CUE"}, "a.cue"},
        {{"prog", "A.Cue"}, "A.Cue"},
        {{"prog", "disc.cue.bak"}, nullptr},
        {{"c.cue"}, nullptr},  // the program's own name is no argument
        {{"prog"}, nullptr},
    };
    for (auto& c : cases) {
        // The vector holds no null pointer after its last entry, so only the count bounds the
        // search.
        const char* got = first_run_cue_argument(int(c.args.size()), const_cast<char**>(c.args.data()));
        if (!c.want)
            EXPECT_EQ(got, nullptr) << c.args.back();
        else
            EXPECT_STREQ(got, c.want);
    }
}

// GoogleTest allows one stderr capture at a time, so f must not call stderr_of itself.
std::string stderr_of(const std::function<void()>& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

class FirstRun : public ::testing::Test {
protected:
    kv_test::TempDir dir;
    path bin, home, zenity_log;
    std::string old_path, old_home;

    void SetUp() override {
        standin::reset();
        ui_lang = 0;
        bin = dir.path / "bin";
        home = dir.path / "home";
        zenity_log = dir.path / "zenity.log";
        kv_test::fs::create_directories(bin);
        kv_test::fs::create_directories(home);
        // Only the name is set; the folder is not created, so a test begins without installed.ok,
        // as on a first run.
        std::snprintf(frontend::runner.data_folder, sizeof frontend::runner.data_folder, "%s/Kelvaro_data", dir.str().c_str());
        // Copied into strings because the setenv calls below may invalidate the pointers from
        // getenv.
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        // bin comes first so that a zenity placed there is found before one in /usr/bin.
        setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
        setenv("HOME", home.string().c_str(), 1);
        setenv("ZENITY_LOG", zenity_log.string().c_str(), 1);
        // Without XDG_DATA_HOME the standard default of .local/share under HOME applies, which is
        // where menu_entry looks.
        unsetenv("XDG_DATA_HOME");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // SDL picks its video driver during SDL_Init, so this must be set before that call.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // A failure here skips the test body, but TearDown still runs and puts PATH and HOME back.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override {
        SDL_Quit();
        setenv("PATH", old_path.c_str(), 1);
        setenv("HOME", old_home.c_str(), 1);
        unsetenv("STANDIN_PICK");
    }

    // A zenity that logs its arguments; a file selection prints STANDIN_PICK,
    // or reports a cancel when that is unset.
    void install_zenity() {
        const path z = bin / "zenity";
        // The temporary stream closes at the end of the statement, so the script is complete on
        // disk before it is run. It writes one argument per line and a line "--" after each call,
        // so a test can compare a whole argument list, spaces included.
        std::ofstream(z) << "#!/bin/sh\n"
                            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$ZENITY_LOG\"; done\n"
                            "echo -- >> \"$ZENITY_LOG\"\n"
                            "case \"$*\" in *--file-selection*)\n"
                            "  [ -n \"$STANDIN_PICK\" ] || exit 1\n"
                            "  printf '%s\\n' \"$STANDIN_PICK\"; exit 0;;\n"
                            "esac\nexit 0\n";
        kv_test::fs::permissions(z, kv_test::fs::perms::owner_all);
    }

    // A disc with KVCD at the root of its data track and two audio tracks.
    path make_disc(const std::string& name, const std::string& kvcd = "main program") {
        const path tree = dir.path / (name + "_tree");
        const path cd = dir.path / (name + "_cd");
        kv_test::fs::create_directories(cd);
        dir.write(name + "_tree/KVCD", kvcd);
        // 3000 bytes take two 2048-byte sectors, the second only partly filled.
        dir.write(name + "_tree/DATA/FILE.BIN", std::string(3000, 'd'));
        const path iso = dir.path / (name + ".iso");
        auto r = kv_test::run_command(std::string(KV_GENISOIMAGE) + " -quiet -o " + kv_test::quote(iso.string()) +
                                      " " + kv_test::quote(tree.string()));
        // An ASSERT would need a void function, and this one returns a path.
        EXPECT_EQ(r.status, 0) << r.output;
        kv_test::fs::copy_file(iso, cd / "data.bin");
        // 2352 bytes are one raw CD audio sector, so the tracks last 10 and 5 sectors, 23520 and
        // 11760 bytes. The different fill letters show which file a copied track came from.
        dir.write(name + "_cd/a2.bin", std::string(2352 * 10, 'a'));
        dir.write(name + "_cd/a3.bin", std::string(2352 * 5, 'b'));
        // The FILE names carry no folder, so the bins have to be found beside the .cue.
        dir.write(name + "_cd/" + name + ".cue",
                  "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                  "FILE \"a2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                  "FILE \"a3.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
        return cd / (name + ".cue");
    }

    // The tests expect 1 when the game is installed at the end and 0 when no image was chosen or
    // the installation failed. *log is replaced, not appended to, so each check sees the output of
    // its own run.
    int run(std::vector<const char*> args, std::string* log = nullptr) {
        int result = -1;
        std::string out = stderr_of([&] { result = first_run(int(args.size()), const_cast<char**>(args.data())); });
        if (log) *log = out;
        return result;
    }

    path desktop_entry() const { return home / "Desktop" / "Kelvaro CD32.desktop"; }
    path menu_entry() const { return home / ".local/share/applications" / "Kelvaro CD32.desktop"; }
};

// An empty path and one that does not exist both count as not installed; the tests that need a
// disc then skip instead of failing.
bool have_genisoimage() { return std::string(KV_GENISOIMAGE).size() && kv_test::fs::exists(KV_GENISOIMAGE); }

TEST_F(FirstRun, InstalledGameWithoutArgumentIsLeftAlone) {
    install_zenity();
    // The marker is the only file in the data folder, so its presence alone decides that the game
    // is installed.
    dir.write("Kelvaro_data/installed.ok", "x\n");
    std::string log;
    EXPECT_EQ(run({"prog", "notes.txt"}, &log), 1);
    EXPECT_EQ(log.find("[installa]"), std::string::npos) << log;
    EXPECT_FALSE(kv_test::fs::exists(zenity_log)) << "no box, no dialog";
    EXPECT_EQ(frontend::install_window, nullptr);
}

TEST_F(FirstRun, CueArgumentInstallsAndMakesTheShortcutAgainOnEveryInstall) {
    if (!have_genisoimage()) GTEST_SKIP() << "genisoimage not installed";
    const path cue = make_disc("first");
    std::string log;
    ASSERT_EQ(run({"prog", cue.c_str()}, &log), 1) << log;
    EXPECT_EQ(kv_test::read_text(path(frontend::runner.data_folder) / "KVCD"), "main program");
    EXPECT_EQ(kv_test::read_text(path(frontend::runner.data_folder) / "track03.bin"), std::string(2352 * 5, 'b'));
    EXPECT_EQ(kv_test::read_text(path(frontend::runner.data_folder) / "installed.ok"), cue.string() + "\n");
    EXPECT_EQ(frontend::install_window, nullptr) << "the window is gone after the installation";

    char self[1024];
    // One byte is held back for the terminator added below.
    const ssize_t self_len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(self_len, 0);
    self[self_len] = '\0';  // readlink does not end the text
    const std::string entry = kv_test::read_text(desktop_entry());
    EXPECT_NE(entry.find("Exec=" + desktop_exec_argument(self) + "\n"), std::string::npos) << entry;
    EXPECT_EQ(kv_test::read_text(menu_entry()), entry);
    struct stat st;
    ASSERT_EQ(stat(desktop_entry().string().c_str(), &st), 0);
    // Some desktops start an entry lying on the desktop only if its owner may execute it.
    EXPECT_TRUE(st.st_mode & S_IXUSR);

    // Installed, and a .cue given again: installed again, shortcut again.
    kv_test::fs::remove(desktop_entry());
    // The different KVCD text shows that the second installation replaced the first one's files.
    const path other = make_disc("second", "newer program");
    // The image is no longer the last argument here; the one after it must not hide it.
    ASSERT_EQ(run({"prog", other.c_str(), "extra-argument"}, &log), 1) << log;
    EXPECT_EQ(kv_test::read_text(path(frontend::runner.data_folder) / "KVCD"), "newer program");
    EXPECT_EQ(kv_test::read_text(path(frontend::runner.data_folder) / "installed.ok"), other.string() + "\n");
    EXPECT_TRUE(kv_test::fs::exists(desktop_entry()));
}

TEST_F(FirstRun, ChooserAnswersOrCancelsOrIsMissing) {
    if (!have_genisoimage()) GTEST_SKIP() << "genisoimage not installed";
    const path cue = make_disc("picked");
    std::string log;

    // No chooser on this system: the box says how to give the image.
    ASSERT_EQ(run({"prog"}, &log), 0);
    EXPECT_NE(log.find("Avvia il programma con il percorso del file .cue"), std::string::npos) << log;
    // 0 selects the Italian texts and 1 the English ones.
    ui_lang = 1;
    ASSERT_EQ(run({"prog"}, &log), 0);
    EXPECT_NE(log.find("Start the program with the path of the .cue file"), std::string::npos) << log;
    ui_lang = 0;

    install_zenity();
    ASSERT_EQ(run({"prog"}, &log), 0) << "cancelled";
    EXPECT_NE(log.find("Kelvaro CD32: Serve l'immagine CD (.cue) per installare il gioco.\nPuoi anche trascinare"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Prima esecuzione: scegli il file .cue"), std::string::npos);
    EXPECT_FALSE(kv_test::fs::exists(path(frontend::runner.data_folder) / "installed.ok"));

    // Drops the calls logged by the cancelled run, so the log read below belongs to the next run
    // alone.
    kv_test::fs::remove(zenity_log);
    setenv("STANDIN_PICK", cue.string().c_str(), 1);
    ASSERT_EQ(run({"prog"}, &log), 1) << log;
    EXPECT_EQ(kv_test::read_text(path(frontend::runner.data_folder) / "installed.ok"), cue.string() + "\n");
    const std::string args = kv_test::read_text(zenity_log);
    EXPECT_NE(args.find("--file-selection\n--title=Scegli il file .cue di Kelvaro (CD32)\n"
                        "--file-filter=Immagine CD (*.cue) | *.cue\n--file-filter=Tutti i file | *\n--\n"),
              std::string::npos)
        << args;

    // A path that does not exist is no choice.
    setenv("STANDIN_PICK", (dir.path / "gone.cue").string().c_str(), 1);
    // With the marker in place the run would return 1 without asking, as in
    // InstalledGameWithoutArgumentIsLeftAlone.
    kv_test::fs::remove(path(frontend::runner.data_folder) / "installed.ok");
    EXPECT_EQ(run({"prog"}, &log), 0);
}

TEST_F(FirstRun, FailingInstallationShowsItsError) {
    // The sheet starts with an audio track and x.bin is not written, yet the expected message
    // blames the .cue, not the absent bin.
    dir.write("bad/audio_first.cue", "FILE \"x.bin\" BINARY\n  TRACK 01 AUDIO\n  TRACK 02 AUDIO\n");
    std::string log;
    EXPECT_EQ(run({"prog", (dir.path / "bad/audio_first.cue").c_str()}, &log), 0);
    EXPECT_NE(log.find("[installa] Kelvaro CD32 - installazione: Il .cue non sembra quello di Kelvaro CD32\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(run({"prog", (dir.path / "missing.cue").c_str()}, &log), 0);
    EXPECT_NE(log.find("Non riesco ad aprire il file .cue"), std::string::npos) << log;
    EXPECT_FALSE(kv_test::fs::exists(desktop_entry()));
}

TEST_F(FirstRun, ProgressDrawsTheBarAndNamesTheStage) {
    // progress draws through these two globals, so the test supplies them itself instead of
    // running an installation.
    frontend::install_window = SDL_CreateWindow("t", 0, 0, 720, 240, 0);
    ASSERT_NE(frontend::install_window, nullptr) << SDL_GetError();
    frontend::install_renderer = SDL_CreateRenderer(frontend::install_window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(frontend::install_renderer, nullptr) << SDL_GetError();
    // RGB888 takes four bytes per pixel in SDL; the mask drops the unused top byte.
    auto pixel = [&](int x, int y) {
        uint32_t p = 0;
        SDL_Rect r = {x, y, 1, 1};
        SDL_RenderReadPixels(frontend::install_renderer, &r, SDL_PIXELFORMAT_RGB888, &p, 4);
        return p & 0xFFFFFF;
    };
    // The track starts at x = 90 and is 540 wide, so 0.5 ends the bar at 90 + 270 = 360. Fractions
    // outside 0 to 1 are clamped: -0.2 gives an empty bar and 7.0 a full one. NAN must count as
    // empty; it compares false with both limits, so a clamp of plain comparisons could let it
    // through.
    struct Case {
        double fraction;
        int bar_end;  // first track pixel right of the bar
    } cases[] = {{0.5, 90 + 270}, {0.0, 90}, {1.0, 90 + 540}, {-0.2, 90}, {NAN, 90}, {7.0, 90 + 540}};
    for (const Case& c : cases) {
        progress("Estraggo la traccia dati...", c.fraction);
        EXPECT_EQ(pixel(5, 5), 0x0A0E22u);
        // The frame spans x 86 to 633 and y 100 to 139, four pixels outside the bar's area of x 90
        // to 629 and y 104 to 135.
        EXPECT_EQ(pixel(86, 100), 0xD69E52u) << "frame";
        EXPECT_EQ(pixel(633, 139), 0xD69E52u) << "frame";
        // An empty bar has no pixel to look at, and a full one, ending at 630, leaves no track to
        // its right.
        if (c.bar_end > 90) {
            EXPECT_EQ(pixel(90, 104), 0x468CFFu) << c.fraction;
            EXPECT_EQ(pixel(c.bar_end - 1, 135), 0x468CFFu) << c.fraction;
        }
        if (c.bar_end < 630) {
            EXPECT_EQ(pixel(c.bar_end, 120), 0x141C3Cu) << c.fraction;
        }
        EXPECT_EQ(pixel(360, 139), 0xD69E52u);
        EXPECT_EQ(pixel(360, 140), 0x0A0E22u);
    }
    EXPECT_STREQ(SDL_GetWindowTitle(frontend::install_window), "Kelvaro - installazione: Estraggo la traccia dati...");
    // A null stage moves the bar but keeps the title.
    progress(nullptr, 0.25);
    EXPECT_STREQ(SDL_GetWindowTitle(frontend::install_window), "Kelvaro - installazione: Estraggo la traccia dati...");
    ui_lang = 1;
    const path shot = dir.path / "window.bmp";
    // Set for this one call, so that the later progress call writes no picture.
    setenv("KV_INSTALL_SHOT", shot.string().c_str(), 1);
    progress("Fatto", 1.0);
    unsetenv("KV_INSTALL_SHOT");
    EXPECT_STREQ(SDL_GetWindowTitle(frontend::install_window), "Kelvaro - installation: Fatto");
    ui_lang = 0;
    // The finished window's picture, as automated runs get it.
    SDL_Surface* bmp = SDL_LoadBMP(shot.string().c_str());
    ASSERT_NE(bmp, nullptr) << SDL_GetError();
    // SDL_LoadBMP keeps the file's own pixel layout; shot_px needs 32-bit pixels, and divides the
    // pitch by 4 because it is in bytes.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(bmp, SDL_PIXELFORMAT_RGB888, 0);
    ASSERT_NE(rgb, nullptr);
    auto shot_px = [&](int x, int y) { return static_cast<uint32_t*>(rgb->pixels)[y * rgb->pitch / 4 + x] & 0xFFFFFF; };
    EXPECT_EQ(shot_px(629, 120), 0x468CFFu) << "the full bar";
    EXPECT_EQ(shot_px(86, 100), 0xD69E52u);
    EXPECT_EQ(shot_px(5, 5), 0x0A0E22u);
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(bmp);

    // Nothing is checked here; the picture is written for people to look at when the variable
    // names a folder.
    if (const char* out = std::getenv("KV_TEST_PICTURES")) {
        progress("Copio la traccia audio 3 di 20...", 0.37);
        std::vector<uint8_t> rgba(720 * 240 * 4);
        // ABGR8888 lies in memory as R, G, B, A on a little-endian host, the byte order
        // stbi_write_png expects.
        SDL_RenderReadPixels(frontend::install_renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba.data(), 720 * 4);
        stbi_write_png((path(out) / "progress.png").string().c_str(), 720, 240, 4, rgba.data(), 720 * 4);
    }
    // The renderer goes before its window, and both globals return to null because other tests
    // read a null install_window as "no window open".
    SDL_DestroyRenderer(frontend::install_renderer);
    SDL_DestroyWindow(frontend::install_window);
    frontend::install_renderer = nullptr;
    frontend::install_window = nullptr;
}

}  // namespace
