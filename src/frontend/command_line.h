#pragma once
// The runner's command line: a disc image to install, the options players
// use, --help and --version.
#include <cstdio>

struct CommandLine {
    enum Action { Run, Help, Version, Bad };
    Action action = Run;
    // The disc image: the last argument that is not an option (dropping a
    // file on the program gives it so). Null when none.
    const char* disc = nullptr;
    int fullscreen = -1;  // -1 as kv.ini says, 0 in a window, 1 fullscreen: this start only
    const char* data = nullptr;  // --data DIR, as KV_DATA
    const char* replay = nullptr;  // --replay FILE: plays that replay
    int host_port = 0;             // --host [PORT]: hosts a match (0: not asked, -1: the port of kv.ini)
    const char* join = nullptr;    // --join ADDRESS[:PORT]: joins one
    const char* bad = nullptr;   // the argument that made Bad
    bool bad_missing_value = false;  // Bad because an option's value is missing
    bool bad_value = false;          // Bad because an option's value is not valid
};

CommandLine parse_command_line(int argc, char** argv);

// The name the program was started by, without folder and ".exe".
// Writes at most n bytes; returns out.
char* program_name_of(const char* argv0, char* out, unsigned n);

// The texts, in the interface language (ui_lang).
void print_usage(std::FILE* f, const char* program);
void print_version(std::FILE* f, const char* program);
void print_bad_option(std::FILE* f, const char* program, const CommandLine& cl);

// The message of a start without a display; why is display_problem's reason.
void no_display_text(char* out, unsigned n, const char* why);

// Handles Help, Version and Bad: prints and returns the exit status (0 or 2).
// -1 for Run.
int command_line_answer(const CommandLine& cl, const char* argv0);
