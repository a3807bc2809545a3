// Every way an installation can fail, with its message; none leaves a marker.
#include <functional>

#include "fixtures.h"
#include "install/install.h"
#include "platform/files/host_file.h"

namespace {

// A small valid disc in tmp/cd: KVCD at the root, data track plus two audio tracks.
Disc small_disc(const TempDir& tmp, bool single_file) {
  // The root directory fills sector 20 and the five bytes of KVCD sit at sector 30. The cases and
  // tests below write these sector numbers and the track lengths out by hand, so a change here has
  // to be carried into them.
  CraftedIso iso(40);
  iso.volume(20, kUser);
  // A directory's record for itself is named by the single byte 0, so the length is given
  // explicitly: measured as a C string, the name would be empty. The root is its own parent, so
  // both records point to sector 20.
  iso.directory(20, {iso_record(std::string_view("\0", 1), 20, kUser, true), iso_record("\1", 20, kUser, true),
                     iso_record("KVCD.;1", 30, 5, false)});
  iso.data(30, "hello");
  fs::create_directories(tmp / "cd");
  // Lengths of 40, 20 and 30 sectors put the tracks of the single file at sectors 0, 40 and 60,
  // with its end at 90.
  return write_disc(tmp / "cd", iso.bytes, kRaw, single_file, {{20, 0, 0, 1}, {30, 0, 0, 2}});
}

// One row per failure. The label becomes the test's name and also decides whether the single-file
// layout is run.
struct ErrorCase {
  const char* label;
  // Spoils the disc (or the destination) and returns the cue path to install.
  std::function<fs::path(const TempDir&, const Disc&)> spoil;
  // Compared whole, numbers and file names included, so a row also fixes which check answers first
  // when the disc is spoiled in more than one way.
  const char* message;
  // True makes the test demand that the destination folder does not exist afterwards; false
  // demands nothing about it.
  bool dest_untouched;  // rejected before anything is written
};

const ErrorCase kErrors[] = {
    {"CueMissing", [](const TempDir& t, const Disc&) { return t / "cd" / "absent.cue"; },
     "Non riesco ad aprire il file .cue", true},
    {"OneTrackOnly",
     [](const TempDir& t, const Disc&) {
       // The data file it names is present and good, so the refusal comes from the lone track.
       write_text(t / "cd" / "one.cue", "FILE \"disc (Track 01).bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n");
       return t / "cd" / "one.cue";
     },
     "Il .cue non sembra quello di Kelvaro CD32", true},
    {"FirstTrackAudio",
     [](const TempDir& t, const Disc&) {
       // Both files exist; what rules the sheet out is a first track of type AUDIO.
       write_text(t / "cd" / "music.cue",
                  "FILE \"disc (Track 02).bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"
                  "FILE \"disc (Track 03).bin\" BINARY\n TRACK 02 AUDIO\n INDEX 01 00:00:00\n");
       return t / "cd" / "music.cue";
     },
     "Il .cue non sembra quello di Kelvaro CD32", true},
    {"DataFileMissing",
     [](const TempDir& t, const Disc& d) {
       fs::remove(t / "cd" / "disc (Track 01).bin");
       return d.cue;
     },
     "Non trovo il file della traccia 1 accanto al .cue", false},
    {"DataTrackNotIso",
     [](const TempDir& t, const Disc& d) {
       // These 40 sectors hold no volume descriptor. In the single-file layout the audio is lost
       // as well, yet the ISO message is expected, so track 1 has to be judged before the missing
       // tracks are.
       write_bytes(t / "cd" / "disc (Track 01).bin", pattern(40 * kRaw, 9));
       return d.cue;
     },
     "La traccia 1 non e' un ISO9660 valido", false},
    {"DataTrackTooShortForIso",
     [](const TempDir& t, const Disc& d) {
       // The volume descriptor sits in sector 16, of which 100 bytes remain. The size is no whole
       // number of sectors either, so the descriptor has to be looked for before a partial sector
       // is reported.
       fs::resize_file(t / "cd" / "disc (Track 01).bin", 16 * kRaw + 100);
       return d.cue;
     },
     "La traccia 1 non e' un ISO9660 valido", false},
    {"NoMainProgram",
     [](const TempDir& t, const Disc& d) {
       CraftedIso other(40);
       other.volume(20, kUser);
       // A readable file system whose one file has another name, so the failure comes from the
       // missing entry and not from a bad image.
       other.directory(20, {iso_record("KVCX.;1", 30, 5, false)});
       // The data track replaced, whatever follows it in the file kept.
       Bytes file = read_bytes(t / "cd" / "disc (Track 01).bin");
       const Bytes data = wrap_mode1_raw(other.bytes);
       // Replaces the first 40 sectors in place. std::copy does not grow the file, so the new
       // image must not be longer than what is there.
       std::copy(data.begin(), data.end(), file.begin());
       write_bytes(t / "cd" / "disc (Track 01).bin", file);
       return d.cue;
     },
     "Nel CD manca KVCD: non e' Kelvaro CD32?", false},
    {"AudioFileMissing",
     [](const TempDir& t, const Disc& d) {
       fs::remove(t / "cd" / "disc (Track 03).bin");
       return d.cue;
     },
     "Non riesco a copiare una traccia audio", false},
    {"AudioTrackCannotBeCreated",
     [](const TempDir& t, const Disc& d) {
       // A folder under the track's name keeps the file from being opened for writing.
       fs::create_directories(t / "out" / "track02.bin");
       return d.cue;
     },
     "Non riesco a copiare una traccia audio", false},
#ifndef _WIN32  // /dev/full stands in for the full disk
    {"DiskFullOnExtractedFile",
     [](const TempDir& t, const Disc& d) {
       fs::create_directories(t / "out");
       // Writes to /dev/full fail for lack of space. The row works because the installer opens the
       // existing name and so follows the link; output written elsewhere and renamed over it would
       // not fail.
       fs::create_symlink("/dev/full", t / "out" / "KVCD");
       return d.cue;
     },
     "Disco pieno: installazione non completata", false},
    {"DiskFullOnTrackCopy",
     [](const TempDir& t, const Disc& d) {
       fs::create_directories(t / "out");
       fs::create_symlink("/dev/full", t / "out" / "track03.bin");
       return d.cue;
     },
     "Disco pieno: installazione non completata", false},
#endif
    // Images cut short: checked against what the cue sheet and the file system say.
    {"CutInsideASector",  // the data track's file, or the one file of every track
     [](const TempDir& t, const Disc& d) {
       const fs::path file = t / "cd" / "disc (Track 01).bin";
       // 1000 is less than a sector of 2352 bytes, so 1352 bytes of the last sector remain. That
       // sector is the data track's fortieth with a file per track, and the end of track 3 in the
       // single file.
       fs::resize_file(file, fs::file_size(file) - 1000);
       return d.cue;
     },
     "Immagine del CD incompleta: disc (Track 01).bin finisce a meta' di un settore (il file e' tagliato?)", false},
    {"DataTrackShorterThanItsFileSystem",
     [](const TempDir& t, const Disc& d) {
       // The descriptor claims 60 sectors; the track holds 40.
       Bytes file = read_bytes(t / "cd" / "disc (Track 01).bin");
       // Sector 16 holds the volume descriptor, 16 bytes of sync and header precede a raw sector's
       // data, and the volume's size is at byte 80 of the descriptor, low byte first. The single
       // file has 90 sectors, yet the message must say 40, the length of the track and not of the
       // file.
       const size_t size_field = 16 * kRaw + 16 + 80;
       file[size_field] = 60;
       write_bytes(t / "cd" / "disc (Track 01).bin", file);
       return d.cue;
     },
     "Immagine del CD incompleta: la traccia 1 ha 40 settori, il suo file system ne dichiara 60", false},
    {"FilePastTheEndOfTheTrack",
     [](const TempDir& t, const Disc& d) {
       CraftedIso other(40);
       other.volume(20, kUser);
       // STAGE.BIN takes sectors 38 to 42, but the track ends after 39. In the single file the
       // other sectors exist and belong to track 2, so the limit has to be the track's end.
       other.directory(20, {iso_record("KVCD.;1", 30, 5, false), iso_record("STAGE.BIN;1", 38, 5 * kUser, false)});
       Bytes file = read_bytes(t / "cd" / "disc (Track 01).bin");
       const Bytes data = wrap_mode1_raw(other.bytes);
       std::copy(data.begin(), data.end(), file.begin());
       write_bytes(t / "cd" / "disc (Track 01).bin", file);
       return d.cue;
     },
     "Immagine del CD incompleta: STAGE.BIN va oltre la fine della traccia 1", false},
    {"PregapLongerThanADiscHolds",
     [](const TempDir&, const Disc& d) {
       std::string cue = read_text(d.cue);
       const size_t at = cue.find("TRACK 03 AUDIO");
       // 99 minutes and 59 seconds make the 5999 seconds of the message, which leaves out the 74
       // frames. The line goes between TRACK and INDEX, where a cue sheet expects it.
       cue.insert(cue.find('\n', at) + 1, "  PREGAP 99:59:74\n");
       write_text(d.cue, cue);
       return d.cue;
     },
     "Il .cue chiede 5999 secondi di silenzio prima della traccia 3: al massimo se ne installano 10", false},
    {"InstallationLargerThanACd",
     [](const TempDir& t, const Disc& d) {
       // A sparse audio file of 964 MB in whole sectors.
       const fs::path last = fs::exists(t / "cd" / "disc (Track 03).bin") ? t / "cd" / "disc (Track 03).bin"
                                                                            : t / "cd" / "disc (Track 01).bin";
       // 430000 sectors of 2352 bytes are 1011360000 bytes, about 964.5 times 1048576, which the
       // message gives as 965. Whole sectors keep the partial-sector check from answering instead.
       fs::resize_file(last, uint64_t{kRaw} * 430000);
       return d.cue;
     },
     "Il .cue chiede un'installazione di 965 MB: al massimo se ne installano 900", false},
    {"ExtractedFileCannotBeCreated",
     [](const TempDir& t, const Disc& d) {
       // Unlike the folder in a track's place above, this one stops the extraction, so the general
       // write error is expected and not the audio one.
       fs::create_directories(t / "out" / "KVCD");
       return d.cue;
     },
     "Errore di scrittura nella cartella dati: installazione non completata", false},
    {"MarkerCannotBeWritten",
     [](const TempDir& t, const Disc& d) {
       // The marker is first written under a temporary name. A folder of that name blocks this
       // step alone.
       fs::create_directories(host_temp_name((t / "out" / "installed.ok").string()));
       return d.cue;
     },
     "Errore di scrittura nella cartella dati: installazione non completata", false},
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }

class InstallError : public testing::TestWithParam<ErrorCase> {};

TEST_P(InstallError, ReportsItsMessageAndLeavesNoMarker) {
  const ErrorCase& c = GetParam();
  for (bool single : {false, true}) {
    // A label containing "Audio", FirstTrackAudio included, skips the single-file layout, where
    // tracks 2 and 3 have no files of their own. Renaming a row can therefore change what is run.
    if (single && std::string_view(c.label).find("Audio") != std::string_view::npos) continue;
    TempDir tmp;
    Disc disc = small_disc(tmp, false);
    if (single) {
      // The same failures with every track in one file (names adapted).
      fs::remove_all(tmp / "cd");
      disc = small_disc(tmp, true);
      // The rows spoil "disc (Track 01).bin" by name, so the one file takes that name and the
      // sheet is changed to match; 8 is the length of "disc.bin".
      fs::rename(tmp / "cd" / "disc.bin", tmp / "cd" / "disc (Track 01).bin");
      std::string cue = read_text(disc.cue);
      cue.replace(cue.find("disc.bin"), 8, "disc (Track 01).bin");
      write_text(disc.cue, cue);
    }
    // Some rows write a sheet of their own, so the returned path is installed and not disc.cue.
    fs::path cue = c.spoil(tmp, disc);
    const fs::path dest = tmp / "out";
    const char* err = install_from_cue(cue.string().c_str(), dest.string().c_str(), nullptr);
    ASSERT_NE(err, nullptr) << (single ? "single file" : "file per track");
    EXPECT_STREQ(err, c.message) << (single ? "single file" : "file per track");
    EXPECT_FALSE(fs::exists(dest / "installed.ok"));
    const fs::path temp = host_temp_name((dest / "installed.ok").string());
    // MarkerCannotBeWritten puts a folder here itself, so only a leftover file counts as a
    // failure.
    EXPECT_FALSE(fs::exists(temp) && !fs::is_directory(temp));
    if (c.dest_untouched) {
      EXPECT_FALSE(fs::exists(dest));
    }
  }
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, which
// binds the labels too.
INSTANTIATE_TEST_SUITE_P(Errors, InstallError, testing::ValuesIn(kErrors),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.label); });

// A failed installation over a complete one no longer counts as installed,
// but one refused before anything is written leaves it as it was.
TEST(InstallError, EarlierMarkerGoesOnlyWhenFilesAreReplaced) {
  TempDir tmp;
  Disc disc = small_disc(tmp, false);
  const fs::path dest = tmp / "out";
  ASSERT_EQ(install_from_cue(disc.cue.string().c_str(), dest.string().c_str(), nullptr), nullptr);
  ASSERT_TRUE(fs::exists(dest / "installed.ok"));

  // Track 1 is refused before a file is replaced, so the installation in place is still whole and
  // must keep its marker.
  write_bytes(tmp / "cd" / "disc (Track 01).bin", pattern(40 * kRaw, 9));
  EXPECT_STREQ(install_from_cue(disc.cue.string().c_str(), dest.string().c_str(), nullptr), "La traccia 1 non e' un ISO9660 valido");
  EXPECT_TRUE(fs::exists(dest / "installed.ok"));

  // Rebuilding in the same folder brings back a valid data track. Extraction then gets past the
  // ISO check and only the missing track 3 stops it, by which time the marker has to be gone.
  Disc again = small_disc(tmp, false);
  fs::remove(tmp / "cd" / "disc (Track 03).bin");
  EXPECT_STREQ(install_from_cue(again.cue.string().c_str(), dest.string().c_str(), nullptr), "Non riesco a copiare una traccia audio");
  EXPECT_FALSE(fs::exists(dest / "installed.ok"));
}

// One BIN file cut at a whole sector: the tracks past the cut are missing.
TEST(InstallError, TrackPastTheEndOfItsFileIsMissing) {
  TempDir tmp;
  Disc disc = small_disc(tmp, true);
  // Track 2 starts at sector 40 and loses its second half; track 3 would start at 60, past the new
  // end at 50, and is the one the message names.
  fs::resize_file(tmp / "cd" / "disc.bin", uint64_t{kRaw} * 50);  // the data track and half of track 2
  const fs::path dest = tmp / "out";
  EXPECT_STREQ(install_from_cue(disc.cue.string().c_str(), dest.string().c_str(), nullptr),
               "Immagine del CD incompleta: la traccia 3 manca in disc.bin");
  EXPECT_FALSE(fs::exists(dest / "installed.ok"));
}

// The errors that name something come in the programs' language.
TEST(InstallError, NamedErrorsGoThroughTheProgramsTranslation) {
  TempDir tmp;
  Disc disc = small_disc(tmp, true);
  fs::resize_file(tmp / "cd" / "disc.bin", uint64_t{kRaw} * 50);
  // The hook gets the format before its values are filled in, so a translation must keep %d and %s
  // in the same order. Other texts come back unchanged.
  install_translate = [](const char* text) {
    return std::string_view(text) == kInstallErrTrackMissing ? "Incomplete CD image: track %d is missing from %s" : text;
  };
  const char* err = install_from_cue(disc.cue.string().c_str(), (tmp / "out").string().c_str(), nullptr);
  // The hook is global and would alter the messages that other tests compare. The text in err is
  // already built by now.
  install_translate = nullptr;
  EXPECT_STREQ(err, "Incomplete CD image: track 3 is missing from disc.bin");
}

TEST(CopyFile, ChunksProgressAndFailures) {
  TempDir tmp;
  const size_t size = (5u << 20) / 2;  // 2.5 MiB: two full chunks and a half
  Bytes data = pattern(size, 3);
  write_bytes(tmp / "src.bin", data);
  g_progress.clear();
  // The result is 1 on success and 0 on failure; the last two arguments are the range that
  // progress is mapped onto.
  ASSERT_EQ(copy_file((tmp / "src.bin").string().c_str(), (tmp / "dst.bin").string().c_str(), record_progress, 0.2, 0.6), 1);
  EXPECT_EQ(read_bytes(tmp / "dst.bin"), data);
  ASSERT_EQ(g_progress.size(), 3u);
  // The fractions after 1, 2 and 2.5 MiB: 0.36, 0.52 and 0.6.
  const double want[] = {0.2 + 0.4 * (1 << 20) / size, 0.2 + 0.4 * (2 << 20) / size, 0.6};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(g_progress[i].has_message);
    EXPECT_NEAR(g_progress[i].fraction, want[i], 1e-12);
  }
  write_bytes(tmp / "empty.bin", Bytes{});
  g_progress.clear();
  EXPECT_EQ(copy_file((tmp / "empty.bin").string().c_str(), (tmp / "e2.bin").string().c_str(), record_progress, 0, 1), 1);
  // Progress is reported for each chunk copied, so an empty file succeeds without a call.
  EXPECT_TRUE(g_progress.empty());
  EXPECT_EQ(copy_file((tmp / "none.bin").string().c_str(), (tmp / "x.bin").string().c_str(), nullptr, 0, 1), 0);
  // A missing source must be noticed before the destination is created, or an empty file would
  // stay behind.
  EXPECT_FALSE(fs::exists(tmp / "x.bin"));
  EXPECT_EQ(copy_file((tmp / "src.bin").string().c_str(), (tmp / "no" / "dir" / "x.bin").string().c_str(), nullptr, 0, 1), 0);
#ifndef _WIN32
  // /dev/full opens normally and fails on writing, so this reaches the write error and not the
  // open error.
  EXPECT_EQ(copy_file((tmp / "src.bin").string().c_str(), "/dev/full", nullptr, 0, 1), 0);
#endif
}

}  // namespace
