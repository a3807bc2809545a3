// The session folders of the machine link: a runner that was killed leaves
// its folder behind, and a later session removes it once it is old.
#include "net/machine_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

void set_temp_folder(const fs::path& folder) {
#ifdef _WIN32
    _putenv_s("TMP", folder.string().c_str());
    _putenv_s("TEMP", folder.string().c_str());
#else
    setenv("TMPDIR", folder.string().c_str(), 1);
#endif
}

TEST(MachineLinkFolders, OldSessionFoldersGoNewOnesAndOthersStay) {
    const fs::path temp =
        fs::temp_directory_path() /
        ("kv_link_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(temp);
    const auto three_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(72);
    for (const char* name : {"kv_net_1_0", "kv_net_2_0", "other_old"})
        fs::create_directory(temp / name);
    fs::create_directory(temp / "kv_net_1_0" / "saves");
    fs::last_write_time(temp / "kv_net_1_0", three_days_ago);
    fs::last_write_time(temp / "other_old", three_days_ago);

    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    set_temp_folder(temp);
    net::MachineLink link;
    std::string error;
    const bool opened = net::machine_link_open(link, error);
    if (before) set_temp_folder(saved);
#ifndef _WIN32
    else
        unsetenv("TMPDIR");
#endif

    ASSERT_TRUE(opened) << error;
    EXPECT_FALSE(fs::exists(temp / "kv_net_1_0"));  // old and a session's: gone
    EXPECT_TRUE(fs::exists(temp / "kv_net_2_0"));   // recent: may still be in use
    EXPECT_TRUE(fs::exists(temp / "other_old"));    // not ours
    EXPECT_TRUE(fs::is_directory(link.scratch));
    const fs::path own = link.scratch;
    net::machine_link_close(link);
    EXPECT_FALSE(fs::exists(own));
    fs::remove_all(temp);
}

}  // namespace
