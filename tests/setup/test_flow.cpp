// The installer's form logic and file copying, without a window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "files.h"
#include "lang/lang.h"
#include "setup/setup.h"

namespace fs = std::filesystem;
using kv_test::read_text;
using kv_test::TempDir;

namespace {

// Each test works on the installer's own globals (the setup:: form fields and ui_lang), so the
// form is put back both before and after it. Without that, a source path or language set in one
// test would reach the next.
struct Form : ::testing::Test {
    void SetUp() override {
        // Made on first use and kept for the later tests, as TearDown does not destroy it.
        if (!setup::mtx) setup::mtx = SDL_CreateMutex();
        setup::form_reset();
        ui_lang = 0;
    }
    void TearDown() override {
        setup::form_reset();
        ui_lang = 0;
    }
};

// A sheet that passes: one data track, then two audio tracks, each in its own file. That is where
// the "3 tracks (1 data, 2 audio) in 3 files" of the expected messages comes from. The .bin files
// it names are not created, so the check must pass on the sheet alone.
constexpr const char* kGoodCue =
    "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
    "FILE \"a2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
    "FILE \"a3.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n";

TEST_F(Form, SetSourceChecksTheCueSheet) {
    TempDir dir;
    struct {
        const char* name;
        const char* content;  // null: no such file
        int ui;
        bool ok;
        const char* err;
        const char* info;
    } cases[] = {
        {"disc.cue", kGoodCue, 0, true, "", "Trovato: immagine del CD con 3 tracce (1 dati, 2 audio) in 3 file."},
        {"DISC.CUE", kGoodCue, 0, true, "", "Trovato: immagine del CD con 3 tracce (1 dati, 2 audio) in 3 file."},
        {"disc.cue", kGoodCue, 1, true, "", "Found: CD image with 3 tracks (1 data, 2 audio) in 3 files."},
        {"one.cue", "FILE \"d.bin\" BINARY\n TRACK 01 MODE1/2352\n", 0, false,
         "Questo .cue non sembra quello di Kelvaro CD32 (1 tracce).", ""},
        {"audio.cue", "FILE \"a.bin\" BINARY\n TRACK 01 AUDIO\n TRACK 02 AUDIO\n", 1, false,
         "This .cue does not look like Kelvaro CD32 (2 tracks).", ""},
        {"gone.cue", nullptr, 0, false, "Non riesco ad aprire il file .cue.", ""},
        {"disc.bin", kGoodCue, 0, false, "Serve il file .cue dell'immagine del CD (BIN/CUE).", ""},
        {"cue", kGoodCue, 0, false, "Serve il file .cue dell'immagine del CD (BIN/CUE).", ""},
    };
    for (const auto& c : cases) {
        const std::string path = (dir.path / c.name).string();
        // Names repeat between cases, so what an earlier case wrote goes first; removing a name
        // that is not there is no error.
        fs::remove(path);
        if (c.content) dir.write(c.name, c.content);
        // The language is set before the call because set_source writes its message in the
        // language of that moment.
        ui_lang = c.ui;
        setup::set_source(path.c_str());
        // The path is kept even when it is refused; only src_ok tells whether it can be used.
        EXPECT_STREQ(setup::src, path.c_str()) << c.name;
        EXPECT_EQ(setup::src_ok, c.ok) << c.name;
        EXPECT_STREQ(setup::src_err, c.err) << c.name;
        EXPECT_STREQ(setup::src_info, c.info) << c.name;
    }
}

TEST_F(Form, InterfaceLanguageRedoesTheStatusAndLeadsTheGameLanguage) {
    TempDir dir;
    const std::string cue = dir.write("disc.cue", kGoodCue).string();
    setup::set_source(cue.c_str());
    setup::act_ui_lang();
    EXPECT_EQ(ui_lang, 1);
    EXPECT_EQ(setup::lang, 0);  // English game for an English interface
    EXPECT_STREQ(setup::src_info, "Found: CD image with 3 tracks (1 data, 2 audio) in 3 files.");
    // The argument is a forward step around three languages, so 2 means one back: from 0 to 2. The
    // two steps of 1 that follow go from 2 to 0, then to 1.
    setup::act_game_lang(2);  // "<"
    EXPECT_EQ(setup::lang, 2);
    setup::act_game_lang(1);  // ">"
    setup::act_game_lang(1);
    EXPECT_EQ(setup::lang, 1);
    setup::act_ui_lang();  // the player's own choice now stays
    EXPECT_EQ(ui_lang, 0);
    EXPECT_EQ(setup::lang, 1);
    // This second switch is the telling one. Back in English, an interface that still led the
    // choice would set the game language to 0, as it did at the start of the test.
    setup::act_ui_lang();
    EXPECT_EQ(setup::lang, 1);
}

// The separator put before the added folder name.
#ifdef _WIN32
#define SEP "\\"
#else
#define SEP "/"
#endif

// A last folder already named after the game, in whatever letter case, is taken as it is; other
// choices get the name added. A choice ending in a slash gets no second separator, which is why
// those expected paths are written without SEP.
TEST_F(Form, ChosenFolderBecomesTheDestination) {
    struct {
        const char* chosen;
        const char* dest;  // null: refused
    } cases[] = {
        {"/home/anna/Games/Kelvaro", "/home/anna/Games/Kelvaro"},
        {"/home/anna/Games/KELVARO", "/home/anna/Games/KELVARO"},
        {"/home/anna/Games", "/home/anna/Games" SEP "Kelvaro"},
        {"/srv/games/", "/srv/games/Kelvaro"},
        {"/x/kelvaro", "/x/kelvaro" SEP "Kelvaro"},  // too short to be taken as the game's folder
        {"/", "/Kelvaro"},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        char out[setup::PATH_MAX_BYTES] = "unchanged";
        EXPECT_EQ(setup::dest_from_choice(c.chosen, out, sizeof out), c.dest != nullptr) << c.chosen;
        if (c.dest) {
            EXPECT_STREQ(out, c.dest) << c.chosen;
        }
    }
    // The chosen path itself fits: with its slash it has PATH_MAX_BYTES - 3 characters. The
    // separator and "Kelvaro" add 8 more, which is 5 over the size even before the closing zero,
    // so the call must refuse and not cut the path short.
    const std::string huge(setup::PATH_MAX_BYTES - 4, 'a');
    char out[setup::PATH_MAX_BYTES];
    EXPECT_FALSE(setup::dest_from_choice(("/" + huge).c_str(), out, sizeof out));
}

TEST_F(Form, DropChangesTheSourceOnlyWhileIdle) {
    TempDir dir;
    const std::string first = dir.write("first.cue", kGoodCue).string();
    const std::string dropped = dir.write("dropped.cue", kGoodCue).string();
    setup::set_source(first.c_str());
    auto drop = [](const std::string& path) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        // SDL gives the receiver of a drop event a name that it must release with SDL_free, so
        // every event needs its own SDL_strdup copy, not a pointer into the std::string.
        e.drop.file = SDL_strdup(path.c_str());
        return setup::handle_event(e);
    };
    // In these states the drop is still handled and the program goes on, but source and status
    // stay as they were.
    for (int st : {setup::STATE_INSTALLING, setup::STATE_DONE, setup::STATE_FAILED}) {
        setup::state = st;
        EXPECT_TRUE(drop(dropped));
        EXPECT_STREQ(setup::src, first.c_str()) << st;
        EXPECT_TRUE(setup::src_ok);
    }
    setup::state = setup::STATE_IDLE;
    drop(dropped);
    EXPECT_STREQ(setup::src, dropped.c_str());
}

TEST_F(Form, QuitIsRefusedOnlyWhileInstalling) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    for (int st : {0, 1, 2, 3}) {
        setup::state = st;
        // A true result keeps the program running, so a quit request must give false in every
        // state but the installing one.
        EXPECT_EQ(setup::handle_event(quit), st == setup::STATE_INSTALLING) << st;
    }
}

TEST_F(Form, ProgressMapsTheExtractionIntoTheMiddleOfTheBar) {
    setup::on_progress("Estraggo la traccia dati...", 0.0);
    EXPECT_DOUBLE_EQ(setup::progress, 0.05);
    EXPECT_STREQ(setup::lastline, "Estraggo la traccia dati...");
    // A null message moves the bar but keeps the last line shown.
    setup::on_progress(nullptr, 1.0);
    EXPECT_DOUBLE_EQ(setup::progress, 0.95);
    EXPECT_STREQ(setup::lastline, "Estraggo la traccia dati...");
}

// Opening the target for writing would empty the source when both are one file. Comparing path
// texts is not enough to notice: the link, the "." and the hard link all spell it differently.
TEST(SetupCopy, SameFileByAnyPathIsLeftWhole) {
    TempDir dir;
    const std::string body(200000, 'k');
    const fs::path prog = dir.write("prog/Kelvaro", body);
    std::error_code ec;
    fs::create_directory_symlink(dir.path / "prog", dir.path / "link", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    fs::create_hard_link(prog, dir.path / "hard");
    for (const fs::path& to : {prog, dir.path / "link" / "Kelvaro", dir.path / "prog" / "." / "Kelvaro", dir.path / "hard"}) {
        EXPECT_TRUE(setup::copy_file(prog.string().c_str(), to.string().c_str())) << to;
        EXPECT_EQ(read_text(prog), body) << to;
    }
    EXPECT_FALSE(fs::exists(dir.path / "prog" / "Kelvaro.kvpart"));
}

TEST(SetupCopy, CopiesWholeAndKeepsThePermissions) {
    TempDir dir;
    std::string body;
    // The step of 7 runs through all 256 byte values, zeros and line ends included, so a copy that
    // treats the data as text would show.
    for (int k = 0; k < 150000; ++k) body += char(k * 7);
    const fs::path from = dir.write("Kelvaro", body);
    fs::permissions(from, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const fs::path to = dir.path / "out" / "Kelvaro";
    fs::create_directory(dir.path / "out");
    // An older, shorter target is already there, so the copy has to replace both its content and
    // its permissions.
    dir.write("out/Kelvaro", "old");
    ASSERT_TRUE(setup::copy_file(from.string().c_str(), to.string().c_str()));
    EXPECT_EQ(read_text(to), body);
    EXPECT_EQ(fs::status(to).permissions(), fs::status(from).permissions());
}

TEST(SetupCopy, FailedCopyLeavesTheTargetAsItWas) {
    TempDir dir;
    dir.write("out/Kelvaro", "the player's program");
    fs::create_directory(dir.path / "a folder");
    const fs::path to = dir.path / "out" / "Kelvaro";
    struct {
        fs::path from;
    } cases[] = {
        {dir.path / "missing"},
        {dir.path / "a folder"},  // opens, but reading fails
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(setup::copy_file(c.from.string().c_str(), to.string().c_str())) << c.from;
        EXPECT_EQ(read_text(to), "the player's program") << c.from;
        EXPECT_FALSE(fs::exists(dir.path / "out" / "Kelvaro.kvpart")) << c.from;
    }
    // The temporary name cannot be made: nothing changes either.
    dir.write("out/Kelvaro.kvpart/busy", "");
    // The folder at the temporary name is not empty, so a plain remove cannot clear it either.
    const fs::path good = dir.write("good", "new");
    EXPECT_FALSE(setup::copy_file(good.string().c_str(), to.string().c_str()));
    EXPECT_EQ(read_text(to), "the player's program");
}

TEST(SetupCopy, StaleTemporaryLinkIsNotFollowed) {
    TempDir dir;
    const fs::path elsewhere = dir.write("elsewhere.txt", "not ours to write");
    fs::create_directory(dir.path / "out");
    std::error_code ec;
    // Writing through this link would overwrite elsewhere.txt, so the copy must replace the link
    // itself.
    fs::create_symlink(elsewhere, dir.path / "out" / "Kelvaro.kvpart", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    const fs::path from = dir.write("Kelvaro", "program");
    ASSERT_TRUE(setup::copy_file(from.string().c_str(), (dir.path / "out" / "Kelvaro").string().c_str()));
    EXPECT_EQ(read_text(dir.path / "out" / "Kelvaro"), "program");
    EXPECT_EQ(read_text(elsewhere), "not ours to write");
}

TEST_F(Form, ChosenSlotIsClearedByItsButton) {
    // The slot is filled beforehand, so the button clears it; on an empty slot it would ask for a
    // file.
    std::strcpy(setup::exf[1], "/scans/back.jpg");
    setup::act_extra(1);
    EXPECT_STREQ(setup::exf[1], "");
}

}  // namespace
