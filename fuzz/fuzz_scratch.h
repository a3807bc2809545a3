// A scratch folder per fuzzer process, emptied between inputs.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Gives each process its own folder, named by process id so parallel fuzzers do not share files;
// the path is worked out once and reused.
inline const std::filesystem::path& fuzz_scratch() {
  static const std::filesystem::path root = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path p = std::filesystem::path(tmp ? tmp : "/tmp") / ("kv-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return root;
}

// Failures end up in ec and are not thrown.
inline void fuzz_clear(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
  std::filesystem::create_directories(p, ec);
}
