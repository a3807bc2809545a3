// Opening outside files: only regular ones, never waiting; the temporary
// names and the stale ones; the one-program lock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files.h"
#include "platform/files/host_file.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
// Opens one path of each kind and checks the stream, the refusal flag and the message on stderr
// together, so that a wrong kind of file can be told from a missing one. The other tests take one
// lock twice within the same process and match file names against the pattern of leftover
// temporary files. The pipe and lock tests are not built on Windows; the name test is.
TEST(HostOpenRegular, OnlyRegularFilesAndNoWait) {
    kv_test::TempDir dir;
    dir.write("game.bin", "bytes");
    ASSERT_EQ(mkfifo((dir.path / "pipe").c_str(), 0600), 0);  // no writer: a plain open would wait for ever
    kv_test::fs::create_directories(dir.path / "folder");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (dir.path / "sock").string();
    // sun_path is a short fixed array. A longer path would be cut by snprintf, and the socket
    // would then lie at another name than the one in the table.
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock_path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    struct Case {
        std::string path;
        bool opens, refused;
    } cases[] = {
        {(dir.path / "game.bin").string(), true, false},
        {(dir.path / "pipe").string(), false, true},
        {(dir.path / "folder").string(), false, true},
        {sock_path, false, false},  // a socket cannot even be opened
        {"/dev/null", false, true},
        {"/dev/zero", false, true},
        {(dir.path / "missing").string(), false, false},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        std::FILE* f = host_open_regular(c.path.c_str());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f != nullptr, c.opens) << c.path;
        // The flag carries no path and speaks of the latest open, so it is read before the next
        // case.
        EXPECT_EQ(host_last_refused(), c.refused) << c.path;
        EXPECT_EQ(log.find("non e' un file normale") != std::string::npos, c.refused) << c.path << ": " << log;
        if (f) {
            char buf[8] = {};
            // Eight bytes are asked for and five come back, the length of "bytes".
            EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u) << "read normally (blocking again)";
            std::fclose(f);
        }
    }
    close(sock);
}

TEST(HostLockFile, OneHolderAtATime) {
    kv_test::TempDir dir;
    const std::string lock = (dir.path / "kelvaro.lock").string();
    EXPECT_EQ(host_lock_file(lock.c_str()), 1);
    // The first lock is still held, by this same process. A lock owned by the process, as fcntl's
    // record locks are, would be granted again here.
    EXPECT_EQ(host_lock_file(lock.c_str()), 0) << "a second open of the file finds it taken";
    kv_test::fs::create_directories(dir.path / "dir.lock");
    // Failure to open is -1, apart from the 0 of a lock that is taken.
    EXPECT_EQ(host_lock_file((dir.path / "dir.lock").string().c_str()), -1);
    EXPECT_EQ(host_lock_file((dir.path / "no" / "such" / "x.lock").string().c_str()), -1);
}
#endif

TEST(HostTempName, CarriesTheProcessIdAndIsKnownAsStale) {
    const std::string temp = host_temp_name("saves/stato1.kvs");
    EXPECT_EQ(temp.rfind("saves/stato1.kvs.", 0), 0u);
    EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp");
    // The check takes a bare file name, so the six characters of "saves/" are dropped.
    EXPECT_TRUE(host_is_stale_temp(temp.substr(6).c_str()));
    // A stale name needs a known kind of file before .tmp, with at most a number between them:
    // 12345 passes and 12a does not. Names such as note.tmp and STAGE.BIN.tmp must not match.
    struct Case {
        const char* name;
        bool stale;
    } cases[] = {
        {"stato1.kvs.tmp", true},      {"stato1.kvs.12345.tmp", true}, {"kv.ini.7.tmp", true},
        {"kv_1.bmp.99.tmp", true},     {"ritratto00.png.tmp", true},   {"installed.ok.tmp", true},
        {"App_Item.nv.tmp", true},     {"note.tmp", false},            {"stato1.kvs", false},
        {"STAGE.BIN.tmp", false},      {".tmp", false},                {"x.kvs.12a.tmp", false},
        {"stato1.kvs.12345", false},
    };
    for (const Case& c : cases) EXPECT_EQ(host_is_stale_temp(c.name), c.stale) << c.name;
}

}  // namespace
