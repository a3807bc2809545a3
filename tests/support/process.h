#pragma once
// Child processes for the tests: a command run through the shell with its
// standard output and error gathered into one string.
#include <string>

namespace kv_test {

// s as one shell word, whatever it holds.
std::string quote(const std::string& s);

struct ProcessResult {
    int status;  // the exit status, or -1 when it did not exit normally
    std::string output;
};

// Runs command with "2>&1" appended and waits for it to end.
ProcessResult run_command(const std::string& command);

}  // namespace kv_test
