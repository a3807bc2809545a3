// The host layer on Linux and other freedesktop systems: dialogs through
// zenity or kdialog, a .desktop entry as the shortcut. Helper programs are
// always started with an argument vector, never through a shell.
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/art.h"
#include "platform/platform.h"
#include "platform/shortcut_text.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that helpers
// inherit the whole environment, including the display variables.
extern char** environ;

namespace {

// Copies the whole text with its final zero or nothing at all, since a cut path would name another
// file. With n = 5, "abcd" fits and "abcde" is refused, leaving out untouched.
bool copy_out(const std::string& s, char* out, std::size_t n) {
    if (n == 0 || s.size() >= n) return false;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

// The full path of name in a folder of PATH, or "".
std::string find_on_path(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string all = path;
    std::size_t start = 0;
    // For "/usr/bin:/bin" (13 characters) start goes 0, 9, 14 and the loop ends. Empty entries,
    // which shells take as the current folder, are skipped.
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (!dir.empty()) {
            std::string full = dir + "/" + name;
            struct stat st;
            // access alone would also accept a folder, whose execute bit means it may be entered,
            // so the regular file test is needed too.
            if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
                return full;
        }
        start = end + 1;
    }
    return "";
}

// A caller can tell a helper that never ran (started 0) from one that ran and failed or was killed
// (started 1, status not 0).
struct RunResult {
    int started = 0;  // 0 when the program could not be started
    int status = -1;  // exit status, -1 when it did not exit normally (or timed out)
    std::string output;
};

// Runs program with args, gathering its standard output; waits for it to
// end, or at most timeout_ms when that is not negative (then it is killed).
RunResult run_program(const std::string& program, const std::vector<std::string>& args, int timeout_ms,
                      bool quiet = false) {
    RunResult r;
    int fds[2];
    // Both ends close on exec, so no other program started meanwhile keeps the pipe open. The copy
    // that dup2 puts on descriptor 1 lacks that flag and survives in the child.
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    // The pointers lead into program and args, which must stay unchanged until posix_spawn
    // returns.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    if (quiet) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // posix_spawn does not search PATH, so program has to be a full path such as find_on_path
    // gives.
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its own write end, or read would never report the end of the output and
    // the loop below would not finish.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return r;
    }
    r.started = 1;
    int waited = 0;
    bool killed = false;
    char buf[4096];
    for (;;) {
        struct pollfd p = {fds[0], POLLIN, 0};
        int slice = 100;
        int got = poll(&p, 1, slice);
        if (got > 0) {
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0) {
                // Output past about 1 MiB is still read but thrown away, because a pipe left full
                // would block the child.
                if (r.output.size() < (1u << 20)) r.output.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
        } else if (got == 0) {
            waited += slice;
            // With timeout_ms 15000 the kill comes after 150 slices of 100 ms without output; a
            // negative limit never kills.
            if (timeout_ms >= 0 && waited >= timeout_ms) {
                kill(pid, SIGKILL);
                killed = true;
                break;
            }
        } else if (errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    // Collects the child after a kill as well, so it does not remain as a zombie; a signal that
    // interrupts the wait only restarts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!killed && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

std::string first_line(const std::string& s) {
    std::size_t end = s.find('\n');
    return end == std::string::npos ? s : s.substr(0, end);
}

// "*.cue;*.CUE" as the space-separated patterns of the choosers; "*.*" is
// every file, also those without a dot.
std::string patterns_of(const char* list) {
    std::string out, one;
    for (const char* p = list;; ++p) {
        // The final zero is handled like a ';' so that the last pattern is added too.
        // "*.cue;*.CUE" gives "*.cue *.CUE", and empty patterns are dropped.
        if (*p == ';' || *p == 0) {
            if (!one.empty()) {
                if (!out.empty()) out += ' ';
                out += one == "*.*" ? "*" : one;
            }
            one.clear();
            if (!*p) break;
        } else {
            one.push_back(*p);
        }
    }
    return out;
}

// The chooser's answer: 1 with a path, 0 cancelled, -1 none available.
int chooser(char* out, std::size_t n, const char* title, const PlatFilter* filters, int filter_count,
            bool folder) {
    // zenity is preferred and kdialog is the second choice. They want a filter in opposite order:
    // "Label | *.cue *.CUE" for zenity, "*.cue *.CUE|Label" for kdialog, with a newline between
    // filters.
    std::string program = find_on_path("zenity");
    std::vector<std::string> args;
    if (!program.empty()) {
        args = {"--file-selection", std::string("--title=") + (title ? title : "")};
        if (folder) args.push_back("--directory");
        for (int i = 0; !folder && i < filter_count; ++i)
            args.push_back(std::string("--file-filter=") + filters[i].label + " | " +
                           patterns_of(filters[i].patterns));
    } else if (!(program = find_on_path("kdialog")).empty()) {
        args = {"--title", title ? title : ""};
        if (folder) {
            args.push_back("--getexistingdirectory");
            args.push_back(".");
        } else {
            std::string filter;
            for (int i = 0; i < filter_count; ++i) {
                if (i) filter += '\n';
                filter += patterns_of(filters[i].patterns) + "|" + filters[i].label;
            }
            args.push_back("--getopenfilename");
            args.push_back(".");
            args.push_back(filter);
        }
    } else {
        return -1;
    }
    // No time limit, since the user may leave the dialog open for as long as they like.
    RunResult r = run_program(program, args, -1);
    if (!r.started) return -1;
    // Any exit status other than 0 counts as cancelled, so an error inside the chooser looks the
    // same to the caller.
    if (r.status != 0) return 0;
    std::string path = first_line(r.output);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
    // The answer must exist and be of the kind asked for, a folder or a regular file; anything
    // else is treated as cancelled.
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return 0;
    if (!copy_out(path, out, n)) {
        std::fprintf(stderr, "[dialogo] percorso troppo lungo, ignorato\n");
        return 0;
    }
    return 1;
}

// Writes bytes to path through a temporary file renamed into place.
bool write_file_atomic(const std::string& path, const void* data, std::size_t size, mode_t mode) {
    // The temporary file lies in the same folder as path, because rename cannot move a file across
    // file systems. Readers of path see the old content or the complete new one.
    std::string temp = path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    std::size_t left = size;
    bool ok = true;
    while (left && ok) {
        ssize_t w = write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        if (ok) {
            p += w;
            left -= static_cast<std::size_t>(w);
        }
    }
    // The mode is set explicitly because the one given to open is reduced by the umask; until here
    // only the owner has access.
    ok = ok && fchmod(fd, mode) == 0;
    // close stands on the left so that it runs even after a failed write, and its own error also
    // prevents the rename.
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

// Creates each missing level in turn: "/a/b" makes "/a", then "/a/b". The test i > 0 passes over
// the leading slash.
bool make_dirs(const std::string& path) {
    std::string part;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            part = path.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    // EEXIST is also reported when a plain file has the name, so the last level is checked to be a
    // folder.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string home_dir() {
    char buf[1024];
    return plat_home_dir(buf, sizeof buf) ? buf : "";
}

// The desktop folder: xdg-user-dir's answer, else ~/Desktop.
std::string desktop_dir(const std::string& home, int timeout_ms) {
    std::string tool = find_on_path("xdg-user-dir");
    if (!tool.empty()) {
        RunResult r = run_program(tool, {"DESKTOP"}, timeout_ms);
        std::string d = first_line(r.output);
        // Only an absolute path from a run that ended with status 0 is taken; a timeout leaves
        // status -1 and leads to the fallback.
        if (r.status == 0 && !d.empty() && d[0] == '/') return d;
    }
    return home + "/Desktop";
}

std::string data_home(const std::string& home) {
    const char* x = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored, as the XDG base directory rules ask.
    if (x && x[0] == '/') return x;
    return home + "/.local/share";
}

}  // namespace

int plat_program_path(char* out, std::size_t n) {
    char buf[4096];
    ssize_t len = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (len <= 0) return 0;
    // readlink adds no final zero, so the text is built from the returned length.
    return copy_out(std::string(buf, static_cast<std::size_t>(len)), out, n) ? 1 : 0;
}

int plat_program_dir(char* out, std::size_t n) {
    char buf[4096];
    if (!plat_program_path(buf, sizeof buf)) return 0;
    std::string dir = program_folder_of(buf);
    // Adding the slash only when it is missing keeps a program folder of "/" from becoming "//".
    if (dir.back() != '/') dir += '/';
    return copy_out(dir, out, n) ? 1 : 0;
}

int plat_home_dir(char* out, std::size_t n) {
    std::string home;
    const char* h = std::getenv("HOME");
    // HOME wins when it is absolute; otherwise the user database is asked. Trailing slashes are
    // then removed, but a home of "/" keeps its single one.
    if (h && h[0] == '/') {
        home = h;
    } else if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home.empty()) return 0;
    return copy_out(home, out, n) ? 1 : 0;
}

int plat_pick_file(char* out, std::size_t n, const char* title, const PlatFilter* filters, int filter_count) {
    return chooser(out, n, title, filters, filter_count, false);
}

int plat_pick_folder(char* out, std::size_t n, const char* title) {
    return chooser(out, n, title, nullptr, 0, true);
}

int plat_make_shortcut(const char* target, const char* folder, int timeout_ms) {
    std::string home = home_dir();
    if (home.empty()) return 0;
    // The icon beside the program; in the user's icon folder when that
    // folder cannot be written.
    std::string icon = std::string(folder) + "/kelvaro-cd32.png";
    if (!write_file_atomic(icon, art_icon, art_icon_size, 0644)) {
        std::string icons = data_home(home) + "/icons";
        icon = icons + "/kelvaro-cd32.png";
        // A missing icon does not stop the shortcut: when both places fail, the entry is made with
        // an empty icon path.
        if (!make_dirs(icons) || !write_file_atomic(icon, art_icon, art_icon_size, 0644)) icon = "";
    }
    const std::string entry = desktop_entry_text(target, folder, icon.c_str());
    // The result is 1 only if both entries, on the desktop and in the applications menu, are
    // written. A failure in one still lets the other be tried.
    int made = 1;
    const std::string places[2] = {desktop_dir(home, timeout_ms), data_home(home) + "/applications"};
    for (const std::string& dir : places) {
        std::string file = dir + "/Kelvaro CD32.desktop";
        // The entry gets execute permission because many desktops refuse to start a .desktop file
        // without it.
        if (!make_dirs(dir) || !write_file_atomic(file, entry.data(), entry.size(), 0755)) {
            std::fprintf(stderr, "[collegamento] non riesco a scrivere %s\n", file.c_str());
            made = 0;
            continue;
        }
        // Desktops that ask before starting an entry accept a trusted one.
        if (dir == places[0]) {
            std::string gio = find_on_path("gio");
            // The outcome is not looked at: the entry is already in place, and a gio that fails
            // only leaves it unmarked.
            if (!gio.empty()) run_program(gio, {"set", file, "metadata::trusted", "true"}, timeout_ms, true);
        }
    }
    return made;
}

int plat_open(const char* path_or_url) {
    std::string tool = find_on_path("xdg-open");
    if (tool.empty()) return 0;
    // An opener still silent after 15 seconds is killed, and its status of -1 makes this return 0.
    RunResult r = run_program(tool, {path_or_url}, 15000);
    return r.started && r.status == 0 ? 1 : 0;
}

int plat_start(const char* program, const char* folder) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The folder change takes place in the child only; this program's own current folder stays as
    // it was.
    if (folder && *folder) posix_spawn_file_actions_addchdir_np(&fa, folder);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, program, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // 1 means only that the program was started; how it ends is not reported.
    return rc == 0 ? 1 : 0;
}
void plat_attach_console() {}

#endif
