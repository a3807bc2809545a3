#include "process.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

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

#ifdef _WIN32
namespace {
// cmd.exe knows no "NAME=value command": leading assignments (after an
// optional "cd DIR && ") are put in this process's environment for the child,
// and taken out again afterwards.  A value may be one double-quoted word.
struct LeadingAssignments {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    std::string command;
    explicit LeadingAssignments(const std::string& line) {
        size_t at = 0;
        if (line.rfind("cd ", 0) == 0) {
            const size_t amp = line.find(" && ");
            if (amp != std::string::npos) {
                command = "cd /d " + line.substr(3, amp + 4 - 3);
                at = amp + 4;
            }
        }
        for (;;) {
            size_t i = at;
            while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) ++i;
            if (i == at || i >= line.size() || line[i] != '=') break;
            size_t from = i + 1, end;
            if (from < line.size() && line[from] == '"') {
                end = line.find('"', from + 1);
                if (end == std::string::npos) break;
                ++from;
            } else {
                end = line.find(' ', from);
            }
            if (end == std::string::npos) break;
            const std::string name = line.substr(at, i - at);
            const char* old = std::getenv(name.c_str());
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            _putenv_s(name.c_str(), line.substr(from, end - from).c_str());
            at = line.find_first_not_of(' ', end + (line[end] == '"' ? 1 : 0));
            if (at == std::string::npos) at = line.size();
        }
        command += line.substr(at);
    }
    ~LeadingAssignments() {
        for (auto& [name, old] : saved) _putenv_s(name.c_str(), old ? old->c_str() : "");
    }
};
}  // namespace
#endif

ProcessResult run_command(const std::string& command) {
    ProcessResult r{-1, {}};
#ifdef _WIN32
    const LeadingAssignments env(command);
    // cmd.exe /c drops the first and the last quote of the line: give it a pair.
    // Text mode: the child's CR LF line ends arrive as LF.
    FILE* p = _popen(("\"" + env.command + " 2>&1\"").c_str(), "rt");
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
