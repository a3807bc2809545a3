// The installer program itself, in a window of the private X server this test
// runs under: unattended installs of genisoimage discs, its own pictures of
// the window read back, and a player's clicks sent with xdotool.
#include <gtest/gtest.h>
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "process.h"

extern char** environ;

namespace fs = std::filesystem;
using kv_test::quote;
using kv_test::read_text;
using kv_test::run_command;
using kv_test::TempDir;

namespace {

constexpr uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
constexpr uint32_t BRONZE = rgb(214, 158, 82), BRONZE_D = rgb(140, 104, 60), BLUE = rgb(70, 140, 255);
constexpr uint32_t GREY = rgb(140, 150, 175), OKC = rgb(150, 220, 150), ERRC = rgb(255, 120, 100);
constexpr uint32_t FILL = rgb(230, 120, 30), FILL_FAILED = rgb(140, 40, 30), TRACK = rgb(6, 8, 20);

constexpr const char* kIni = "[sistema]\nlanguage=%d\nui_language=%d\n";

std::string ini_text(int lang, int ui) {
    char buf[64];
    std::snprintf(buf, sizeof buf, kIni, lang, ui);
    return buf;
}

bool have_tools() { return std::strlen(KV_GENISOIMAGE) && std::getenv("DISPLAY"); }

// A picture the installer saved, read back as 0xRRGGBB pixels.
struct Shot {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    explicit Shot(const fs::path& bmp) {
        SDL_Surface* s = SDL_LoadBMP(bmp.c_str());
        if (!s) return;
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        if (!c) return;
        w = c->w;
        h = c->h;
        px.resize(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            std::memcpy(&px[std::size_t(y) * w], static_cast<uint8_t*>(c->pixels) + y * c->pitch, std::size_t(w) * 4);
        SDL_FreeSurface(c);
        for (auto& p : px) p &= 0xFFFFFF;
        // Pictures for a person to look at, when asked for.
        if (const char* keep = std::getenv("KV_SETUP_TEST_SHOTS")) {
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            static int n = 0;
            run_command("convert " + quote(bmp.string()) + " " +
                        quote(std::string(keep) + "/" + name + "_" + std::to_string(++n) + ".png"));
        }
    }
    uint32_t at(int x, int y) const { return px[std::size_t(y) * w + x]; }
    bool has(uint32_t colour, int x0, int y0, int x1, int y1) const {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (at(x, y) == colour) return true;
        return false;
    }
};

// The window's fixed parts, the same in every state.
void expect_frames(const Shot& s) {
    ASSERT_EQ(s.w, 960);
    ASSERT_EQ(s.h, 760);
    for (int t = 14; t < 17; ++t) EXPECT_EQ(s.at(t, 300), BRONZE) << t;  // outer frame, three thick
    EXPECT_EQ(s.at(945, 300), BRONZE);
    EXPECT_EQ(s.at(480, 14), BRONZE);
    EXPECT_EQ(s.at(21, 300), BLUE);  // inner frame
    EXPECT_EQ(s.at(938, 300), BLUE);
    EXPECT_EQ(s.at(54, 212), BRONZE_D);  // the source field's outline
    EXPECT_EQ(s.at(735, 328), BRONZE_D);  // the destination field's outline
}

// A folder laid out as the installer ships: the programs beside setup.
struct Installer {
    TempDir dir;
    fs::path folder, exe, runner;
    std::string runner_bytes;
    // script_runner: a runner stand-in that notes the folder it was started in.
    explicit Installer(bool script_runner = false) {
        folder = dir.path / "Kelvaro-pack";
        fs::create_directories(folder);
        exe = folder / "setup";
        fs::copy_file(KV_SETUP_EXE, exe);
        runner = folder / "Kelvaro";
        if (script_runner)
            dir.write("Kelvaro-pack/Kelvaro", "#!/bin/sh\npwd > started-in.txt\n");
        else if (fs::exists(KV_RUNNER_EXE))
            fs::copy_file(KV_RUNNER_EXE, runner);
        else
            dir.write("Kelvaro-pack/Kelvaro", "#!/bin/sh\necho runner stand-in\n");
        fs::permissions(runner, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        runner_bytes = read_text(runner);
        dir.write("Kelvaro-pack/README.txt", "read me\n");
        dir.write("Kelvaro-pack/LEGGIMI.txt", "leggimi\n");
        fs::create_directories(dir.path / "home");
    }
};

struct DiscFiles {
    fs::path cue, data;
    std::string track2;
};

// A data track made by genisoimage (2048-byte sectors) and one audio track.
DiscFiles make_disc(const fs::path& folder, bool data_is_fifo = false) {
    DiscFiles d;
    const fs::path tree = folder / "tree";
    fs::create_directories(tree / "DATI");
    std::FILE* f = std::fopen((tree / "KVCD").c_str(), "wb");
    std::fputs("main program bytes", f);
    std::fclose(f);
    f = std::fopen((tree / "DATI" / "ARENA.DAT").c_str(), "wb");
    std::fputs("arena", f);
    std::fclose(f);
    d.data = folder / "data.iso";
    if (data_is_fifo) {
        mkfifo(d.data.c_str(), 0644);
    } else {
        const auto r = run_command(quote(KV_GENISOIMAGE) + " -quiet -o " + quote(d.data.string()) + " " + quote(tree.string()));
        EXPECT_EQ(r.status, 0) << r.output;
    }
    for (int k = 0; k < 5000; ++k) d.track2 += char(k * 13);
    f = std::fopen((folder / "t2.bin").c_str(), "wb");
    std::fwrite(d.track2.data(), 1, d.track2.size(), f);
    std::fclose(f);
    d.cue = folder / "Disc.cue";
    f = std::fopen(d.cue.c_str(), "w");
    std::fputs("FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
               "FILE \"t2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n", f);
    std::fclose(f);
    return d;
}

// A PDF with two JPEG page images and one image that is not a JPEG.
std::string manual_pdf() {
    std::string pdf = "%PDF-1.4\n";
    const std::string pages[] = {std::string("\xFF\xD8\xFF\xE0 page one \xFF\xD9", 16),
                                 std::string("\xFF\xD8\xFF\xE0 page two!\xFF\xD9", 16)};
    pdf += "1 0 obj << /Filter /DCTDecode >>\nstream\r\n" + pages[0] + "\r\nendstream\nendobj\n";
    pdf += "2 0 obj << /Filter /DCTDecode >>\nstream\nnot a jpeg at all\nendstream\nendobj\n";
    pdf += "3 0 obj << /Filter /DCTDecode >>\nstream\n" + pages[1] + "\nendstream\nendobj\n%%EOF\n";
    return pdf;
}

// The installer as a child process with extra environment; its standard error
// goes to err_path.
struct Child {
    pid_t pid = -1;
    int status = -1;
    Child(const fs::path& exe, const std::map<std::string, std::string>& env, const fs::path& err_path) {
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (!env.count(v.substr(0, v.find('=')))) vars.push_back(v);
        }
        for (const auto& [k, v] : env) vars.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string path = exe.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    // True once it has ended; waits at most the given time.
    bool wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (pid > 0) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                pid = -1;
                return true;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Waits for a condition the program brings about; false when it never does.
template <typename F>
bool eventually(F done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Clicks on the installer's window (KV_SETUP_TRACE on) one at a time: the
// first once the window is on screen, each next one once the program has
// taken the one before, so every click meets the screen it was aimed at.
struct Clicks {
    std::string wid;
    fs::path err;
    long taken = 0;
    long count(const std::string& what) const {
        const std::string text = read_text(err);
        long n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    bool ready() const {
        return eventually([&] { return count("[setup] finestra pronta\n") > 0; });
    }
    // A click; its xdotool's output unless it went out. A server too busy to
    // take a connection got nothing, so that is tried again.
    std::string send(int x, int y) const {
        for (int tries = 0;; ++tries) {
            const auto r = run_command(quote(KV_XDOTOOL) + " mousemove --window " + wid + " " + std::to_string(x) +
                                       " " + std::to_string(y) + " click 1");
            if (r.status == 0) return "";
            if (r.output.find("Can't open display") == std::string::npos || tries == 50) return r.output + "\n";
        }
    }
    // One click, taken.
    void operator()(int x, int y) {
        EXPECT_EQ(send(x, y), "");
        ++taken;
        EXPECT_TRUE(eventually([&] { return count("[setup] clic a ") >= taken; }))
            << "the click at " << x << "," << y << " was not taken\n" << read_text(err);
    }
};

#define NEED_TOOLS()                                                              \
    if (!have_tools()) GTEST_SKIP() << "needs genisoimage and an X server (run it through with_display.sh)"

TEST(SetupProgram, UnattendedInstallWritesTheWholeDestination) {
    NEED_TOOLS();
    Installer in;
    const DiscFiles disc = make_disc(in.dir.path / "disc");
    const fs::path manual = in.dir.write("scans/Manuale.PDF", manual_pdf());
    const fs::path dest = in.dir.path / "Giochi" / "Kelvaro";
    const fs::path shot = in.dir.path / "done.bmp";
    Child setup(in.exe,
                {{"KV_SETUP_SRC", disc.cue.string()}, {"KV_SETUP_DEST", dest.string()}, {"KV_SETUP_MAN", manual.string()},
                 {"KV_SETUP_AUTO", "1"}, {"KV_SETUP_SHOT", shot.string()}, {"KV_SETUP_LANG", "0"},
                 {"HOME", (in.dir.path / "home").string()}},
                in.dir.path / "err.txt");
    ASSERT_TRUE(setup.wait());
    EXPECT_EQ(setup.status, 0) << read_text(in.dir.path / "err.txt");

    // The programs beside setup, the runner still runnable.
    EXPECT_EQ(read_text(dest / "Kelvaro"), in.runner_bytes);
    EXPECT_TRUE((fs::status(dest / "Kelvaro").permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(read_text(dest / "README.txt"), "read me\n");
    EXPECT_EQ(read_text(dest / "LEGGIMI.txt"), "leggimi\n");
    EXPECT_FALSE(fs::exists(dest / "SDL2.dll"));
    // The disc, installed from the player's image.
    const fs::path data = dest / "Kelvaro_data";
    EXPECT_EQ(read_text(data / "KVCD"), "main program bytes");
    EXPECT_EQ(read_text(data / "DATI" / "ARENA.DAT"), "arena");
    EXPECT_EQ(read_text(data / "track02.bin"), disc.track2);
    EXPECT_EQ(read_text(data / "installed.ok"), disc.cue.string() + "\n");
    EXPECT_EQ(read_text(dest / "kv.ini"), ini_text(1, 0));
    // The manual's pages under the manual slot's name, in file order.
    EXPECT_EQ(read_text(data / "extra" / "10_Manuale_p01.jpg"), std::string("\xFF\xD8\xFF\xE0 page one \xFF\xD9", 16));
    EXPECT_EQ(read_text(data / "extra" / "10_Manuale_p02.jpg"), std::string("\xFF\xD8\xFF\xE0 page two!\xFF\xD9", 16));
    EXPECT_FALSE(fs::exists(data / "extra" / "10_Manuale_p03.jpg"));
    // The desktop shortcut in the player's home.
    const std::string entry = read_text(in.dir.path / "home" / "Desktop" / "Kelvaro CD32.desktop");
    EXPECT_NE(entry.find((dest / "Kelvaro").string()), std::string::npos) << entry;
    // No temporary copy left behind.
    for (const auto& e : fs::recursive_directory_iterator(dest))
        EXPECT_EQ(e.path().string().find(".kvpart"), std::string::npos) << e.path();

    // The done screen: full bar, the message in green, "Gioca" and "Chiudi".
    const Shot s(shot);
    expect_frames(s);
    EXPECT_EQ(s.at(55, 664), FILL);
    EXPECT_EQ(s.at(904, 664), FILL);
    EXPECT_EQ(s.at(54, 656), BRONZE_D);  // the bar's outline
    EXPECT_TRUE(s.has(OKC, 54, 682, 576, 706));
    EXPECT_EQ(s.at(596, 700), BRONZE);  // "Gioca"
    EXPECT_EQ(s.at(756, 700), BRONZE);  // "Chiudi"
    EXPECT_EQ(s.at(905, 700), BRONZE);
    EXPECT_EQ(s.at(54, 540), BRONZE_D);  // the form's buttons are disabled
}

TEST(SetupProgram, InstallingIntoItsOwnFolderKeepsTheProgramsAndTheSettings) {
    NEED_TOOLS();
    for (const bool through_link : {false, true}) {
        Installer in;
        const DiscFiles disc = make_disc(in.dir.path / "disc");
        in.dir.write("Kelvaro-pack/kv.ini", "[video]\nfullscreen=1\n");
        const std::string setup_bytes = read_text(in.exe);
        fs::path dest = in.folder;
        if (through_link) {
            fs::create_directory_symlink(in.folder, in.dir.path / "same");
            dest = in.dir.path / "same";
        }
        Child setup(in.exe,
                    {{"KV_SETUP_SRC", disc.cue.string()}, {"KV_SETUP_DEST", dest.string()}, {"KV_SETUP_AUTO", "1"},
                     {"KV_SETUP_SHOT", (in.dir.path / "s.bmp").string()}, {"HOME", (in.dir.path / "home").string()}},
                    in.dir.path / "err.txt");
        ASSERT_TRUE(setup.wait());
        EXPECT_EQ(setup.status, 0);
        EXPECT_EQ(read_text(in.runner), in.runner_bytes) << through_link;
        EXPECT_EQ(read_text(in.folder / "README.txt"), "read me\n") << through_link;
        EXPECT_EQ(read_text(in.exe), setup_bytes) << through_link;
        EXPECT_EQ(read_text(in.folder / "kv.ini"), "[video]\nfullscreen=1\n") << through_link;
        EXPECT_TRUE(fs::exists(in.folder / "Kelvaro_data" / "installed.ok")) << through_link;
        const Shot s(in.dir.path / "s.bmp");
        EXPECT_EQ(s.at(55, 664), FILL) << through_link;  // done, not failed
    }
}

TEST(SetupProgram, FormPictureInBothLanguages) {
    NEED_TOOLS();
    Installer in;
    const DiscFiles disc = make_disc(in.dir.path / "disc");
    struct {
        int ui;
        bool valid;
    } cases[] = {{0, true}, {1, true}, {0, false}};
    std::vector<std::vector<uint32_t>> language_buttons;
    for (const auto& c : cases) {
        const fs::path shot = in.dir.path / ("form" + std::to_string(c.ui) + std::to_string(c.valid) + ".bmp");
        Child setup(in.exe,
                    {{"KV_SETUP_SRC", c.valid ? disc.cue.string() : (in.dir.path / "nothing.txt").string()},
                     {"KV_SETUP_DEST", (in.dir.path / "dest").string()}, {"KV_SETUP_SHOT", shot.string()},
                     {"KV_SETUP_LANG", std::to_string(c.ui)}, {"HOME", (in.dir.path / "home").string()}},
                    in.dir.path / "err.txt");
        ASSERT_TRUE(setup.wait());
        EXPECT_EQ(setup.status, 0);
        const Shot s(shot);
        expect_frames(s);
        EXPECT_FALSE(fs::exists(in.dir.path / "dest"));  // a picture of the form installs nothing
        // "INSTALLA": two-pixel outline, inner outline inset by four.
        EXPECT_EQ(s.at(330, 680), c.valid ? BRONZE : BRONZE_D);
        EXPECT_EQ(s.at(331, 680), c.valid ? BRONZE : BRONZE_D);
        EXPECT_EQ(s.at(334, 680), c.valid ? BLUE : GREY);
        EXPECT_EQ(s.at(629, 690), c.valid ? BRONZE : BRONZE_D);
        EXPECT_EQ(s.at(54, 540), BRONZE);   // "Copertina fronte", enabled
        EXPECT_EQ(s.at(786, 50), BRONZE);   // the interface-language button
        EXPECT_EQ(s.at(54, 460), BRONZE);   // the check box
        EXPECT_EQ(s.at(65, 459), rgb(240, 96, 30));  // its tick: the shortcut is on
        // The status line: green information or a red error.
        EXPECT_TRUE(s.has(c.valid ? OKC : ERRC, 56, 237, 908, 259)) << c.ui << c.valid;
        EXPECT_FALSE(s.has(c.valid ? ERRC : OKC, 56, 237, 908, 259)) << c.ui << c.valid;
        if (c.valid) {
            std::vector<uint32_t> button;
            for (int y = 36; y < 64; ++y)
                for (int x = 788; x < 904; ++x) button.push_back(s.at(x, y));
            language_buttons.push_back(button);
        }
    }
    ASSERT_EQ(language_buttons.size(), 2u);
    EXPECT_NE(language_buttons[0], language_buttons[1]);  // "English" against "Italiano"
}

TEST(SetupProgram, ProgressThenFailureAndNoClosingMeanwhile) {
    NEED_TOOLS();
    Installer in;
    // The installation waits before the disc until the test lets go; the data
    // track is then a pipe, refused at once like a damaged file.
    const DiscFiles disc = make_disc(in.dir.path / "disc", true);
    const fs::path shot = in.dir.path / "shot.bmp";
    const fs::path err = in.dir.path / "err.txt";
    const fs::path hold = in.dir.path / "hold";
    std::fclose(std::fopen(hold.c_str(), "wb"));
    Child setup(in.exe,
                {{"KV_SETUP_SRC", disc.cue.string()}, {"KV_SETUP_DEST", (in.dir.path / "dest").string()},
                 {"KV_SETUP_AUTO", "1"}, {"KV_SETUP_SHOT", shot.string()}, {"HOME", (in.dir.path / "home").string()},
                 {"KV_SETUP_LANG", "1"}, {"KV_SETUP_HOLD", hold.string()}},
                err);
    ASSERT_TRUE(eventually([&] { return fs::exists(shot); }));
    {
        const Shot s(shot);
        expect_frames(s);
        EXPECT_EQ(s.at(55, 664), FILL);    // five per cent of the bar
        EXPECT_EQ(s.at(94, 664), FILL);
        EXPECT_EQ(s.at(100, 664), TRACK);
        EXPECT_EQ(s.at(905, 664), BRONZE_D);
        EXPECT_FALSE(s.has(BRONZE, 596, 684, 906, 730));  // no final buttons yet
        EXPECT_EQ(s.at(227, 540), BRONZE_D);              // the form is disabled
    }
    EXPECT_EQ(read_text(in.dir.path / "dest" / "Kelvaro"), in.runner_bytes);

    // Closing the window is refused while the worker runs.
    kill(setup.pid, SIGTERM);
    ASSERT_TRUE(eventually([&] { return read_text(err).find("chiusura ignorata") != std::string::npos; }));
    fs::remove(hold);

    ASSERT_TRUE(setup.wait());
    EXPECT_EQ(setup.status, 0);
    const Shot s(shot);
    expect_frames(s);
    EXPECT_EQ(s.at(55, 664), FILL_FAILED);
    EXPECT_TRUE(s.has(ERRC, 54, 682, 576, 706));
    EXPECT_EQ(s.at(756, 700), BRONZE);  // "Indietro"
    EXPECT_NE(s.at(596, 700), BRONZE);  // no "Gioca"
    EXPECT_FALSE(fs::exists(in.dir.path / "dest" / "Kelvaro_data" / "installed.ok"));
    EXPECT_FALSE(fs::exists(in.dir.path / "dest" / "kv.ini"));
}

TEST(SetupProgram, MissingRunnerEndsTheInstallation) {
    NEED_TOOLS();
    Installer in;
    fs::remove(in.runner);
    const DiscFiles disc = make_disc(in.dir.path / "disc");
    const fs::path shot = in.dir.path / "shot.bmp";
    Child setup(in.exe,
                {{"KV_SETUP_SRC", disc.cue.string()}, {"KV_SETUP_DEST", (in.dir.path / "dest").string()},
                 {"KV_SETUP_AUTO", "1"}, {"KV_SETUP_SHOT", shot.string()}, {"HOME", (in.dir.path / "home").string()}},
                in.dir.path / "err.txt");
    ASSERT_TRUE(setup.wait());
    EXPECT_EQ(setup.status, 0);
    const Shot s(shot);
    EXPECT_EQ(s.at(55, 664), FILL_FAILED);
    EXPECT_EQ(s.at(100, 664), TRACK);
    EXPECT_TRUE(s.has(ERRC, 54, 682, 576, 706));
    EXPECT_FALSE(fs::exists(in.dir.path / "dest" / "Kelvaro_data"));
    EXPECT_FALSE(fs::exists(in.dir.path / "home" / "Desktop"));
}

// The player's way: clicks on the window, a file chooser, "INSTALLA", "Chiudi".
TEST(SetupProgram, DrivenWithClicks) {
    NEED_TOOLS();
    if (!std::strlen(KV_XDOTOOL)) GTEST_SKIP() << "needs xdotool";
    Installer in;
    const DiscFiles disc = make_disc(in.dir.path / "disc");
    const fs::path png = in.dir.write("scans/front scan.png", "\x89PNG not really, but copied as it is");
    const fs::path log = in.dir.path / "zenity.log";
    // A stand-in file chooser answering by the dialog's title.
    const fs::path zenity = in.dir.write("bin/zenity",
                                         "#!/bin/sh\n"
                                         "echo \"$@\" >> " + quote(log.string()) + "\n"
                                         "case \"$*\" in\n"
                                         "  *'CD image'*|*'Immagine del CD'*) echo " + quote(disc.cue.string()) + " ;;\n"
                                         "  *'Box front'*|*'Copertina fronte'*) echo " + quote(png.string()) + " ;;\n"
                                         "  *) exit 1 ;;\n"
                                         "esac\n");
    fs::permissions(zenity, fs::perms::owner_all);
    const fs::path dest = in.dir.path / "dest";
    const fs::path home = in.dir.path / "home";
    Child setup(in.exe,
                {{"KV_SETUP_DEST", dest.string()}, {"KV_SETUP_LANG", "0"}, {"HOME", home.string()},
                 {"PATH", (in.dir.path / "bin").string() + ":" + std::getenv("PATH")}, {"KV_SETUP_TRACE", "1"}},
                in.dir.path / "err.txt");
    const auto found = run_command("timeout 120 " + quote(KV_XDOTOOL) + " search --sync --onlyvisible --name 'Kelvaro CD32 - Setup'");
    ASSERT_EQ(found.status, 0) << found.output;
    Clicks click{found.output.substr(0, found.output.find('\n')), in.dir.path / "err.txt"};
    ASSERT_TRUE(click.ready()) << read_text(in.dir.path / "err.txt");
    click(846, 50);   // "English": English interface, English game
    click(270, 414);  // "<": German
    click(270, 414);  // "<": Italian
    click(578, 414);  // ">": German
    click(65, 459);   // the shortcut box: off
    click(828, 212);  // "Scegli...": the chooser gives the disc
    click(135, 548);  // "Copertina fronte": the chooser gives the picture
    click(480, 685);  // "INSTALLA"
    // "Chiudi" appears when the installation is done; it is clicked until the
    // program ends (the last clicks may find the window gone).
    ASSERT_TRUE(eventually([&] {
        click.send(831, 707);
        return setup.wait(std::chrono::seconds(0));
    }));
    EXPECT_EQ(setup.status, 0) << read_text(in.dir.path / "err.txt");

    EXPECT_EQ(read_text(dest / "kv.ini"), ini_text(2, 1));
    EXPECT_EQ(read_text(dest / "Kelvaro_data" / "extra" / "01_Copertina_fronte.png"), read_text(png));
    EXPECT_EQ(read_text(dest / "Kelvaro_data" / "KVCD"), "main program bytes");
    EXPECT_EQ(read_text(dest / "Kelvaro"), in.runner_bytes);
    EXPECT_FALSE(fs::exists(home / "Desktop"));  // the box was cleared
    const std::string asked = read_text(log);
    EXPECT_NE(asked.find("Kelvaro CD32 CD image"), std::string::npos) << asked;  // titles in English
    EXPECT_NE(asked.find("Box front"), std::string::npos) << asked;
}

// "Cambia..." takes the chosen folder's game folder; "Gioca" starts the
// installed runner there and ends the installer.
TEST(SetupProgram, PlayStartsTheInstalledRunnerInItsFolder) {
    NEED_TOOLS();
    if (!std::strlen(KV_XDOTOOL)) GTEST_SKIP() << "needs xdotool";
    Installer in(true);
    const DiscFiles disc = make_disc(in.dir.path / "disc");
    const fs::path games = in.dir.path / "Giochi";
    fs::create_directory(games);
    const fs::path zenity = in.dir.write("bin/zenity",
                                         "#!/bin/sh\n"
                                         "case \"$*\" in\n"
                                         "  *--directory*) echo " + quote(games.string()) + " ;;\n"
                                         "  *) exit 1 ;;\n"
                                         "esac\n");
    fs::permissions(zenity, fs::perms::owner_all);
    Child setup(in.exe,
                {{"KV_SETUP_SRC", disc.cue.string()}, {"KV_SETUP_LANG", "0"}, {"HOME", (in.dir.path / "home").string()},
                 {"PATH", (in.dir.path / "bin").string() + ":" + std::getenv("PATH")}, {"KV_SETUP_TRACE", "1"}},
                in.dir.path / "err.txt");
    const auto found = run_command("timeout 120 " + quote(KV_XDOTOOL) + " search --sync --onlyvisible --name 'Kelvaro CD32 - Setup'");
    ASSERT_EQ(found.status, 0) << found.output;
    Clicks click{found.output.substr(0, found.output.find('\n')), in.dir.path / "err.txt"};
    ASSERT_TRUE(click.ready()) << read_text(in.dir.path / "err.txt");
    click(828, 328);  // "Cambia..."
    click(480, 685);  // "INSTALLA"
    ASSERT_TRUE(eventually([&] {
        click.send(671, 707);  // "Gioca", once it is there
        return setup.wait(std::chrono::seconds(0));
    }));
    EXPECT_EQ(setup.status, 0);
    const fs::path dest = games / "Kelvaro";
    EXPECT_TRUE(fs::exists(dest / "Kelvaro_data" / "installed.ok"));
    ASSERT_TRUE(eventually([&] { return read_text(dest / "started-in.txt").find('\n') != std::string::npos; }));
    EXPECT_EQ(read_text(dest / "started-in.txt"), dest.string() + "\n");
}

// A shortcut that cannot be made (the desktop and the menu folder are
// files) leaves the installation whole, and the log and the last line say so.
TEST(SetupProgram, AShortcutThatCannotBeMadeIsSaid) {
    NEED_TOOLS();
    Installer in;
    const DiscFiles disc = make_disc(in.dir.path / "disc");
    const fs::path home = in.dir.path / "home";
    in.dir.write("home/Desktop", "a file, not a folder");
    in.dir.write("home/.local/share/applications", "a file, not a folder");
    const fs::path dest = in.dir.path / "dest";
    Child setup(in.exe,
                {{"KV_SETUP_SRC", disc.cue.string()}, {"KV_SETUP_DEST", dest.string()}, {"KV_SETUP_AUTO", "1"},
                 {"KV_SETUP_SHOT", (in.dir.path / "done.bmp").string()}, {"KV_SETUP_LANG", "1"},
                 {"HOME", home.string()}, {"XDG_DATA_HOME", (home / ".local" / "share").string()}},
                in.dir.path / "err.txt");
    ASSERT_TRUE(setup.wait());
    EXPECT_EQ(setup.status, 0);
    const std::string err = read_text(in.dir.path / "err.txt");
    EXPECT_NE(err.find("[setup] collegamento sul desktop non creato\n"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(dest / "Kelvaro_data" / "installed.ok"));
    // The last line is the longer one that names the shortcut: its green
    // text reaches further right than the plain "Installed." line.
    const Shot s(in.dir.path / "done.bmp");
    EXPECT_TRUE(s.has(OKC, 480, 682, 590, 706));
}

// The Help button where no program opens text files: a box names the read-me.
TEST(SetupProgram, HelpWithoutAViewerNamesTheReadMe) {
    NEED_TOOLS();
    if (!std::strlen(KV_XDOTOOL)) GTEST_SKIP() << "needs xdotool";
    Installer in;
    fs::create_directories(in.dir.path / "bin");  // no xdg-open on the path
    Child setup(in.exe,
                {{"KV_SETUP_LANG", "1"}, {"HOME", (in.dir.path / "home").string()},
                 {"PATH", (in.dir.path / "bin").string()}, {"KV_SETUP_TRACE", "1"}},
                in.dir.path / "err.txt");
    const auto found = run_command("timeout 120 " + quote(KV_XDOTOOL) + " search --sync --onlyvisible --name 'Kelvaro CD32 - Setup'");
    ASSERT_EQ(found.status, 0) << found.output;
    const std::string main_window = found.output.substr(0, found.output.find('\n'));
    Clicks click{main_window, in.dir.path / "err.txt"};
    ASSERT_TRUE(click.ready()) << read_text(in.dir.path / "err.txt");
    // "Help": the box holds the window until it is answered, so the click
    // counts as taken only then.
    EXPECT_EQ(click.send(830, 547), "");
    ++click.taken;
    const std::string line = "[setup] non riesco ad aprire " + (in.folder / "README.txt").string() + "\n";
    ASSERT_TRUE(eventually([&] { return read_text(in.dir.path / "err.txt").find(line) != std::string::npos; }))
        << read_text(in.dir.path / "err.txt");
    // The box: a second window of that title (found in the window tree, where
    // it shows with no class), closed with Return.
    std::string box;
    ASSERT_TRUE(eventually([&] {
        const auto tree = run_command("xwininfo -root -tree | grep -F '\"Kelvaro CD32 - Setup\": ()' | awk '{print $1}'");
        box = tree.output.substr(0, tree.output.find('\n'));
        return box.rfind("0x", 0) == 0;
    })) << "no message box";
    EXPECT_EQ(run_command(quote(KV_XDOTOOL) + " windowfocus --sync " + box + " key Return").status, 0);
    // The installer goes on: its language button still answers.
    click(846, 50);
}

}  // namespace
