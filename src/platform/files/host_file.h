#pragma once
// Reading files that come from outside (the data folder, the program folder,
// a path the player gave) without ever waiting on them, and the temporary
// names the programs write through. Plain C++, no SDL: the core uses it too.
#include <cstdio>
#include <string>

// Opens path for reading ("rb") only when it is a regular file. A FIFO, a
// device, a folder or a socket is refused like a damaged file, with a log
// line on stderr; the open itself never blocks (on Windows device names such
// as CON or COM1 and handles that are not disk files are refused the same
// way). Null when refused or when the file cannot be opened.
std::FILE* host_open_regular(const char* path);

// Whether the last host_open_regular refused a file that exists but is not
// a regular one (as opposed to a file that does not exist).
bool host_last_refused();

// The temporary name a file is written under before it is renamed over
// path: "path.<process id>.tmp", so two programs never share one.
std::string host_temp_name(const std::string& path);

// A read-write stream for scratch bytes, removed when it is closed or the
// program ends. On Windows it lies in the user's temporary folder: the C
// library's tmpfile() puts its file in the root of the current drive, which
// a user who is not an administrator may not write.
std::FILE* host_scratch_stream();

// Whether name is a temporary file left by an earlier run: "X.tmp" or
// "X.<digits>.tmp" where X ends in one of the extensions the programs write
// through a temporary file (.kvs, .bmp, .png, .ini, .ok, .nv).
bool host_is_stale_temp(const char* name);

// One program per folder: takes the lock file `path` (created if missing)
// for as long as the process lives: flock on Linux, a handle opened without
// sharing on Windows. 1 taken, 0 held by another program, -1 when the file
// cannot be made (a read-only folder: nothing there can be written anyway).
int host_lock_file(const char* path);
