// The command-line installer: exit status and messages on standard error.
#include "fixtures.h"
#include "process.h"

namespace {

using kv_test::quote;

struct ToolRun {
  int status;
  std::string err;
};

ToolRun run_kvinstall(const std::string& args) {
  const kv_test::ProcessResult r = kv_test::run_command(quote(KV_KVINSTALL) + " " + args);
  return {r.status, r.output};
}

TEST(KvInstall, SuccessFailureAndUsage) {
  TempDir tmp;
  CraftedIso iso(40);
  iso.volume(20, kUser);
  iso.directory(20, {iso_record("KVCD.;1", 30, 5, false)});
  iso.data(30, "hello");
  fs::create_directories(tmp / "cd");
  Disc disc = write_disc(tmp / "cd", iso.bytes, kRaw, true, {{20, 0, 0, 1}, {30, 0, 0, 2}});

  ToolRun ok = run_kvinstall(quote(disc.cue.string()) + " " + quote((tmp / "out").string()));
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.err.find("Estraggo la traccia dati..."), std::string::npos) << ok.err;
  EXPECT_NE(ok.err.find("Copio la traccia audio 2 di 2..."), std::string::npos) << ok.err;
  EXPECT_NE(ok.err.find("Fatto"), std::string::npos) << ok.err;
  EXPECT_EQ(read_text(tmp / "out" / "KVCD"), "hello");
  EXPECT_EQ(read_bytes(tmp / "out" / "track03.bin"), disc.expected_tracks["track03.bin"]);
  EXPECT_TRUE(fs::exists(tmp / "out" / "installed.ok"));

  ToolRun bad = run_kvinstall(quote((tmp / "nope.cue").string()) + " " + quote((tmp / "out2").string()));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Non riesco ad aprire il file .cue"), std::string::npos) << bad.err;

  ToolRun usage = run_kvinstall("only-one-argument");
  EXPECT_EQ(usage.status, 2);
  EXPECT_FALSE(fs::exists(tmp / "only-one-argument"));
}

}  // namespace
