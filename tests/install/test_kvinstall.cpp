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

#ifdef DEMO_CUE
// The demo disc's one BIN file cut short, as a broken download or copy
// leaves it: refused with the reason, and no marker, so the next start offers
// the installation again.
TEST(KvInstall, CutShortDemoDiscIsRefused) {
  struct Case {
    uint64_t size;
    const char* names;  // what the message must name
  } cases[] = {
      {150000, "la traccia 1 ha 63 settori, il suo file system ne dichiara"},  // STAGE.BIN and the music lost
      {uint64_t{kRaw} * 100, "la traccia 1 ha 100 settori, il suo file system ne dichiara"},
      {1000000, "voltina.bin finisce a meta' di un settore"},  // the music cut to a tenth
  };
  for (const Case& c : cases) {
    TempDir tmp;
    fs::create_directories(tmp / "cd");
    fs::copy_file(DEMO_CUE, tmp / "cd" / "voltina.cue");
    fs::copy_file(fs::path(DEMO_CUE).parent_path() / "voltina.bin", tmp / "cd" / "voltina.bin");
    fs::resize_file(tmp / "cd" / "voltina.bin", c.size);
    ToolRun r = run_kvinstall(quote((tmp / "cd" / "voltina.cue").string()) + " " + quote((tmp / "out").string()));
    EXPECT_EQ(r.status, 1) << c.size << ": " << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << c.size << ": " << r.err;
    EXPECT_EQ(r.err.find("Fatto"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "out" / "installed.ok"));
  }
}
#endif

}  // namespace
