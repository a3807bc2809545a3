// Cue sheet reading and the placement of tracks inside shared image files.
#include "fixtures.h"
#include "install/cue.h"

namespace {

// Feeds cue text to the parser, directly or from a file on disk, and checks the track list it
// fills. The layout tests then pass that list, with one file size per track, to cue_layout and
// check the byte spans that come back. Positions are parsed into frames, 75 to the second, and
// become bytes only in the layout, where the sector size of each track counts. A track without a
// usable INDEX 01 keeps -1, and the layout still has to give it a span.
TEST(CueFolder, CutsAtTheLaterSeparator) {
  struct Case { const char* path; const char* folder; } cases[] = {
      {"disc.cue", "."},          {"cd/disc.cue", "cd"},   {"C:\\giochi\\disc.cue", "C:\\giochi"},
      {"a/b\\c/d.cue", "a/b\\c"}, {"a\\b/c.cue", "a\\b"}, {"/disc.cue", ""},
  };
  for (auto& c : cases) EXPECT_EQ(cue_folder_of(c.path), c.folder) << c.path;
}

TEST(CueParse, TrackFields) {
  CueSheet s;
  // The byte order mark, both kinds of line end and leading blanks or tabs must not hide a
  // keyword. The quoted name runs to the last quote on its line, so the inner quotes stay part of
  // it.
  cue_parse_text(
      "\xEF\xBB\xBFREM generated\r\n"
      "FILE \"Disc \"x\" one.bin\" BINARY\r\n"
      "  TRACK 01 MODE1/2048\r\n"
      "\tTRACK 7 AUDIO\n"
      "FILE nofile.bin BINARY\n"  // no quotes: the previous file stays current
      "TRACK 12 AUDIO\n"
      "FILE \"two.bin\" BINARY\n"
      "TRACK 03 MODE1/2352\n"
      "TRACK\n"
      "TRACK 99999999999999999999 MODE2/2352\n",
      "cd", s);
  ASSERT_EQ(s.tracks.size(), 6u);
  // A bare TRACK still adds an entry, with number 0, and the 20-digit number comes back as 1000000
  // instead of overflowing.
  struct Want { const char* path; int number; bool audio; uint32_t sector; } want[] = {
      {"cd/Disc \"x\" one.bin", 1, false, 2048}, {"cd/Disc \"x\" one.bin", 7, true, 2352},
      {"cd/Disc \"x\" one.bin", 12, true, 2352}, {"cd/two.bin", 3, false, 2352},
      {"cd/two.bin", 0, false, 2352},            {"cd/two.bin", 1000000, false, 2352},
  };
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(s.tracks[i].path, want[i].path) << i;
    EXPECT_EQ(s.tracks[i].number, want[i].number) << i;
    EXPECT_EQ(s.tracks[i].audio, want[i].audio) << i;
    EXPECT_EQ(s.tracks[i].sector_size, want[i].sector) << i;
  }
  // Equal ids mark tracks that share one image file; track 12 follows the refused FILE line and so
  // still belongs to the first.
  EXPECT_EQ(s.tracks[0].file_id, s.tracks[2].file_id);
  EXPECT_NE(s.tracks[2].file_id, s.tracks[3].file_id);
}

TEST(CueParse, HundredTracksAtMostAndTheirIndexesStayPut) {
  std::string text = "FILE \"all.bin\" BINARY\n";
  for (int i = 1; i <= 101; ++i) {
    char line[96];
    // Track i starts at frame i * 10, so track 100 is written as 00:13:25, which is 13 * 75 + 25 =
    // 1000. Had the 101st INDEX been applied to it, it would read 1010.
    std::snprintf(line, sizeof line, "TRACK %02d AUDIO\nINDEX 01 %s\n", i, msf(i * 10).c_str());
    text += line;
  }
  CueSheet s;
  cue_parse_text(text, ".", s);
  ASSERT_EQ(s.tracks.size(), 100u);
  EXPECT_EQ(s.tracks.back().number, 100);
  EXPECT_EQ(s.tracks.back().index1, 1000);  // the 101st track's INDEX is not taken for the 100th
}

TEST(CueParse, IndexAndPregapPositions) {
  CueSheet s;
  // A second holds 75 frames, so 01:00:74 is the last valid position before 01:01:00 and 01:00:75
  // is refused, as is 00:61:00. INDEX 02 must not stand in for the refused INDEX 01.
  cue_parse_text(
      "FILE \"a.bin\" BINARY\n"
      "TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\n PREGAP 00:02:00\n INDEX 01 10:20:30\n"
      "TRACK 03 AUDIO\n INDEX 00 00:61:00\n INDEX 00 01:00:74\n INDEX 01 01:00:75\n INDEX 02 05:00:00\n"
      "TRACK 04 AUDIO\nFILE \"b.bin\" BINARY\n INDEX 01 00:01:00\n",
      ".", s);
  ASSERT_EQ(s.tracks.size(), 4u);
  EXPECT_EQ(s.tracks[0].index1, 0);
  EXPECT_EQ(s.tracks[1].pregap, 150);
  EXPECT_EQ(s.tracks[1].index1, (10 * 60 + 20) * 75 + 30);
  EXPECT_EQ(s.tracks[2].index0, 60 * 75 + 74);  // a malformed position is ignored
  EXPECT_EQ(s.tracks[2].index1, -1);
  // An INDEX after the next FILE line is in another file: it does not place track 4.
  EXPECT_EQ(s.tracks[3].index1, -1);
}

TEST(CueRead, OverlongLineIsDroppedWhole) {
  TempDir tmp;
  // The long line ends in text that looks like a track. A reader that took the line in pieces
  // could pick up track 5 from its tail and count three tracks.
  std::string text = "FILE \"d.bin\" BINARY\nTRACK 01 MODE1/2048\nREM " + std::string(3000, 'x') + " TRACK 05 AUDIO\nTRACK 02 AUDIO\n";
  write_text(tmp / "x.cue", text);
  CueSheet s;
  ASSERT_TRUE(cue_read_file((tmp / "x.cue").string().c_str(), s));
  ASSERT_EQ(s.tracks.size(), 2u);
  EXPECT_EQ(s.tracks[1].number, 2);
  // The same file, whichever separator joined the folder and the name.
  EXPECT_EQ(fs::path(s.tracks[0].path).lexically_normal(), (tmp.path / "d.bin").lexically_normal());
  EXPECT_FALSE(cue_read_file((tmp / "none.cue").string().c_str(), s));
}

TEST(CueLayout, SharedFileIsCutAtTrackStarts) {
  // Data track of 100 sectors of 2048 bytes, then audio of 2352-byte sectors.
  CueSheet s;
  // PREGAP is silence the file does not hold, so it must not move the start of track 2.
  cue_parse_text(
      "FILE \"a.bin\" BINARY\n"
      "TRACK 01 MODE1/2048\n INDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\n PREGAP 00:02:00\n INDEX 01 00:01:25\n"           // sector 100
      "TRACK 03 AUDIO\n INDEX 00 00:02:00\n INDEX 01 00:02:10\n"         // 150, 160
      "TRACK 04 AUDIO\n INDEX 01 00:03:00\n"                             // 225
      "FILE \"b.bin\" BINARY\n TRACK 05 AUDIO\n INDEX 00 00:00:00\n INDEX 01 00:02:00\n",
      ".", s);
  const uint64_t a_size = 100 * 2048 + 200 * 2352;
  // The sizes go in track order, which is why the size of a.bin is given four times.
  std::vector<TrackSpan> sp = cue_layout(s, {a_size, a_size, a_size, a_size, 777});
  ASSERT_EQ(sp.size(), 5u);
  // Track 3 begins at its INDEX 00, 50 audio sectors after the data track, while its data begins
  // at INDEX 01, 60 sectors after it. The first 100 sectors count 2048 bytes each, even for the
  // audio tracks behind them.
  struct Want { uint64_t begin, end, data; bool shared; } want[] = {
      {0, 100 * 2048, 0, true},
      {100 * 2048, 100 * 2048 + 50 * 2352, 100 * 2048, true},
      {100 * 2048 + 50 * 2352, 100 * 2048 + 125 * 2352, 100 * 2048 + 60 * 2352, true},
      {100 * 2048 + 125 * 2352, a_size, 100 * 2048 + 125 * 2352, true},
      {0, 777, 777, false},  // a file of its own is whole; INDEX 01 past its end is clamped
  };
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(sp[i].begin, want[i].begin) << i;
    EXPECT_EQ(sp[i].end, want[i].end) << i;
    EXPECT_EQ(sp[i].data, want[i].data) << i;
    EXPECT_EQ(sp[i].shared, want[i].shared) << i;
  }
}

TEST(CueLayout, ImpossiblePositionsStayInsideTheFile) {
  CueSheet s;
  cue_parse_text(
      "FILE \"a.bin\" BINARY\n"
      "TRACK 01 MODE1/2352\n INDEX 01 00:10:00\n"
      "TRACK 02 AUDIO\n INDEX 01 00:05:00\n"   // before track 1
      "TRACK 03 AUDIO\n"                       // no position at all
      "TRACK 04 AUDIO\n INDEX 01 99:00:00\n",  // past the end
      ".", s);
  // Track 1 starts at frame 750 of 1000, track 2 asks for frame 375, and track 4 for one far
  // beyond the end.
  const uint64_t size = 1000 * 2352;
  std::vector<TrackSpan> sp = cue_layout(s, {size, size, size, size});
  uint64_t prev_end = 0;
  for (size_t i = 0; i < sp.size(); ++i) {
    EXPECT_LE(sp[i].begin, sp[i].end) << i;
    EXPECT_LE(sp[i].end, size) << i;
    EXPECT_GE(sp[i].begin, prev_end) << i;  // tracks never overlap
    prev_end = sp[i].end;
  }
  // Its end may not pass the file size either, so the last track comes out empty.
  EXPECT_EQ(sp[3].begin, size);
}

}  // namespace
