// Temporary stand-ins for two modules that are being written beside this one.
// Each section goes away when its module lands.
// (POSIX only: the Windows build takes the real modules.)
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/art.h"
#include "platform/platform.h"

// ---- Replaced by setup_art (our generated logo and icon) -------------------
// No pictures yet: the window draws no logo and keeps the default icon.
const unsigned char art_logo[1] = {0};
// A size of 0 makes decode in window.cpp return null before it reads a byte, so window_open leaves
// logo_tex null. The array still has one element because C++ allows no empty array.
const std::size_t art_logo_size = 0;
const unsigned char art_icon[1] = {0};
const std::size_t art_icon_size = 0;

// ---- Replaced by the platform layer (src/platform) --------------------------
namespace {

// Succeeds only when the text and its closing zero both fit: n = 5 takes at most 4 characters. On
// failure out is left untouched.
int copy_out(char* out, std::size_t n, const std::string& s) {
    if (s.size() >= n) return 0;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return 1;
}

// Runs argv and gathers its standard output; the exit status, or -1 when it
// could not be started.
int run_capture(const char* const* argv, std::string* output) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execvp(argv[0], const_cast<char* const*>(argv));
        // _exit leaves without flushing the stdio buffers the child inherited from the parent. The
        // parent reads 127 as "could not be started".
        _exit(127);
    }
    // The parent must close its own write end, or read would never report the end of the output
    // and the loop would hang.
    close(fds[1]);
    char buf[512];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0) output->append(buf, std::size_t(got));
    close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained: a child blocked on a full pipe would never exit. A
    // child ended by a signal also gives -1.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

// Blocks until the dialog closes. Gives 1 with a path in out, 0 when nothing was chosen or the
// path does not fit, and -1 when zenity could not be started.
int pick(char* out, std::size_t n, const char* title, bool folder) {
    const std::string title_arg = std::string("--title=") + (title ? title : "");
    // For a file, the first nullptr already ends the argument list; the second one ends it when
    // --directory is present.
    const char* argv[] = {"zenity", "--file-selection", title_arg.c_str(), folder ? "--directory" : nullptr,
                          nullptr};
    std::string chosen;
    const int r = run_capture(argv, &chosen);
    if (r < 0) return -1;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    if (r != 0 || chosen.empty()) return 0;
    return copy_out(out, n, chosen);
}

void start_detached(const char* program, const char* folder) {
    const pid_t pid = fork();
    if (pid != 0) return;
    // The folder is changed in the child alone, so the installer keeps its own working directory.
    if (folder && chdir(folder) != 0) _exit(127);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
}

}  // namespace

int plat_program_path(char* out, std::size_t n) {
    char buf[4096];
    // readlink writes no closing zero, so the string is built from the returned length.
    const ssize_t len = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (len <= 0) return 0;
    return copy_out(out, n, std::string(buf, std::size_t(len)));
}

int plat_program_dir(char* out, std::size_t n) {
    char path[4096];
    if (!plat_program_path(path, sizeof path)) return 0;
    std::string s = path;
    // Keeps the last slash, which program_source needs because it appends the name directly:
    // "/usr/games/kelvaro-setup" gives "/usr/games/".
    return copy_out(out, n, s.substr(0, s.rfind('/') + 1));
}

int plat_home_dir(char* out, std::size_t n) {
    const char* home = std::getenv("HOME");
    return home && *home ? copy_out(out, n, home) : 0;
}

int plat_pick_file(char* out, std::size_t n, const char* title, const PlatFilter*, int) {
    return pick(out, n, title, false);
}

int plat_pick_folder(char* out, std::size_t n, const char* title) { return pick(out, n, title, true); }

int plat_make_shortcut(const char* target, const char* folder, int) {
    const char* home = std::getenv("HOME");
    if (!home) return 0;
    const std::string desk = std::string(home) + "/Desktop";
    // The result is ignored because the folder usually exists already; the fopen below decides
    // whether the shortcut can be written.
    mkdir(desk.c_str(), 0755);
    const std::string path = desk + "/Kelvaro CD32.desktop";
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return 0;
    std::fprintf(f, "[Desktop Entry]\nType=Application\nName=Kelvaro CD32\nExec=\"%s\"\nPath=%s\n", target, folder);
    std::fclose(f);
    chmod(path.c_str(), 0755);
    return 1;
}

int plat_open(const char* path_or_url) {
    const char* argv[] = {"xdg-open", path_or_url, nullptr};
    const pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    // Returned without waiting for xdg-open, so 1 says only that the child process was created.
    return 1;
}

int plat_start(const char* program, const char* folder) {
    start_detached(program, folder);
    return 1;
}
#endif  // _WIN32
