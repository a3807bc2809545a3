// Images whose directory records try to leave the destination folder, loop,
// or point past the end of the image (which makes the image incomplete).
#include "fixtures.h"
#include "install/install.h"
#include "install/iso.h"

namespace {

using namespace std::string_literals;

constexpr uint32_t kSectors = 60;
constexpr uint32_t kRoot = 20, kSelf = 22, kLong = 55, kCross = 24, kDeep = 40;

CraftedIso hostile_iso() {
  CraftedIso iso(kSectors);
  iso.volume(kRoot, 2 * kUser);
  const auto self = [](uint32_t e) { return iso_record("\0"s, e, kUser, true); };
  iso.directory(kRoot, {
      self(kRoot), iso_record("\1", kRoot, 2 * kUser, true),
      iso_record("KVCD.;1", 30, 4, false),
      iso_record("..;1", 31, 4, false),          // ".." once the suffix is cut
      iso_record("...;1", 31, 4, false),         // ".." once the separator dot goes
      iso_record("../EVIL.;1", 31, 4, false),
      iso_record("../../EVIL2", 31, 4, false),
      iso_record("A/B.;1", 31, 4, false),
      iso_record("X\\Y.;1", 31, 4, false),
      iso_record("N\0UL.;1"s, 31, 4, false),
      iso_record("", 31, 4, false),              // empty name
      iso_record(";1", 31, 4, false),            // empty once the suffix is cut
      iso_record(".", kSelf, kUser, true),
      iso_record("..", kRoot, kUser, true),
      iso_record("/", kRoot, kUser, true),
      iso_record("/ETC", kSelf, kUser, true),
      iso_record("LOOP", kRoot, 2 * kUser, true),  // back to the root
      iso_record("SELF", kSelf, kUser, true),
      iso_record("CROSS", kCross, kUser, true),
      iso_record("DEEP", kDeep, kUser, true),
      iso_record("SHORTNAME", 31, 4, false, 34),   // name longer than its record: skipped
  });
  iso.data(30, "main");
  iso.data(31, "evil");
  iso.data(32, "end");
  iso.directory(kSelf, {self(kSelf), iso_record("\1", kRoot, kUser, true), iso_record("SELF", kSelf, kUser, true),
                        iso_record("UP", kRoot, 2 * kUser, true), iso_record("IN.;1", 32, 3, false)});
  // A record that claims more bytes than its sector has left ends the sector.
  // The fillers are named ".." once their suffix is cut, so they are skipped.
  std::vector<Bytes> cross = {self(kCross), iso_record("GOOD.;1", 32, 3, false)};
  size_t used = cross[0].size() + cross[1].size();
  while (kUser - used > 236 + 100) {
    cross.push_back(iso_record("..;" + std::string(200, 'P'), 31, 4, false));
    used += cross.back().size();
  }
  cross.push_back(iso_record("..;" + std::string(kUser - used - 100 - 36, 'P'), 31, 4, false));
  used += cross.back().size();  // 100 bytes left, less than the bad record claims
  iso.directory(kCross, cross);
  Bytes bad = iso_record("BAD.;1", 32, 3, false, 200);
  std::copy(bad.begin(), bad.begin() + static_cast<std::ptrdiff_t>(kUser - used), iso.sector(kCross) + used);
  // Eleven nested folders: the walk goes nine levels below the root.
  for (uint32_t d = 0; d < 11; ++d) {
    char name[8];
    std::snprintf(name, sizeof name, "L%u", d + 1);
    iso.directory(kDeep + d, {self(kDeep + d), iso_record(name, kDeep + d + 1, kUser, true), iso_record("F.;1", 32, 3, false)});
  }
  return iso;
}

std::map<std::string, std::string> expected_tree() {
  std::map<std::string, std::string> m = {
      {"KVCD", "main"},       {"LOOP", "<dir>"},        {"SELF", "<dir>"},       {"SELF/SELF", "<dir>"},
      {"SELF/UP", "<dir>"},   {"SELF/IN", "end"},
      {"CROSS", "<dir>"},       {"CROSS/GOOD", "end"},   {"TAIL", "end"},
      {"DEEP", "<dir>"},      {"DEEP/F", "end"},
  };
  // DEEP is at level 1; walked down to level 9, whose folder is made but not read.
  std::string path = "DEEP";
  for (int level = 2; level <= 9; ++level) {
    path += "/L" + std::to_string(level - 1);
    m[path] = "<dir>";
    if (level <= 8) m[path + "/F"] = "end";
  }
  return m;
}

class HostileImage : public testing::TestWithParam<uint32_t> {};

TEST_P(HostileImage, StaysInsideTheDestination) {
  TempDir tmp;
  CraftedIso iso = hostile_iso();
  // Part of the root directory overflows into its second sector.
  iso.directory(kRoot + 1, {iso_record("TAIL.;1", 32, 3, false)});
  fs::create_directories(tmp / "img");
  Disc disc = write_disc(tmp / "img", iso.bytes, GetParam(), false, {{5, 0, 0, 1}});
  const auto image_before = snapshot(tmp / "img");
  const fs::path dest = tmp / "dest";
  const char* err = install_from_cue(disc.cue.string().c_str(), dest.string().c_str(), nullptr);
  ASSERT_EQ(err, nullptr) << err;

  std::set<std::string> top;
  for (auto& e : fs::directory_iterator(tmp.path)) top.insert(e.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{"img", "dest"}));
  EXPECT_EQ(snapshot(tmp / "img"), image_before);

  auto got = snapshot(dest);
  got.erase("track02.bin");
  got.erase("installed.ok");
  auto want = expected_tree();
  for (auto& [name, content] : want) EXPECT_EQ(got[name], content) << name;
  for (auto& [name, content] : got) EXPECT_TRUE(want.count(name)) << "unexpected " << name;
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, HostileImage, testing::Values(kUser, kRaw));

// A directory that names itself thousands of times is walked once.
TEST(HostileImage, WideLoopEndsQuickly) {
  CraftedIso iso(200);
  iso.volume(20, 150 * kUser);
  std::vector<Bytes> records = {iso_record("KVCD", 19, 1, false)};
  for (int i = 0; i < 5000; ++i) records.push_back(iso_record("D" + std::to_string(i), 20, 150 * kUser, true));
  iso.directory(20, records);
  TempDir tmp;
  fs::create_directories(tmp / "dest");
  IsoSource src;
  src.memory = iso.bytes;
  src.sectors = 200;
  ASSERT_EQ(iso_extract(src, (tmp / "dest").string()), IsoStatus::ok);
  size_t entries = 0;
  for (auto it = fs::recursive_directory_iterator(tmp / "dest"); it != fs::recursive_directory_iterator(); ++it) ++entries;
  EXPECT_EQ(entries, 5001u);
}

// A record past the end of the track stops the extraction and is named:
// the image is cut short.
TEST(HostileImage, RecordPastTheEndIsNamed) {
  struct Case {
    Bytes record;
    const char* where;
  } cases[] = {
      {iso_record("FAR", 1000000, kUser, true), "SUB/FAR"},             // extent past the image
      {iso_record("FARFILE.;1", 1000000, 4, false), "SUB/FARFILE"},
      {iso_record("OVERRUN.;1", kSectors - 1, 3 * kUser, false), "SUB/OVERRUN"},  // runs past the end
      {iso_record("LONG", kLong, 0x7FFFFFFF, true), "SUB/LONG"},       // length past the image
  };
  for (const Case& c : cases) {
    CraftedIso iso(kSectors);
    iso.volume(kRoot, kUser);
    iso.directory(kRoot, {iso_record("KVCD.;1", 30, 4, false), iso_record("SUB", kSelf, kUser, true)});
    iso.directory(kSelf, {c.record, iso_record("AFTER.;1", 30, 4, false)});
    iso.data(30, "main");
    TempDir tmp;
    IsoSource src;
    src.memory = iso.bytes;
    src.sectors = kSectors;
    std::string where;
    EXPECT_EQ(iso_extract(src, tmp.path.string(), &where), IsoStatus::truncated) << c.where;
    EXPECT_EQ(where, c.where);
    EXPECT_FALSE(fs::exists(tmp / "SUB" / "AFTER")) << "nothing after it";
  }
}

// A volume descriptor whose root lies past the image extracts nothing.
TEST(HostileImage, RootPastTheEnd) {
  for (uint32_t extent : {20u, 0xFFFFFFFFu}) {
    CraftedIso iso(20);
    iso.volume(extent, 0xFFFFFFFFu);
    TempDir tmp;
    IsoSource src;
    src.memory = iso.bytes;
    src.sectors = 20;
    std::string where;
    EXPECT_EQ(iso_extract(src, tmp.path.string(), &where), IsoStatus::truncated);
    EXPECT_EQ(where, "/");
    EXPECT_TRUE(fs::is_empty(tmp.path));
  }
}

}  // namespace
