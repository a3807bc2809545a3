#pragma once
// The texts of a desktop shortcut: the freedesktop entry of the Linux one,
// and the quoting that bounds the length of a shortcut's paths. Pure text
// work, so both are tested on every host.
#include <cstddef>
#include <string>

// text with every single quote doubled (and the typographic single quotes
// that PowerShell also ends a string with), ready for a single-quoted
// PowerShell string. False, with nothing cut, when the result would be
// longer than max_len bytes: a cut path names a different place.
bool ps_single_quote(const char* text, std::size_t max_len, std::string& out);

// A desktop-entry string value: backslash, newline, tab and carriage return
// written as their escapes.
std::string desktop_escape_string(const char* text);
// One Exec argument quoted by the desktop-entry rules: in double quotes, with
// ", `, $ and \ escaped, % doubled, then escaped as a string value.
std::string desktop_exec_argument(const char* arg);
// The whole "Kelvaro CD32" entry: Exec runs target, Path is folder, Icon the
// picture at icon.
std::string desktop_entry_text(const char* target, const char* folder, const char* icon);

// The folder of a program path: everything before its last separator ("/",
// or "\" as well on Windows); "." when there is none.
std::string program_folder_of(const char* path);
