#include "install/install.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "install/cue.h"
#include "install/host_io.h"
#include "install/iso.h"

const char* (*install_translate)(const char* text) = nullptr;

namespace {

thread_local std::string error_text;

// An error text with a track or file in it, kept until the next call.
const char* failure(const char* format, ...) {
  const char* f = install_translate ? install_translate(format) : format;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, f, args);
  va_end(args);
  error_text = text;
  return error_text.c_str();
}

std::string base_name(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// What the cue sheet and the image files say, checked before anything is
// written: pregaps and the whole size within bounds, whole sectors only,
// every track present in its file.
const char* check_image(const CueSheet& sheet, const std::vector<uint64_t>& sizes, const std::vector<TrackSpan>& spans) {
  const auto& tracks = sheet.tracks;
  const int64_t max_pregap = int64_t{kInstallMaxPregapSeconds} * kFramesPerSecond;
  uint64_t total = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const CueTrack& t = tracks[i];
    if (t.pregap > max_pregap)
      return failure(kInstallErrPregap, static_cast<long long>(t.pregap / kFramesPerSecond), t.number, kInstallMaxPregapSeconds);
    total += static_cast<uint64_t>(t.pregap) * t.sector_size;
    bool first_of_file = true, last_of_file = true;
    for (size_t j = 0; j < tracks.size(); ++j) {
      if (j == i || t.file_id < 0 || tracks[j].file_id != t.file_id) continue;
      (j < i ? first_of_file : last_of_file) = false;
    }
    if (first_of_file) total += sizes[i];
    // The data track's file and a file of several tracks end with whole
    // sectors of their last track; a copy cut short rarely does. (An audio
    // track with a file of its own is copied as it is.)
    const bool whole_sectors = i == 0 || !first_of_file || spans[i].shared;
    if (last_of_file && whole_sectors && (spans[i].end - spans[i].begin) % t.sector_size != 0)
      return failure(kInstallErrCutSector, base_name(t.path).c_str());
  }
  if (total > kInstallMaxBytes)
    return failure(kInstallErrTooBig, static_cast<unsigned long long>((total + (1u << 20) - 1) >> 20), kInstallMaxBytes >> 20);
  // A track that shares its file must start inside it.
  for (size_t i = 1; i < tracks.size(); ++i)
    if (tracks[i].audio && spans[i].shared && spans[i].data >= spans[i].end)
      return failure(kInstallErrTrackMissing, tracks[i].number, base_name(tracks[i].path).c_str());
  return nullptr;
}

const char* io_error_text(IoStatus s, const char* open_failure) {
  switch (s) {
    case IoStatus::ok: return nullptr;
    case IoStatus::disk_full: return kInstallErrDiskFull;
    case IoStatus::write_error: return kInstallErrWrite;
    case IoStatus::read_error: return kInstallErrImageRead;
    default: return open_failure;
  }
}

const char* iso_error_text(IsoStatus s) {
  switch (s) {
    case IsoStatus::ok: return nullptr;
    case IsoStatus::not_iso: return kInstallErrNotIso;
    case IsoStatus::read_error: return kInstallErrImageRead;
    case IsoStatus::disk_full: return kInstallErrDiskFull;
    default: return kInstallErrWrite;
  }
}

uint64_t size_of(const std::string& path) {
  HostFile f = host_open(path, "rb");
  int64_t size = f ? host_size(f.get()) : -1;
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

}  // namespace

const char* install_from_cue(const char* cue_path, const char* dest_folder, install_progress_fn progress) {
  CueSheet sheet;
  if (!cue_path || !dest_folder || !cue_read_file(cue_path, sheet)) return kInstallErrCueOpen;
  const auto& tracks = sheet.tracks;
  if (tracks.size() < 2 || tracks[0].audio) return kInstallErrNotOurCue;

  const std::string dest = dest_folder;
  const std::string marker = dest + "/installed.ok";
  if (!host_make_dirs(dest)) return kInstallErrWrite;
  if (progress) progress("Estraggo la traccia dati...", 0.0);

  HostFile data = host_open(tracks[0].path, "rb");
  if (!data) return kInstallErrTrack1Missing;

  std::vector<uint64_t> sizes(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) sizes[i] = i == 0 ? static_cast<uint64_t>(std::max<int64_t>(0, host_size(data.get()))) : size_of(tracks[i].path);
  const std::vector<TrackSpan> spans = cue_layout(sheet, sizes);

  // The data track starts at its INDEX 01 and, when its file holds more
  // tracks, ends where the next one begins.
  IsoSource iso;
  iso.file = data.get();
  iso.stored_sector = tracks[0].sector_size;
  iso.base = spans[0].data;
  iso.sectors = iso_sector_count(spans[0].end - spans[0].data, iso.stored_sector);
  IsoStatus found = iso_check(iso);
  if (found == IsoStatus::not_iso && iso.base != spans[0].begin) {
    // Some cue sheets put INDEX 01 past a pregap the file does not hold: the
    // file system then starts with the track's first byte after all.
    iso.base = spans[0].begin;
    iso.sectors = iso_sector_count(spans[0].end - spans[0].begin, iso.stored_sector);
    found = iso_check(iso);
  }
  if (const char* err = iso_error_text(found)) return err;
  const uint64_t volume = iso_volume_sectors(iso);
  if (volume > iso.sectors)
    return failure(kInstallErrShortTrack1, static_cast<unsigned long long>(iso.sectors), static_cast<unsigned long long>(volume));
  if (const char* err = check_image(sheet, sizes, spans)) return err;

  // From here on files are replaced: an earlier installation no longer counts
  // until this one completes.
  std::error_code ec;
  std::filesystem::remove(marker, ec);

  std::string past_end;
  const IsoStatus extracted = iso_extract(iso, dest, &past_end);
  if (extracted == IsoStatus::truncated) return failure(kInstallErrPastEnd, past_end.c_str());
  if (const char* err = iso_error_text(extracted)) return err;
  data.reset();
  if (!host_open(dest + "/KVCD", "rb")) return kInstallErrNoMainProgram;

  int n = 0;
  for (const CueTrack& t : tracks) n += t.audio ? 1 : 0;
  int k = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const CueTrack& t = tracks[i];
    if (!t.audio) continue;
    ++k;
    char text[64];
    std::snprintf(text, sizeof text, "Copio la traccia audio %d di %d...", k, n);
    const double from = 0.1 + 0.9 * (k - 1) / n;
    const double to = 0.1 + 0.9 * k / n;
    if (progress) progress(text, from);
    char name[32];
    std::snprintf(name, sizeof name, "/track%02d.bin", t.number);
    // A track with a file of its own is copied whole; a track that shares its
    // file is cut out of it, preceded by the silence of a PREGAP.
    CopySpan span;
    if (spans[i].shared) {
      span.silence = static_cast<uint64_t>(t.pregap) * t.sector_size;
      span.offset = spans[i].begin;
      span.length = static_cast<int64_t>(spans[i].end - spans[i].begin);
    }
    IoStatus s = host_copy(t.path, span, dest + name, progress, from, to);
    if (const char* err = io_error_text(s, kInstallErrAudioCopy)) return err;
  }

  if (const char* err = io_error_text(host_write_atomic(marker, std::string(cue_path) + "\n"), kInstallErrWrite)) return err;
  if (progress) progress("Fatto", 1.0);
  return nullptr;
}
