// The command-line installer: exit status and messages on standard error.
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "fixtures.h"

namespace {

struct ToolRun {
  int status;
  std::string err;
};

ToolRun run_kvinstall(const std::string& args, const TempDir& tmp) {
  const fs::path log = tmp / "stderr.txt";
  std::string cmd = std::string("'") + KV_KVINSTALL + "' " + args + " 2>'" + log.string() + "'";
  int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_text(log)};
}

TEST(KvInstall, SuccessFailureAndUsage) {
  TempDir tmp;
  CraftedIso iso(40);
  iso.volume(20, kUser);
  iso.directory(20, {iso_record("KVCD.;1", 30, 5, false)});
  iso.data(30, "hello");
  fs::create_directories(tmp / "cd");
  Disc disc = write_disc(tmp / "cd", iso.bytes, kRaw, true, {{20, 0, 0, 1}, {30, 0, 0, 2}});

  ToolRun ok = run_kvinstall("'" + disc.cue.string() + "' '" + (tmp / "out").string() + "'", tmp);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.err.find("Estraggo la traccia dati..."), std::string::npos) << ok.err;
  EXPECT_NE(ok.err.find("Copio la traccia audio 2 di 2..."), std::string::npos) << ok.err;
  EXPECT_NE(ok.err.find("Fatto"), std::string::npos) << ok.err;
  EXPECT_EQ(read_text(tmp / "out" / "KVCD"), "hello");
  EXPECT_EQ(read_bytes(tmp / "out" / "track03.bin"), disc.expected_tracks["track03.bin"]);
  EXPECT_TRUE(fs::exists(tmp / "out" / "installed.ok"));

  ToolRun bad = run_kvinstall("'" + (tmp / "nope.cue").string() + "' '" + (tmp / "out2").string() + "'", tmp);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Non riesco ad aprire il file .cue"), std::string::npos) << bad.err;

  ToolRun usage = run_kvinstall("only-one-argument", tmp);
  EXPECT_EQ(usage.status, 2);
  EXPECT_FALSE(fs::exists(tmp / "only-one-argument"));
}

}  // namespace
