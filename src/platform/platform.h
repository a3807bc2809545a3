#pragma once
// What the programs need from the host system, one function each. Windows
// implementations live behind _WIN32; Linux ones beside them.
#include <cstddef>

// The program's own full path and its folder (with a trailing separator).
// 1 on success.
int plat_program_path(char* out, std::size_t n);
int plat_program_dir(char* out, std::size_t n);
// The user's home / profile folder, without a trailing separator.
int plat_home_dir(char* out, std::size_t n);

// One filter of a file dialog: a label and ';'-separated patterns ("*.cue").
struct PlatFilter {
    const char* label;
    const char* patterns;
};

// File chooser. 1 chosen (path in out), 0 cancelled, -1 no chooser available
// on this system.
int plat_pick_file(char* out, std::size_t n, const char* title, const PlatFilter* filters,
                   int filter_count);
// Folder chooser, same results.
int plat_pick_folder(char* out, std::size_t n, const char* title);

// Desktop shortcut "Kelvaro CD32" to the program `target`, started in `folder`.
// Waits at most timeout_ms for a helper program (the Linux desktop folder
// look-up). 1 when it was made; a failed step is logged.
int plat_make_shortcut(const char* target, const char* folder, int timeout_ms);

// Opens a file or a web address with the desktop's handler (no shell).
int plat_open(const char* path_or_url);
// Starts a program in its folder without waiting for it.
int plat_start(const char* program, const char* folder);

// Makes the program's text output reach the console it was started from.
// A Windows GUI program has none of its own: when its standard output goes
// nowhere, it attaches to its parent's console. Nothing elsewhere.
void plat_attach_console();
