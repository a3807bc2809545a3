/*
 * Turns cue sheet text into a list of tracks and works out which bytes of the image files belong
 * to each. cue_read_file and cue_parse_text both split their input into lines for cue_feed_line,
 * which keeps the current FILE and the last accepted TRACK in a CueReader, so lines must arrive in
 * sheet order. cue_layout is a separate later step: the caller supplies the file sizes, and sector
 * positions become byte spans.
 */
#include "install/cue.h"

#include <algorithm>
#include <cstring>

#include "install/host_io.h"

namespace {

constexpr int64_t kNumberCap = 1000000;  // keeps sector arithmetic far from overflow

std::string_view skip_space(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '\v' || s[i] == '\f')) ++i;
  return s.substr(i);
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Reads a decimal number the way atoi does, saturating instead of overflowing.
// Advances s past it; returns false when no digit was found.
bool take_number(std::string_view& s, int64_t& value) {
  s = skip_space(s);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  size_t i = 0;
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // Capping after each digit keeps v * 10 small however long the number is; the remaining digits
    // are still consumed.
    v = std::min<int64_t>(v * 10 + (s[i] - '0'), kNumberCap);
    ++i;
  }
  s.remove_prefix(i);
  value = negative ? -v : v;
  return i != 0;
}

// MM:SS:FF in sectors; -1 when malformed.
int64_t take_msf(std::string_view s) {
  int64_t mm = 0, ss = 0, ff = 0;
  if (!take_number(s, mm) || s.empty() || s[0] != ':') return -1;
  s.remove_prefix(1);
  if (!take_number(s, ss) || s.empty() || s[0] != ':') return -1;
  s.remove_prefix(1);
  if (!take_number(s, ff)) return -1;
  // Minutes have no limit of their own beyond the number cap, so the result can exceed 32 bits.
  // 00:02:00 gives 2 * 75 = 150.
  if (mm < 0 || ss < 0 || ss >= 60 || ff < 0 || ff >= kFramesPerSecond) return -1;
  return (mm * 60 + ss) * kFramesPerSecond + ff;
}

}  // namespace

std::string cue_folder_of(std::string_view cue_path) {
  size_t cut = cue_path.find_last_of("/\\");
  if (cut == std::string_view::npos) return ".";
  return std::string(cue_path.substr(0, cut));
}

void cue_feed_line(CueReader& r, std::string_view line) {
  line = skip_space(line.substr(0, kCueMaxLine));
  if (starts_with(line, "FILE")) {
    size_t first = line.find('"');
    size_t last = line.rfind('"');
    // Without two quotes the line is ignored and the previous FILE stays current.
    if (first == std::string_view::npos || last == first) return;
    r.current_file = r.folder + "/" + std::string(line.substr(first + 1, last - first - 1));
    // Each accepted FILE line gets a new id, even when it repeats an earlier name.
    r.current_file_id = r.files_seen++;
    return;
  }
  if (starts_with(line, "TRACK")) {
    // Cleared before the limit check, so the INDEX lines of a track that is turned away cannot
    // alter the last one kept.
    r.taking_indexes = false;
    if (r.sheet.tracks.size() >= kCueMaxTracks) return;
    CueTrack t;
    std::string_view num = line.size() > 6 ? line.substr(6) : std::string_view{};
    int64_t n = 0;
    take_number(num, n);
    t.number = static_cast<int>(n);
    t.path = r.current_file;
    t.file_id = r.current_file_id;
    t.audio = line.find("AUDIO") != std::string_view::npos;
    t.sector_size = line.find("/2048") != std::string_view::npos ? 2048 : 2352;
    r.sheet.tracks.push_back(std::move(t));
    r.taking_indexes = true;
    return;
  }
  // Positions count only for the file the track was declared in.
  if (!r.taking_indexes || r.sheet.tracks.back().file_id != r.current_file_id) return;
  CueTrack& t = r.sheet.tracks.back();
  if (starts_with(line, "INDEX")) {
    std::string_view rest = line.substr(5);
    int64_t which = 0;
    // take_number moves rest past the index number: "INDEX 01 00:02:00" leaves " 00:02:00" for
    // take_msf.
    if (!take_number(rest, which)) return;
    int64_t pos = take_msf(rest);
    if (pos < 0) return;
    if (which == 0) t.index0 = pos;
    if (which == 1) t.index1 = pos;
  } else if (starts_with(line, "PREGAP")) {
    int64_t len = take_msf(line.substr(6));
    if (len >= 0) t.pregap = len;
  }
}

void cue_parse_text(std::string_view text, std::string_view folder, CueSheet& out) {
  CueReader r;
  r.folder = std::string(folder);
  // A UTF-8 byte order mark would keep the first line's keyword from matching.
  if (starts_with(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    cue_feed_line(r, line.substr(0, kCueMaxLine));
    // Must leave before the next step: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  out = std::move(r.sheet);
}

bool cue_read_file(const char* cue_path, CueSheet& out) {
  HostFile f = host_open(cue_path, "rb");
  if (!f) return false;
  CueReader r;
  r.folder = cue_folder_of(cue_path);
  char buf[kCueMaxLine + 1];
  bool first = true;
  while (std::fgets(buf, sizeof buf, f.get())) {
    std::string_view line(buf, std::strlen(buf));
    if (first && starts_with(line, "\xEF\xBB\xBF")) line.remove_prefix(3);
    first = false;
    // No line end means that the buffer filled up or the file ended. In the second case the
    // skipping loop below stops at EOF at once.
    bool complete = !line.empty() && line.back() == '\n';
    cue_feed_line(r, line);
    // The rest of an over-long line is dropped, not read as a line of its own.
    if (!complete) {
      int c;
      while ((c = std::fgetc(f.get())) != EOF && c != '\n') {
      }
    }
  }
  out = std::move(r.sheet);
  return true;
}

// Every track first gets its whole file as span, and this stands for a track alone in its file.
// Tracks sharing a FILE line are then cut apart in a second pass. A missing file size counts as 0
// and gives an empty span.
std::vector<TrackSpan> cue_layout(const CueSheet& sheet, const std::vector<uint64_t>& file_sizes) {
  const auto& tracks = sheet.tracks;
  std::vector<TrackSpan> spans(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    uint64_t size = i < file_sizes.size() ? file_sizes[i] : 0;
    spans[i].end = size;
    if (tracks[i].index1 > 0) spans[i].data = std::min<uint64_t>(size, static_cast<uint64_t>(tracks[i].index1) * tracks[i].sector_size);
  }
  // Group the tracks of each FILE line in cue order.
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].file_id < 0) continue;
    bool first_of_file = true;
    for (size_t j = 0; j < i; ++j) first_of_file &= tracks[j].file_id != tracks[i].file_id;
    // The group is handled once, at its first track.
    if (!first_of_file) continue;
    std::vector<size_t> members;
    for (size_t j = i; j < tracks.size(); ++j)
      if (tracks[j].file_id == tracks[i].file_id) members.push_back(j);
    if (members.size() < 2) continue;

    const uint64_t size = spans[i].end;
    // Sector boundaries: a track starts at its INDEX 00 when given, else at INDEX 01;
    // a missing or backward position starts where the previous track started.
    int64_t prev_start = 0;
    uint64_t prev_byte = 0;
    uint32_t prev_sector = tracks[members[0]].sector_size;
    std::vector<uint64_t> begin(members.size());
    for (size_t m = 0; m < members.size(); ++m) {
      const CueTrack& t = tracks[members[m]];
      int64_t start = t.index0 >= 0 ? t.index0 : t.index1;
      // Also lifts the -1 of a track with no index to a valid position, so the unsigned casts
      // below never see a negative count.
      if (start < prev_start) start = prev_start;
      // The sectors between two boundaries have the earlier track's size.
      uint64_t byte = m == 0 ? static_cast<uint64_t>(start) * t.sector_size
                             : prev_byte + static_cast<uint64_t>(start - prev_start) * prev_sector;
      // If a 2048-byte track starts at sector 0 and a 2352-byte one at sector 1000, the second
      // begins at 1000 * 2048 = 2048000.
      begin[m] = byte;
      int64_t data = t.index1 >= start ? t.index1 : start;
      // The stretch from INDEX 00 to INDEX 01 is counted in the track's own sector size: 150
      // sectors of 2352 put data 352800 bytes after the start.
      uint64_t data_byte = byte + static_cast<uint64_t>(data - start) * t.sector_size;
      spans[members[m]].data = std::min(data_byte, size);
      prev_start = start;
      prev_byte = byte;
      prev_sector = t.sector_size;
    }
    for (size_t m = 0; m < members.size(); ++m) {
      TrackSpan& s = spans[members[m]];
      s.shared = true;
      s.begin = std::min(begin[m], size);
      // A track ends where the next one begins, so its span includes no part of the next track's
      // INDEX 00 stretch; the last track runs to the end of the file.
      s.end = m + 1 < members.size() ? std::min(begin[m + 1], size) : size;
      if (s.end < s.begin) s.end = s.begin;
      // std::clamp needs its lower bound not above the upper one, which the line before ensures.
      s.data = std::clamp(s.data, s.begin, s.end);
    }
  }
  return spans;
}
