// Host file helpers for the installer: RAII handles, 64-bit sizes and offsets,
// folder creation and copies whose every write is checked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "install/install.h"

struct HostFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using HostFile = std::unique_ptr<std::FILE, HostFileCloser>;

enum class IoStatus { ok, source_open, dest_open, read_error, write_error, disk_full };

// Mode "rb" opens only a regular file and never waits (host_open_regular).
HostFile host_open(const std::string& path, const char* mode);
// Size of an open file in bytes, or -1.
int64_t host_size(std::FILE* f);
bool host_seek(std::FILE* f, uint64_t offset);
// Writes everything or reports why not (a full disk separately).
IoStatus host_write(std::FILE* f, const void* data, size_t size);
// Flushes and closes a file that was written, so a late write error is seen.
IoStatus host_close_written(HostFile& f);
// Creates the folder and any missing parents; true when it exists afterwards.
bool host_make_dirs(const std::string& path);
// Writes text to path through a temporary file renamed into place.
IoStatus host_write_atomic(const std::string& path, const std::string& text);

// What a track file is made of: `silence` zero bytes, then `length` bytes of
// `source` from `offset` (length < 0: up to the end of the source).
struct CopySpan {
  uint64_t silence = 0;
  uint64_t offset = 0;
  int64_t length = -1;
};

// Writes the span of src to dst (created or replaced), in 1 MiB chunks, with
// copy_file's progress calls over the span's total size.
IoStatus host_copy(const std::string& src, const CopySpan& span, const std::string& dst,
                   install_progress_fn progress, double from, double to);
