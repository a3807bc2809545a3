#include "platform/files/host_file.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

thread_local bool last_refused = false;

// Gives back null so that a caller can return it directly. errno is set after the log line because
// fprintf may change it.
std::FILE* refuse(const char* path, const char* what) {
    last_refused = true;
    std::fprintf(stderr, "[file] %s: %s, non lo leggo\n", path, what);
    errno = EINVAL;
    return nullptr;
}

#ifdef _WIN32
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$ name a device in any
// folder and with any extension.
bool device_name(const char* path) {
    std::string_view p(path);
    if (p.rfind("\\\\.\\", 0) == 0 || p.rfind("//./", 0) == 0) return true;
    // A drive path such as "\\?\C:\x" has its colon at index 5 and goes on to the name test below;
    // other "\\?\" forms count as devices.
    if (p.rfind("\\\\?\\", 0) == 0 && !(p.size() > 6 && p[5] == ':')) return true;
    const size_t cut = p.find_last_of("/\\:");
    std::string_view base = cut == std::string_view::npos ? p : p.substr(cut + 1);
    // Cutting at the first dot and then dropping trailing spaces makes "C:\x\Con .txt" end up as
    // "con".
    base = base.substr(0, base.find('.'));
    while (!base.empty() && (base.back() == ' ')) base.remove_suffix(1);
    std::string b;
    for (char c : base) b.push_back(lower(c));
    if (b == "con" || b == "prn" || b == "aux" || b == "nul" || b == "conin$" || b == "conout$") return true;
    if (b.size() == 4 && (b.rfind("com", 0) == 0 || b.rfind("lpt", 0) == 0) && b[3] >= '1' && b[3] <= '9') return true;
    return false;
}
#endif

}  // namespace

std::FILE* host_open_regular(const char* path) {
    last_refused = false;
    if (!path || !*path) return nullptr;
#ifdef _WIN32
    if (device_name(path)) return refuse(path, "nome di un dispositivo");
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    struct _stat64 st {};
    if (GetFileType(h) != FILE_TYPE_DISK || _fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(f);
        return refuse(path, "non e' un file normale");
    }
    return f;
#else
    // O_NONBLOCK: opening a FIFO with no writer returns at once instead of
    // waiting for one; the flag is taken off again for a regular file.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st {};
    // The check is made on the open descriptor, not on the path, so the file tested is the very
    // one that is read later, even if the path is replaced in between.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return refuse(path, "non e' un file normale");
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* f = fdopen(fd, "rb");
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it; only on failure
    // must it be closed here.
    if (!f) close(fd);
    return f;
#endif
}

bool host_last_refused() { return last_refused; }

std::string host_temp_name(const std::string& path) {
#ifdef _WIN32
    const long pid = long(_getpid());
#else
    const long pid = long(getpid());
#endif
    return path + "." + std::to_string(pid) + ".tmp";
}

std::FILE* host_scratch_stream() {
#ifdef _WIN32
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, L"kv", 0, name) == 0) return nullptr;
    // "D": the file goes with the last handle, also when the program ends.
    std::FILE* f = _wfopen(name, L"w+bD");
    if (!f) DeleteFileW(name);
    return f;
#else
    return std::tmpfile();
#endif
}

bool host_is_stale_temp(const char* name) {
    if (!name) return false;
    std::string_view n(name);
    // At least one character must stand before ".tmp", so the bare name ".tmp" is not a match.
    if (n.size() < 5 || n.substr(n.size() - 4) != ".tmp") return false;
    n.remove_suffix(4);
    // An optional ".<digits>" (the process id of the run that wrote it).
    size_t digits = 0;
    while (digits < n.size() && n[n.size() - 1 - digits] >= '0' && n[n.size() - 1 - digits] <= '9') ++digits;
    // "a.kvs.1234.tmp" is "a.kvs.1234" here and becomes "a.kvs". In "slot12.tmp" no dot precedes
    // the digits, so "slot12" stays whole and matches no extension.
    if (digits > 0 && digits < n.size() && n[n.size() - 1 - digits] == '.') n.remove_suffix(digits + 1);
    for (std::string_view ext : {".kvs", ".bmp", ".png", ".ini", ".ok", ".nv"})
        if (n.size() > ext.size() && n.substr(n.size() - ext.size()) == ext) return true;
    return false;
}

int host_lock_file(const char* path) {
    if (!path || !*path) return -1;
#ifdef _WIN32
    const int wide = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (wide <= 0) return -1;
    std::wstring name(size_t(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, name.data(), wide);
    // No sharing at all: a second program's open fails until this one ends.
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return 1;  // kept open until the process ends
    return GetLastError() == ERROR_SHARING_VIOLATION ? 0 : -1;
#else
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise go on
    // holding the lock after this process ends. O_NONBLOCK keeps a FIFO at this path from stalling
    // the open.
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    // The lock belongs to this one open of the file, so a second call for the same path in the
    // same process gets 0, not 1.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;  // the descriptor stays open until the process ends
    // errno is saved first because close may overwrite it, and it alone tells a held lock from a
    // real failure.
    const int why = errno;
    close(fd);
    return why == EWOULDBLOCK ? 0 : -1;
#endif
}
