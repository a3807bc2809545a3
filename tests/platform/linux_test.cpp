// The Linux host layer with stand-in helper programs on PATH and a
// temporary home folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "data/art.h"
#include "files.h"
#include "platform/platform.h"
#include "platform/shortcut_text.h"

// The program icon, as the artwork module will give it.
const unsigned char art_icon[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
// Eight bytes, counted from the array. The zero after the G would end the icon at four bytes for
// code that took it as text.
const std::size_t art_icon_size = sizeof art_icon;

namespace {

using kv_test::fs::path;

// Gives each test its own PATH, home folder and argument log, so that the platform calls meet the
// scripts a test has written and not the desktop of the machine. A test writes a helper, makes the
// call, then compares the answer and the log. The environment belongs to the whole process, which
// is why the old values are put back after each test.
class Host : public ::testing::Test {
protected:
    kv_test::TempDir dir;
    path bin, home, log;
    std::string old_path, old_home;
    void SetUp() override {
        bin = dir.path / "bin";
        home = dir.path / "home";
        log = dir.path / "args.log";
        kv_test::fs::create_directories(bin);
        kv_test::fs::create_directories(home);
        // Copied into strings before the setenv calls, which may invalidate the pointers that
        // getenv returned.
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
        // With bin alone on PATH, a zenity or kdialog installed on the machine cannot answer in a
        // helper's place.
        setenv("PATH", bin.string().c_str(), 1);
        setenv("HOME", home.string().c_str(), 1);
        // If set, it would move the applications menu and the icon folder away from
        // home/.local/share, where the tests look.
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        setenv("HOME", old_home.c_str(), 1);
    }
    // A helper that writes its arguments, one a line, then runs body.
    void helper(const char* name, const std::string& body) {
        const path p = bin / name;
        // The unnamed stream closes at the end of the statement; Linux refuses to run a script
        // that is still open for writing. The script gets by on shell builtins, as PATH may hold
        // no system folder. The log is appended to, so it gathers all calls of one test.
        std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string()
                         << "'; done\n" << body << "\n";
        kv_test::fs::permissions(p, kv_test::fs::perms::owner_all);
    }
    // bin stays first, so a helper still wins over a system tool of the same name.
    void use_system_tools() { setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1); }
};

// The second pattern has to reach the choosers as a lone star, because *.* would hide names
// without a dot.
const PlatFilter kFilters[2] = {{"Immagine CD (*.cue)", "*.cue"}, {"Tutti i file", "*.*"}};

TEST_F(Host, ZenityChoosesWithItsArgumentsAsTheyStand) {
    const path disc = dir.write("my disc $(x).cue", "FILE");
    const std::string canary = (dir.path / "canary").string();
    helper("zenity", "printf '%s\\n' '" + disc.string() + "'");
    char out[1024];
    const std::string title = "Scegli; $(touch " + canary + ") `touch " + canary + "`";
    ASSERT_EQ(plat_pick_file(out, sizeof out, title.c_str(), kFilters, 2), 1);
    EXPECT_EQ(std::string(out), disc.string());
    // The whole log is compared: a title split at its spaces would give extra lines, and one
    // expanded by a shell would read differently.
    EXPECT_EQ(kv_test::read_text(log), "--file-selection\n--title=" + title +
                                           "\n--file-filter=Immagine CD (*.cue) | *.cue\n--file-filter=Tutti i file | *\n");
    EXPECT_FALSE(kv_test::fs::exists(canary)) << "no shell saw the title";

    char small[8];
    EXPECT_EQ(plat_pick_file(small, sizeof small, "t", kFilters, 2), 0) << "a path that does not fit";
}

TEST_F(Host, ChooserAnswersCancelMissingFileAndNoChooser) {
    char out[256] = "";
    // -1 says that no chooser could be run, which a caller can tell from the 0 of a cancelled
    // choice or an unusable answer.
    EXPECT_EQ(plat_pick_file(out, sizeof out, "t", kFilters, 2), -1) << "neither zenity nor kdialog";
    EXPECT_EQ(plat_pick_folder(out, sizeof out, "t"), -1);

    helper("zenity", "exit 1");
    EXPECT_EQ(plat_pick_file(out, sizeof out, "t", kFilters, 2), 0);
    helper("zenity", "echo /no/such/file.cue");
    EXPECT_EQ(plat_pick_file(out, sizeof out, "t", kFilters, 2), 0);
    // One script serves both calls: its folder is refused as a file and accepted as a folder.
    helper("zenity", "echo '" + dir.str() + "'");
    EXPECT_EQ(plat_pick_file(out, sizeof out, "t", kFilters, 2), 0) << "a folder is no file";
    EXPECT_EQ(plat_pick_folder(out, sizeof out, "Installa in"), 1);
    EXPECT_EQ(std::string(out), dir.str());
}

TEST_F(Host, KdialogServesWhenZenityIsMissing) {
    const path disc = dir.write("d.cue", "FILE");
    helper("kdialog", "echo '" + disc.string() + "'");
    char out[1024];
    ASSERT_EQ(plat_pick_file(out, sizeof out, "Scegli", kFilters, 2), 1);
    EXPECT_EQ(std::string(out), disc.string());
    // kdialog wants the start folder before the filter, and the pattern before its description,
    // the reverse of zenity's order.
    EXPECT_EQ(kv_test::read_text(log),
              "--title\nScegli\n--getopenfilename\n.\n*.cue|Immagine CD (*.cue)\n*|Tutti i file\n");
}

TEST_F(Host, ShortcutGoesToTheDesktopAndTheApplicationsMenu) {
    // The desktop folder is found through the system's own xdg-user-dir, which needs its usual
    // tools on PATH.
    use_system_tools();
    const path prog_dir = dir.path / "Giochi $1" / "Kelvaro";
    kv_test::fs::create_directories(prog_dir);
    const path prog = prog_dir / "Kelvaro";
    // The desktop folder the user set, as xdg-user-dir reports it.
    dir.write("home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Scrivania\"\n");
    ASSERT_EQ(plat_make_shortcut(prog.string().c_str(), prog_dir.string().c_str(), 15000), 1);

    const path icon = prog_dir / "kelvaro-cd32.png";
    // The expected text comes from the same function the shortcut is built on, so this test checks
    // where the entry goes and which icon it names, not the quoting.
    const std::string want = desktop_entry_text(prog.string().c_str(), prog_dir.string().c_str(), icon.string().c_str());
    for (const path& entry : {home / "Scrivania" / "Kelvaro CD32.desktop",
                              home / ".local/share/applications" / "Kelvaro CD32.desktop"}) {
        EXPECT_EQ(kv_test::read_text(entry), want) << entry;
        struct stat st;
        ASSERT_EQ(stat(entry.string().c_str(), &st), 0);
        // The mask drops the file type from st_mode. The execute bits count, as some desktops do
        // not launch an entry without them.
        EXPECT_EQ(st.st_mode & 0777, 0755u) << entry;
    }
    EXPECT_EQ(kv_test::read_text(icon), std::string(reinterpret_cast<const char*>(art_icon), art_icon_size));
    EXPECT_FALSE(kv_test::fs::exists(home / "Desktop"));
}

TEST_F(Host, ShortcutFallsBackToDesktopAndTheUsersIconFolder) {
    // No xdg-user-dir on PATH, and a program folder where no icon can be
    // written (its parent is a file, so not even root writes there).
    const path prog_dir = dir.write("file", "x") / "Kelvaro";
    // Neither this program nor its folder can exist below a plain file, so making the shortcut
    // must not depend on finding them.
    const path prog = prog_dir / "Kelvaro";
    ASSERT_EQ(plat_make_shortcut(prog.string().c_str(), prog_dir.string().c_str(), 15000), 1);
    const path icon = home / ".local/share/icons/kelvaro-cd32.png";
    EXPECT_TRUE(kv_test::fs::exists(icon));
    EXPECT_EQ(kv_test::read_text(home / "Desktop" / "Kelvaro CD32.desktop"),
              desktop_entry_text(prog.string().c_str(), prog_dir.string().c_str(), icon.string().c_str()));
}

TEST_F(Host, OpenAndStartHandTheirArgumentsOverWhole) {
    helper("xdg-open", "exit 0");
    const std::string odd = "/tmp/a b;$(echo x)/LEGGIMI.txt";
    EXPECT_EQ(plat_open(odd.c_str()), 1);
    EXPECT_EQ(kv_test::read_text(log), odd + "\n");
    // The answer follows the opener's exit status, so plat_open has to wait for it, unlike
    // plat_start.
    helper("xdg-open", "exit 4");
    EXPECT_EQ(plat_open("x"), 0);
    kv_test::fs::remove(bin / "xdg-open");
    EXPECT_EQ(plat_open("x"), 0) << "no opener";

    // A program started in its folder, not waited for.
    use_system_tools();
    const path game = dir.path / "Gioco $1";
    kv_test::fs::create_directories(game);
    const path done = dir.path / "started";
    const path prog = game / "Kelvaro";
    // pwd writes to a .part file that is then renamed, so the waiting loop cannot see the final
    // name before its text is complete.
    std::ofstream(prog) << "#!/bin/sh\npwd > '" << done.string() << ".part' && mv '" << done.string() << ".part' '"
                        << done.string() << "'\n";
    kv_test::fs::permissions(prog, kv_test::fs::perms::owner_all);
    ASSERT_EQ(plat_start(prog.c_str(), game.c_str()), 1);
    for (int i = 0; i < 6000 && !kv_test::fs::exists(done); ++i) usleep(10000);  // a minute at most
    EXPECT_EQ(kv_test::read_text(done), game.string() + "\n");
    // A missing program must be reported although a started one is not waited for.
    EXPECT_EQ(plat_start((dir.path / "missing").c_str(), game.c_str()), 0);
}

TEST_F(Host, ProgramPathAndHome) {
    char p[1024], d[1024], h[1024];
    ASSERT_EQ(plat_program_path(p, sizeof p), 1);
    ASSERT_EQ(plat_program_dir(d, sizeof d), 1);
    // plat_program_dir ends in a slash and program_folder_of does not.
    EXPECT_EQ(std::string(d), program_folder_of(p) + "/");
    // This is the name of the test executable, so renaming the build target breaks the check.
    EXPECT_EQ(path(p).filename(), "platform_test");
    ASSERT_EQ(plat_home_dir(h, sizeof h), 1);
    EXPECT_EQ(std::string(h), home.string());
    char tiny[4];
    EXPECT_EQ(plat_program_path(tiny, sizeof tiny), 0);
}

}  // namespace
