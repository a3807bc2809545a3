// Cue sheet text -> track list -> layout of the tracks in their files.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "install/cue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CueSheet sheet;
  cue_parse_text(std::string_view(reinterpret_cast<const char*>(data), size), "cd", sheet);
  if (sheet.tracks.size() > kCueMaxTracks) __builtin_trap();
  // File sizes taken from the input too, so the layout sees short and odd files.
  std::vector<uint64_t> sizes(sheet.tracks.size());
  // (tracks of one FILE line share its size).
  for (size_t i = 0; i < sizes.size(); ++i) {
    size_t f = static_cast<size_t>(sheet.tracks[i].file_id + 1);
    sizes[i] = (size > f ? data[f] : 0) * 2352ull * 75 + (f & 1) * 1000;
  }
  std::vector<TrackSpan> spans = cue_layout(sheet, sizes);
  for (size_t i = 0; i < spans.size(); ++i) {
    const TrackSpan& s = spans[i];
    if (s.begin > s.end || s.end > sizes[i] || s.data < s.begin || s.data > s.end) __builtin_trap();
  }
  return 0;
}
