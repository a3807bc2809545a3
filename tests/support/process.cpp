#include "process.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>

namespace kv_test {

#ifdef _WIN32
// cmd.exe: double quotes, and no double quote inside a word.
std::string quote(const std::string& s) { return "\"" + s + "\""; }
#else
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
#endif

ProcessResult run_command(const std::string& command) {
    ProcessResult r{-1, {}};
#ifdef _WIN32
    // cmd.exe /c drops the first and the last quote of the line: give it a pair.
    FILE* p = _popen(("\"" + command + " 2>&1\"").c_str(), "rb");
#else
    FILE* p = popen((command + " 2>&1").c_str(), "r");
#endif
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
#ifdef _WIN32
    const int st = _pclose(p);
#else
    const int st = pclose(p);
#endif
    if (st != -1 && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

}  // namespace kv_test
