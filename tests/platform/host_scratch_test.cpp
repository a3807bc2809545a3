// The stream for scratch bytes that the state file's sections go through.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "files.h"
#include "platform/files/host_file.h"

namespace {

// The scratch stream holds what was written; on Windows its file is in the
// user's temporary folder while open and gone once closed.
TEST(HostScratchStream, HoldsWhatWasWrittenAndLeavesNothing) {
    namespace fs = kv_test::fs;
    auto scratch_files = [] {
        std::set<std::string> names;
#ifdef _WIN32
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::temp_directory_path(ec), ec)) {
            const std::string n = e.path().filename().string();
            if (n.rfind("kv", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".tmp") names.insert(n);
        }
#endif
        return names;
    };
    const std::set<std::string> before = scratch_files();
    std::FILE* f = host_scratch_stream();
    ASSERT_NE(f, nullptr);
    std::string bytes(300000, 0);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 + i / 7);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fflush(f), 0);
    ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    std::string back(bytes.size() + 1, 0);
    EXPECT_EQ(std::fread(back.data(), 1, back.size(), f), bytes.size());
    back.resize(bytes.size());
    EXPECT_EQ(back, bytes);
#ifdef _WIN32
    EXPECT_GT(scratch_files().size(), before.size()) << "the file is in the temporary folder";
#endif
    std::fclose(f);
    EXPECT_EQ(scratch_files(), before);
}

}  // namespace
