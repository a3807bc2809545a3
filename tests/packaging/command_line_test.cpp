// Both programs' command lines: the parsing, the answers of the real
// programs (help in the interface language, version, a wrong option, a start
// without a display), and an option that holds for one start only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files.h"
#include "frontend/command_line.h"
#include "platform/display_check.h"
#include "process.h"
#include "settings/settings.h"
#include "setup/setup.h"

using kv_test::quote;
using kv_test::run_command;
using kv_test::TempDir;

namespace {

// Plain, case-sensitive substring search, so a caller that cares about word borders has to put
// them into part, as the version check does with its leading space.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each row is parsed once and every result field is compared, so a row also proves that an option
// leaves the other fields alone.
TEST(CommandLine, RunnerArguments) {
    struct Case {
        std::vector<const char*> args;
        CommandLine::Action action;
        const char* disc;
        // Three states: -1 when neither option was given, 1 for --fullscreen, 0 for --windowed.
        // The last one given wins, so --fullscreen followed by --windowed expects 0.
        int fullscreen;
        const char* data;
        // The option at fault without its value: both "--data" and "--data=" report "--data".
        const char* bad;
    };
    // The rows also fix which argument wins. A second disc replaces the first, --version before
    // --help stays Version, but a wrong option turns even an earlier --help into Bad. After "--"
    // an argument that starts with a dash is a disc, while a lone "-" is refused.
    const Case cases[] = {
        {{}, CommandLine::Run, nullptr, -1, nullptr, nullptr},
        {{"/discs/game.cue"}, CommandLine::Run, "/discs/game.cue", -1, nullptr, nullptr},
        {{"a.cue", "b.cue"}, CommandLine::Run, "b.cue", -1, nullptr, nullptr},
        {{"--fullscreen", "x.cue", "--windowed"}, CommandLine::Run, "x.cue", 0, nullptr, nullptr},
        {{"--data", "/d", "--fullscreen"}, CommandLine::Run, nullptr, 1, "/d", nullptr},
        {{"--data=/e", "x.cue"}, CommandLine::Run, "x.cue", -1, "/e", nullptr},
        {{"--", "-odd name.cue"}, CommandLine::Run, "-odd name.cue", -1, nullptr, nullptr},
        {{"x.cue", "--help"}, CommandLine::Help, "x.cue", -1, nullptr, nullptr},
        {{"-h"}, CommandLine::Help, nullptr, -1, nullptr, nullptr},
        {{"--version", "--help"}, CommandLine::Version, nullptr, -1, nullptr, nullptr},
        {{"--data"}, CommandLine::Bad, nullptr, -1, nullptr, "--data"},
        {{"--data="}, CommandLine::Bad, nullptr, -1, nullptr, "--data"},
        {{"--help", "--fulscreen"}, CommandLine::Bad, nullptr, -1, nullptr, "--fulscreen"},
        {{"-"}, CommandLine::Bad, nullptr, -1, nullptr, "-"},
    };
    for (const Case& c : cases) {
        // The parser expects the program name in argv[0]. Unlike the argv of main, this vector has
        // no null pointer after the last argument, so the parser must stop at argc: for {"--data"}
        // argc is 2 and argv[2] is already outside the vector.
        std::vector<char*> argv{const_cast<char*>("Kelvaro")};
        std::string shown;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a)), shown += std::string(a) + " ";
        SCOPED_TRACE(shown);
        const CommandLine cl = parse_command_line(int(argv.size()), argv.data());
        EXPECT_EQ(cl.action, c.action);
        // EXPECT_STREQ accepts two null pointers as equal and fails when just one is null, so a
        // nullptr in the table checks that the field stayed unset.
        EXPECT_STREQ(cl.disc, c.disc);
        EXPECT_EQ(cl.fullscreen, c.fullscreen);
        EXPECT_STREQ(cl.data, c.data);
        EXPECT_STREQ(cl.bad, c.bad);
    }
}

// --host takes an optional port (the next argument when it is all digits),
// --join an address; a bad port, a missing address or both together are
// refused before anything starts.
TEST(CommandLine, OnlineArguments) {
    struct Case {
        std::vector<const char*> args;
        CommandLine::Action action;
        // 0 means no hosting was asked for, -1 means --host without a port, and other values are
        // the port itself. That leaves 0 unusable as a port, and --host=0 is refused like 65536,
        // one above the highest UDP port.
        int host_port;
        const char* join;
        const char* disc;
    };
    const Case cases[] = {
        {{"--host"}, CommandLine::Run, -1, nullptr, nullptr},
        {{"--host", "9000"}, CommandLine::Run, 9000, nullptr, nullptr},
        {{"--host=7000", "x.cue"}, CommandLine::Run, 7000, nullptr, "x.cue"},
        {{"--host", "x.cue"}, CommandLine::Run, -1, nullptr, "x.cue"},
        {{"--join", "127.0.0.1:7846"}, CommandLine::Run, 0, "127.0.0.1:7846", nullptr},
        {{"--join=[::1]"}, CommandLine::Run, 0, "[::1]", nullptr},
        {{"--host", "65536"}, CommandLine::Bad, 0, nullptr, nullptr},
        {{"--host=0"}, CommandLine::Bad, 0, nullptr, nullptr},
        {{"--host=12a"}, CommandLine::Bad, 0, nullptr, nullptr},
        {{"--join"}, CommandLine::Bad, 0, nullptr, nullptr},
        {{"--host", "--join", "a"}, CommandLine::Bad, -1, "a", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("Kelvaro")};
        std::string shown;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a)), shown += std::string(a) + " ";
        SCOPED_TRACE(shown);
        const CommandLine cl = parse_command_line(int(argv.size()), argv.data());
        EXPECT_EQ(cl.action, c.action);
        // After a refusal only the action counts, so the port and address columns of the Bad rows,
        // such as the -1 and "a" of the last one, are not compared.
        if (c.action == CommandLine::Run) {
            EXPECT_EQ(cl.host_port, c.host_port);
            EXPECT_STREQ(cl.join, c.join);
            EXPECT_STREQ(cl.disc, c.disc);
        }
    }
}

// The setup program has a parser of its own with fewer options: --fullscreen, which the runner
// takes, is Bad here, while "--" protects an odd disc name in both.
TEST(CommandLine, SetupArguments) {
    struct Case {
        std::vector<const char*> args;
        setup::SetupArgs::Action action;
        const char* disc;
    };
    const Case cases[] = {
        {{}, setup::SetupArgs::Run, nullptr},
        {{"disc.cue"}, setup::SetupArgs::Run, "disc.cue"},
        {{"--", "--odd.cue"}, setup::SetupArgs::Run, "--odd.cue"},
        {{"--help"}, setup::SetupArgs::Help, nullptr},
        {{"--version"}, setup::SetupArgs::Version, nullptr},
        {{"--fullscreen"}, setup::SetupArgs::Bad, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("setup")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        const setup::SetupArgs a = setup::parse_setup_args(int(argv.size()), argv.data());
        EXPECT_EQ(a.action, c.action);
        EXPECT_STREQ(a.disc, c.disc);
    }
}

// Both kinds of slash end the folder part, whatever platform the test runs on, and a final .exe is
// dropped.
TEST(CommandLine, ProgramNameWithoutFolderOrExe) {
    char out[64];
    EXPECT_STREQ(program_name_of("/usr/games/kelvaro", out, sizeof out), "kelvaro");
    EXPECT_STREQ(program_name_of("C:\\Games\\Kelvaro\\Kelvaro.exe", out, sizeof out), "Kelvaro");
    EXPECT_STREQ(program_name_of("", out, sizeof out), "Kelvaro");
    // The size includes the terminating null: with 5 bytes "verylongname" is cut to the four
    // letters "very".
    EXPECT_STREQ(program_name_of("/a/verylongname", out, 5), "very");
}

TEST(DisplayCheck, OnlyARealDriverOpensWindows) {
    struct Case {
        bool video_ok;
        const char* driver;
        // allowed lifts the refusal: the offscreen driver without a display is refused in one row
        // and accepted in the last. has_display alone is not enough, since the dummy driver is
        // refused even with a display.
        bool has_display, allowed, refused;
        const char* reason;
    };
    const Case cases[] = {
        {true, "x11", true, false, false, ""},
        {true, "wayland", true, false, false, ""},
        {true, "windows", true, false, false, ""},
        {true, "offscreen", false, false, true, "neither DISPLAY nor WAYLAND_DISPLAY"},
        {true, "dummy", true, false, true, "only SDL's dummy video driver"},
        {false, nullptr, true, false, true, "did not start: no device"},
        {true, "offscreen", false, true, false, ""},
    };
    for (const Case& c : cases) {
        char why[200];
        SCOPED_TRACE(c.driver ? c.driver : "none");
        // "no device" stands for the video system's error text. It is passed in every row, but
        // expected in the reason only where video_ok is false.
        EXPECT_EQ(display_problem(c.video_ok, c.driver, "no device", c.has_display, c.allowed, why, sizeof why),
                  c.refused);
        EXPECT_TRUE(has(why, c.reason)) << why;
    }
}

// --fullscreen changes the start, not the file, until the player changes it.
TEST(CommandLine, FullscreenForThisStartOnly) {
    TempDir dir;
    const std::string ini = (dir.path / "kv.ini").string();
    dir.write("kv.ini", "[video]\nfullscreen = 0\nfilter = 2\n");
    settings_set_path(ini.c_str());
    settings_load();
    // The override changes the value in memory to 1 while the file still says 0.
    settings_set_for_this_start(&Settings::fullscreen, 1);
    EXPECT_EQ(settings::current.fullscreen, 1);
    // An ordinary change made beside the override, to show that the save writes this one and still
    // keeps the file's own fullscreen.
    settings::current.filter = 3;
    ASSERT_EQ(settings_save(), 1);
    // Loading again replaces the values in memory, so the checks below see what was really
    // written.
    settings_load();
    EXPECT_EQ(settings::current.fullscreen, 0);
    EXPECT_EQ(settings::current.filter, 3);

    // Changed by the player during the run, and then back: saved as chosen.
    settings_set_for_this_start(&Settings::fullscreen, 1);
    // The save between the two assignments matters: they are plain writes to a field, and going
    // from 1 to 0 and back to 1 without it would look like an untouched override. With it, 0 is
    // saved as the player's choice, and the later 1 must be saved too although it equals the
    // override.
    settings::current.fullscreen = 0;
    ASSERT_EQ(settings_save(), 1);
    settings::current.fullscreen = 1;
    ASSERT_EQ(settings_save(), 1);
    settings_load();
    EXPECT_EQ(settings::current.fullscreen, 1);
    // The path is shared by the whole process, so it is cleared to keep later tests off this
    // test's file.
    settings_set_path(nullptr);
}

// The real programs, in a folder of their own (kv.ini beside the runner
// sets its interface language).
struct Answer {
    const char* program;
    const char* args;
    // Words for the env command, unquoted: options such as -u DISPLAY first, then NAME=value
    // pairs. ITALIAN=1 is a mark for the test itself and is not passed on.
    const char* env;
    int status;
    std::vector<const char*> parts;
};

// env and args go in unquoted so that the shell splits them; quoted, "--fullscreen --bogus" would
// arrive as one argument. The cd makes the relative KV_DATA=data land in the test's folder, and
// the first -u removes a setting inherited from whoever runs the tests. A program that hangs is
// stopped after 30 seconds and ends with timeout's status 124, which no row expects.
std::string run_program(const std::string& exe, const Answer& a, const TempDir& dir) {
    return "cd " + quote(dir.str()) + " && env -u KV_ALLOW_NO_DISPLAY " + a.env + " timeout 30 " + quote(exe) + " " +
           a.args;
}

TEST(CommandLine, TheProgramsAnswer) {
    const std::string version = KV_VERSION;
    // The statuses follow one scheme in both programs: 0 for help and version, 1 for no usable
    // display, 2 for a wrong command line.
    const Answer answers[] = {
        {"runner", "--help", "", 0, {"Usage: Kelvaro [OPTION]... [DISC.cue]", "--fullscreen", "--windowed", "--data DIR", "--version"}},
        {"runner", "--help", "ITALIAN=1", 0, {"Uso: Kelvaro [OPZIONE]... [DISCO.cue]", "solo per questo avvio", "--data CARTELLA"}},
        {"runner", "--version", "", 0, {"Kelvaro (Kelvaro CD32) "}},
        {"runner", "--fullscreen --bogus", "", 2, {"Kelvaro: unknown option: --bogus\nFor the options: Kelvaro --help\n"}},
        {"runner", "--data", "", 2, {"Kelvaro: the option --data needs a value"}},
        {"runner", "", "-u DISPLAY -u WAYLAND_DISPLAY KV_DATA=data", 1, {"Kelvaro CD32 has no display to open its window on (neither DISPLAY nor WAYLAND_DISPLAY is set)."}},
        {"runner", "", "-u DISPLAY WAYLAND_DISPLAY=kv-no-such-socket SDL_VIDEODRIVER=dummy KV_DATA=data", 1, {"only SDL's dummy video driver is available"}},
        {"setup", "--help", "KV_SETUP_LANG=1", 0, {"Usage: setup [OPTION]... [DISC.cue]", "~/Games/Kelvaro", "--version"}},
        {"setup", "-h", "KV_SETUP_LANG=0", 0, {"Uso: setup [OPZIONE]... [DISCO.cue]"}},
        {"setup", "--version", "", 0, {"setup (Kelvaro CD32) "}},
        {"setup", "--install", "KV_SETUP_LANG=1", 2, {"setup: unknown option: --install\nFor the options: setup --help\n"}},
        {"setup", "", "-u DISPLAY -u WAYLAND_DISPLAY KV_SETUP_LANG=1", 1, {"Kelvaro CD32's setup has no display to open its window on"}},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(std::string(a.program) + " " + a.args + " " + a.env);
        // A new folder for each row, so that a kv.ini written for one row cannot set the language
        // of the next.
        TempDir dir;
        const bool runner = std::string(a.program) == "runner";
        kv_test::fs::copy_file(runner ? KELVARO : SETUP, dir.path / (runner ? "Kelvaro" : "setup"));
        std::string env = a.env;
        if (env.rfind("ITALIAN=1", 0) == 0) {
            dir.write("kv.ini", "[sistema]\nui_language = 0\n");
            env = "";
        }
        // run.env points into the local string env, which must stay alive and unchanged until
        // run_program has built its line.
        Answer run = a;
        run.env = env.c_str();
        const auto r = run_command(run_program((dir.path / (runner ? "Kelvaro" : "setup")).string(), run, dir));
        EXPECT_EQ(r.status, a.status) << r.output;
        for (const char* part : a.parts) EXPECT_TRUE(has(r.output, part)) << r.output;
        if (std::string(a.args) == "--version") {
            EXPECT_TRUE(has(r.output, " " + version)) << r.output;
            // The commit is there when the sources are a git checkout.
            EXPECT_EQ(has(r.output, " (commit "), KV_FROM_GIT != 0) << r.output;
        }
        // Nothing was started: no data folder, no settings written.
        EXPECT_FALSE(kv_test::fs::exists(dir.path / "data"));
        EXPECT_FALSE(kv_test::fs::exists(dir.path / "Kelvaro_data"));
    }
}

}  // namespace
