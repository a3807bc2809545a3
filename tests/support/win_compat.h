#pragma once
// The few POSIX calls the tests make, on Windows (included ahead of every
// test source there by the build).
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <stdlib.h>

#ifdef __cplusplus
// From the C runtime (<process.h> is hidden by the test support's own process.h).
extern "C" int __cdecl _getpid(void);

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name)) return 0;
    return _putenv_s(name, value);
}
// An empty value removes the variable from the environment.
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

// Fills the trailing XXXXXX of tmpl and creates that folder.
inline char* mkdtemp(char* tmpl) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        size_t n = 0;
        while (tmpl[n]) ++n;
        if (n < 6) return nullptr;
        static unsigned counter = 0;
        unsigned v = unsigned(_getpid()) * 2654435761u + (++counter) * 40503u;
        for (size_t i = n - 6; i < n; ++i, v /= 36) tmpl[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
        if (_mkdir(tmpl) == 0) return tmpl;
    }
    return nullptr;
}

inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }
#endif

// system() and pclose() give the exit code itself.
#define WIFEXITED(status) ((status) != -1)
#define WEXITSTATUS(status) (status)
#endif
