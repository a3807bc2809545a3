// Whole installations from images mastered with genisoimage.
#include <cmath>

#include "fixtures.h"
#include "install/install.h"

namespace {

// One way of mastering the tree and storing the disc. The options go to genisoimage, and the flag
// for mixed case has to agree with them, since it alone selects the names the test expects.
struct ImageCase {
  const char* label;
  const char* iso_options;
  bool mixed_case;  // the tree keeps its lower-case names on the disc
  uint32_t sector;
  bool single_file;
};

// The tree written to the disc and the names the installed copy must have.
void make_tree(const fs::path& tree) {
  // The names fit eight characters plus three, so genisoimage's default rules change only their
  // case; a longer name would be shortened and no longer match expected_tree. The sizes cover an
  // empty file, one within a sector, and files that end partway through their last sector: 5000
  // bytes need three sectors of 2048.
  write_text(tree / "KVCD", "main program");
  write_text(tree / "Readme.txt", "leggimi");
  write_text(tree / "Data" / "Level1" / "Fighter.dat", "fighter");
  write_text(tree / "Data" / "Level1" / "Deep" / "Deeper" / "Bottom.bin", std::string(5000, 'x'));
  write_bytes(tree / "Data" / "Big.raw", pattern(300000, 7));
  write_text(tree / "Data" / "Empty", "");
  write_text(tree / "S" / "Startup", "boot");
}

// Mirrors make_tree entry by entry, so the two must change together, down to the arguments of
// pattern. No name carries a version suffix or a trailing dot, even when the image has them.
// "<dir>" is how a snapshot shows a folder.
std::map<std::string, std::string> expected_tree(bool mixed_case) {
  auto name = [&](std::string mixed, std::string upper) { return mixed_case ? mixed : upper; };
  std::map<std::string, std::string> m;
  Bytes big = pattern(300000, 7);
  m["KVCD"] = "main program";
  m[name("Readme.txt", "README.TXT")] = "leggimi";
  m[name("Data", "DATA")] = "<dir>";
  m[name("Data/Level1", "DATA/LEVEL1")] = "<dir>";
  m[name("Data/Level1/Fighter.dat", "DATA/LEVEL1/FIGHTER.DAT")] = "fighter";
  m[name("Data/Level1/Deep", "DATA/LEVEL1/DEEP")] = "<dir>";
  m[name("Data/Level1/Deep/Deeper", "DATA/LEVEL1/DEEP/DEEPER")] = "<dir>";
  m[name("Data/Level1/Deep/Deeper/Bottom.bin", "DATA/LEVEL1/DEEP/DEEPER/BOTTOM.BIN")] = std::string(5000, 'x');
  m[name("Data/Big.raw", "DATA/BIG.RAW")] = std::string(big.begin(), big.end());
  m[name("Data/Empty", "DATA/EMPTY")] = "";
  m["S"] = "<dir>";
  m[name("S/Startup", "S/STARTUP")] = "boot";
  return m;
}

// These become tracks 2, 3 and 4. The 150 sectors of either pregap are two seconds at 75 sectors a
// second.
const std::vector<AudioTrack> kAudio = {
    {40, 0, 150, 2},  // declared PREGAP: silence the file does not hold
    {25, 150, 0, 3},  // INDEX 00 pregap held by the file
    {31, 0, 0, 4},
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.label; }

class InstallImage : public testing::TestWithParam<ImageCase> {};

TEST_P(InstallImage, InstallsTreeTracksAndMarker) {
  if (!have_genisoimage()) GTEST_SKIP() << "genisoimage not installed";
  const ImageCase& c = GetParam();
  TempDir tmp;
  make_tree(tmp / "tree");
  Bytes iso = make_iso(tmp / "tree", c.iso_options, tmp.path);
  // Sixteen reserved sectors and the volume descriptor already take 17, so an image no bigger than
  // that has no files and mastering must have failed.
  ASSERT_GT(iso.size(), 17u * kUser);
  fs::create_directories(tmp / "cd");
  Disc disc = write_disc(tmp / "cd", iso, c.sector, c.single_file, kAudio);

  g_progress.clear();
  // Neither folder exists yet, so the installer has to create the parent as well.
  const fs::path dest = tmp / "out" / "Kelvaro_data";
  const char* err = install_from_cue(disc.cue.string().c_str(), dest.string().c_str(), record_progress);
  ASSERT_EQ(err, nullptr) << err;

  auto got = snapshot(dest);
  std::map<std::string, std::string> want = expected_tree(c.mixed_case);
  for (auto& [name, bytes] : disc.expected_tracks) want[name] = std::string(bytes.begin(), bytes.end());
  // The marker holds the path of the cue sheet exactly as it was passed in, and a newline.
  want["installed.ok"] = disc.cue.string() + "\n";
  EXPECT_EQ(got.size(), want.size());
  for (auto& [name, content] : want) {
    // Has to stop the test here: the got[name] below would otherwise insert an empty entry for a
    // missing file.
    ASSERT_TRUE(got.count(name)) << "missing " << name;
    // Comparing inside EXPECT_TRUE keeps a failure down to the two sizes; EXPECT_EQ would print
    // the whole contents.
    EXPECT_TRUE(got[name] == content) << name << ": " << got[name].size() << " bytes, want " << content.size();
  }
  for (auto& [name, content] : got) EXPECT_TRUE(want.count(name)) << "unexpected " << name;

  // Progress: data track at 0, each audio track announced at its start fraction,
  // copy fractions rising to its end fraction, "Fatto" at 1.
  ASSERT_FALSE(g_progress.empty());
  EXPECT_EQ(g_progress.front().message, "Estraggo la traccia dati...");
  EXPECT_EQ(g_progress.front().fraction, 0.0);
  EXPECT_EQ(g_progress.back().message, "Fatto");
  EXPECT_EQ(g_progress.back().fraction, 1.0);
  // With three tracks, the shares after the data track's 0.1 are 0.1 to 0.4, 0.4 to 0.7 and 0.7 to
  // 1.0. Here k counts the tracks announced so far and last is the previous fraction.
  const int n = static_cast<int>(kAudio.size());
  int k = 0;
  double last = 0.0;
  // Leaves out the first and last calls, which are checked above.
  for (size_t i = 1; i + 1 < g_progress.size(); ++i) {
    const ProgressCall& p = g_progress[i];
    if (p.has_message) {
      // An announcement closes the track before it, whose copying must have reached the end of its
      // share. The first one has no track before it.
      if (k > 0) {
        EXPECT_NEAR(last, 0.1 + 0.9 * k / n, 1e-9) << "track " << k << " ended early";
      }
      ++k;
      char text[64];
      std::snprintf(text, sizeof text, "Copio la traccia audio %d di %d...", k, n);
      EXPECT_EQ(p.message, text);
      EXPECT_NEAR(p.fraction, 0.1 + 0.9 * (k - 1) / n, 1e-9);
    } else {
      EXPECT_GE(p.fraction, last);
      // Before the first announcement k is 0, so a call made during the extraction may not go
      // beyond 0.1.
      EXPECT_LE(p.fraction, 0.1 + 0.9 * k / n + 1e-9);
    }
    last = p.fraction;
  }
  EXPECT_EQ(k, n);
  // No announcement follows the last track, so its end is checked here.
  EXPECT_NEAR(last, 1.0, 1e-9);
}

// By default genisoimage writes names such as "KVCD.;1"; -N leaves out the version and -d the
// trailing dot. The installed names must come out the same with or without them.
INSTANTIATE_TEST_SUITE_P(
    Images, InstallImage,
    testing::Values(ImageCase{"Versioned2352PerTrack", "", false, kRaw, false},
                    ImageCase{"Versioned2048PerTrack", "", false, kUser, false},
                    ImageCase{"Versioned2352SingleFile", "", false, kRaw, true},
                    ImageCase{"Versioned2048SingleFile", "", false, kUser, true},
                    ImageCase{"Unversioned2352SingleFile", "-N -d -relaxed-filenames", false, kRaw, true},
                    ImageCase{"MixedCase2352PerTrack", "-allow-lowercase -l", true, kRaw, false},
                    ImageCase{"MixedCaseNoVersion2048SingleFile", "-allow-lowercase -l -N -d", true, kUser, true}),
    [](const testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.label); });

// Twenty audio tracks, one file each, as the usual rips of the disc come.
TEST(InstallImage, TwentyAudioTracksInFilesOfTheirOwn) {
  if (!have_genisoimage()) GTEST_SKIP() << "genisoimage not installed";
  TempDir tmp;
  write_text(tmp / "tree" / "KVCD", "x");
  Bytes iso = make_iso(tmp / "tree", "", tmp.path);
  std::vector<AudioTrack> audio;
  // Lengths run from 3 to 22 sectors, and every third track, starting with the first, has a pregap
  // of two sectors held in its file. The last value differs for each track, which gives each its
  // own contents, so swapped files would show.
  for (uint32_t i = 0; i < 20; ++i) audio.push_back({3 + i, i % 3 == 0 ? 2u : 0u, 0, 10 + i});
  fs::create_directories(tmp / "cd");
  Disc disc = write_disc(tmp / "cd", iso, kRaw, false, audio);
  g_progress.clear();
  ASSERT_EQ(install_from_cue(disc.cue.string().c_str(), (tmp / "out").string().c_str(), record_progress), nullptr);
  for (auto& [name, bytes] : disc.expected_tracks) EXPECT_EQ(read_bytes(tmp / "out" / name), bytes) << name;
  EXPECT_TRUE(fs::exists(tmp / "out" / "track21.bin"));
  // Track 1 is the data, so twenty audio tracks end at number 21.
  EXPECT_FALSE(fs::exists(tmp / "out" / "track22.bin"));
  ASSERT_GE(g_progress.size(), 2u);
  // Call 0 announces the data track, and the first audio track must come right after it. Its
  // fraction is 0.1 however many tracks follow.
  EXPECT_EQ(g_progress[1].message, "Copio la traccia audio 1 di 20...");
  EXPECT_NEAR(g_progress[1].fraction, 0.1, 1e-12);
}

// A second installation over the first replaces what it wrote and keeps the
// player's own files in the folder.
TEST(InstallImage, ReinstallReplacesFilesAndKeepsOthers) {
  if (!have_genisoimage()) GTEST_SKIP() << "genisoimage not installed";
  TempDir tmp;
  write_text(tmp / "tree" / "KVCD", "new main");
  Bytes iso = make_iso(tmp / "tree", "", tmp.path);
  fs::create_directories(tmp / "cd");
  Disc disc = write_disc(tmp / "cd", iso, kRaw, true, {{10, 0, 0, 5}, {12, 0, 0, 6}});
  // The old files are longer than the new ones, 100000 bytes against 8 and 1000000 against the
  // 23520 of ten sectors, so a copy that did not truncate would leave old bytes at the end.
  write_text(tmp / "out" / "KVCD", std::string(100000, 'o'));
  write_text(tmp / "out" / "track02.bin", std::string(1000000, 'o'));
  write_text(tmp / "out" / "saves" / "stato1.kvs", "state");
  ASSERT_EQ(install_from_cue(disc.cue.string().c_str(), (tmp / "out").string().c_str(), nullptr), nullptr);
  EXPECT_EQ(read_text(tmp / "out" / "KVCD"), "new main");
  EXPECT_EQ(read_bytes(tmp / "out" / "track02.bin"), disc.expected_tracks["track02.bin"]);
  EXPECT_EQ(read_text(tmp / "out" / "saves" / "stato1.kvs"), "state");
  // The marker's temporary file must not outlive a successful installation.
  EXPECT_FALSE(fs::exists(tmp / "out" / "installed.ok.tmp"));
}

}  // namespace

namespace {

// A data track whose file starts with a pregap: the file system begins at INDEX 01.
TEST(InstallImage, DataTrackStartsAtIndex01) {
  CraftedIso iso(40);
  iso.volume(20, kUser);
  iso.directory(20, {iso_record("KVCD.;1", 30, 4, false)});
  iso.data(30, "main");
  for (bool single : {false, true}) {
    TempDir tmp;
    // 150 empty sectors match INDEX 01 at 00:02:00, two seconds of 75 sectors. Reading from the
    // file's first byte would find zeros in place of the volume descriptor.
    Bytes file(150 * kRaw, 0);
    append(file, wrap_mode1_raw(iso.bytes));
    const Bytes audio = pattern(20 * kRaw, 5);
    std::string cue = "FILE \"d.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 00 00:00:00\n  INDEX 01 00:02:00\n";
    if (single) {
      append(file, audio);
      // Times in a cue sheet count from the start of the file, pregap included, so the audio
      // begins at sector 190. In a file of its own, below, it begins at zero.
      cue += " TRACK 02 AUDIO\n  INDEX 01 " + msf(150 + 40) + "\n";
    } else {
      write_bytes(tmp / "a.bin", audio);
      cue += "FILE \"a.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n";
    }
    write_bytes(tmp / "d.bin", file);
    write_text(tmp / "d.cue", cue);
    const char* err = install_from_cue((tmp / "d.cue").string().c_str(), (tmp / "out").string().c_str(), nullptr);
    ASSERT_EQ(err, nullptr) << err;
    EXPECT_EQ(read_text(tmp / "out" / "KVCD"), "main");
    EXPECT_EQ(read_bytes(tmp / "out" / "track02.bin"), audio);
  }
}

// INDEX 01 past a pregap that the file does not hold: the file system is
// found at the start of the file, and where neither place holds one the
// image is refused as before.
TEST(InstallImage, DataTrackWithoutTheCuesPregapStartsAtItsFirstByte) {
  CraftedIso iso(40);
  iso.volume(20, kUser);
  iso.directory(20, {iso_record("KVCD.;1", 30, 4, false)});
  iso.data(30, "main");
  for (bool valid : {true, false}) {
    TempDir tmp;
    Bytes file = wrap_mode1_raw(iso.bytes);
    // The zeros fill 240 sectors, so the place named by INDEX 01, sector 150, now lies inside the
    // file. Both that place and the first byte can be read, and neither holds a descriptor.
    if (!valid) file.assign(file.size() + 200 * kRaw, 0);
    write_bytes(tmp / "d.bin", file);
    write_bytes(tmp / "a.bin", pattern(20 * kRaw, 6));
    // INDEX 01 names sector 150, but the valid file has only 40, so the file system can be found
    // only by going back to the first byte.
    write_text(tmp / "d.cue", "FILE \"d.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:02:00\n"
                              "FILE \"a.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n");
    const char* err = install_from_cue((tmp / "d.cue").string().c_str(), (tmp / "out").string().c_str(), nullptr);
    if (valid) {
      ASSERT_EQ(err, nullptr) << err;
      EXPECT_EQ(read_text(tmp / "out" / "KVCD"), "main");
    } else {
      EXPECT_STREQ(err, kInstallErrNotIso);
    }
  }
}

}  // namespace
