// Cue sheet reading and the layout of the tracks inside their image files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kCueMaxTracks = 100;
inline constexpr size_t kCueMaxLine = 2047;
inline constexpr uint32_t kFramesPerSecond = 75;

struct CueTrack {
  std::string path;          // cue folder + "/" + the FILE name current at the TRACK line
  int file_id = -1;          // which FILE line named it (-1: none yet)
  int number = 0;            // as written on the TRACK line
  bool audio = false;
  uint32_t sector_size = 2352;
  int64_t index0 = -1;       // INDEX 00 / 01 in sectors from the start of the file, -1 if absent
  int64_t index1 = -1;
  int64_t pregap = 0;        // PREGAP sectors, not held by the file
};

struct CueSheet {
  std::vector<CueTrack> tracks;
};

struct CueReader {
  std::string folder;
  std::string current_file;
  int current_file_id = -1;
  int files_seen = 0;
  bool taking_indexes = false;  // the last TRACK line was accepted
  CueSheet sheet;
};

// The cue sheet's folder: the path cut at its last '/' or '\', or ".".
std::string cue_folder_of(std::string_view cue_path);
// Feeds one line (at most kCueMaxLine characters, line end optional).
void cue_feed_line(CueReader& reader, std::string_view line);
// Parses a whole cue text held in memory.
void cue_parse_text(std::string_view text, std::string_view folder, CueSheet& out);
// Reads a cue sheet file; false when it cannot be opened.
bool cue_read_file(const char* cue_path, CueSheet& out);

// Where a track's bytes lie in its image file.
struct TrackSpan {
  uint64_t begin = 0;   // first byte of the track (its pregap when the file holds it)
  uint64_t end = 0;     // one past its last byte
  uint64_t data = 0;    // first byte of INDEX 01
  bool shared = false;  // the file holds other tracks too
};

// Lays the tracks out in their files. file_sizes[i] is the size of
// sheet.tracks[i].path in bytes. Spans are clamped to the files.
std::vector<TrackSpan> cue_layout(const CueSheet& sheet, const std::vector<uint64_t>& file_sizes);
