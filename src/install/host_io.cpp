/*
 * Wraps C file streams for the installer so that a failed write, even one that shows up only at
 * flush or close, comes back as an IoStatus. Handles own their stream from host_open on; a written
 * file should end in host_close_written, because the handle's own closer drops the result of
 * fclose. The atomic write and the span copy are built from these pieces, and both report the
 * first error they met.
 */
#include "install/host_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files/host_file.h"

namespace {

constexpr size_t kChunk = 1u << 20;

// Reads errno, so callers set it to 0 before the operation; a stale ENOSPC would otherwise turn
// some other failure into a full disk.
IoStatus write_failure() {
#ifdef EDQUOT
  if (errno == EDQUOT) return IoStatus::disk_full;
#endif
  return errno == ENOSPC ? IoStatus::disk_full : IoStatus::write_error;
}

}  // namespace

// The mode is compared exactly: any spelling other than "rb" goes to plain fopen. A failed fopen
// gives an empty handle, which callers must test.
HostFile host_open(const std::string& path, const char* mode) {
  // Whatever is read comes from outside: only a regular file, never a wait.
  if (std::strcmp(mode, "rb") == 0) return HostFile(host_open_regular(path.c_str()));
  return HostFile(std::fopen(path.c_str(), mode));
}

// Moves the position to the end and back to the start, so a caller's earlier position is lost.
int64_t host_size(std::FILE* f) {
#ifdef _WIN32
  if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
  int64_t size = _ftelli64(f);
#else
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  int64_t size = ftello(f);
#endif
  std::rewind(f);
  return size;
}

bool host_seek(std::FILE* f, uint64_t offset) {
  // A larger offset would turn negative in the signed cast below.
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
#ifdef _WIN32
  return _fseeki64(f, static_cast<int64_t>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

IoStatus host_write(std::FILE* f, const void* data, size_t size) {
  errno = 0;
  if (size != 0 && std::fwrite(data, 1, size, f) != size) return write_failure();
  return IoStatus::ok;
}

// Needs an open file in f and leaves f empty, whatever the result. ferror also catches a failed
// write from before the flush.
IoStatus host_close_written(HostFile& f) {
  errno = 0;
  bool flushed = std::fflush(f.get()) == 0 && !std::ferror(f.get());
  IoStatus status = flushed ? IoStatus::ok : write_failure();
  errno = 0;
  // release() gives up ownership first, so the handle's closer cannot close the stream a second
  // time.
  if (std::fclose(f.release()) != 0 && status == IoStatus::ok) status = write_failure();
  return status;
}

// The creation error is ignored on purpose of the final test: a folder that already existed counts
// as success, a plain file of that name does not.
bool host_make_dirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec);
}

IoStatus host_write_atomic(const std::string& path, const std::string& text) {
  std::string temp = host_temp_name(path);
  HostFile f = host_open(temp, "wb");
  if (!f) return IoStatus::dest_open;
  IoStatus status = host_write(f.get(), text.data(), text.size());
  IoStatus closed = host_close_written(f);
  if (status == IoStatus::ok) status = closed;
  std::error_code ec;
  if (status == IoStatus::ok) {
    // The temporary file is closed by now, so path receives the full text or keeps what it had.
    std::filesystem::rename(temp, path, ec);
    if (ec) status = IoStatus::write_error;
  }
  if (status != IoStatus::ok) std::filesystem::remove(temp, ec);
  return status;
}

IoStatus host_copy(const std::string& src, const CopySpan& span, const std::string& dst,
                   install_progress_fn progress, double from, double to) {
  HostFile in = host_open(src, "rb");
  if (!in) return IoStatus::source_open;
  int64_t src_size = host_size(in.get());
  if (src_size < 0) return IoStatus::read_error;
  uint64_t offset = std::min<uint64_t>(span.offset, static_cast<uint64_t>(src_size));
  uint64_t avail = static_cast<uint64_t>(src_size) - offset;
  // Clamped to what the source holds: with 10,000 bytes, offset 4,000 and length 8,000, 6,000
  // bytes are copied.
  uint64_t length = span.length < 0 ? avail : std::min<uint64_t>(avail, static_cast<uint64_t>(span.length));
  if (!host_seek(in.get(), offset)) return IoStatus::read_error;

  HostFile out = host_open(dst, "wb");
  if (!out) return IoStatus::dest_open;

  std::vector<uint8_t> buffer(kChunk);
  const uint64_t total = span.silence + length;
  uint64_t done = 0;
  // From 0.1 to 0.55, with 1 of 4 MiB done, this reports 0.1 + 0.45 * 0.25 = 0.2125.
  auto report = [&] {
    if (progress && total != 0) progress(nullptr, from + (to - from) * static_cast<double>(done) / static_cast<double>(total));
  };
  IoStatus status = IoStatus::ok;
  // Must run before the copy loop, which fills the shared buffer with source data.
  for (uint64_t left = span.silence; left != 0 && status == IoStatus::ok;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
    status = host_write(out.get(), buffer.data(), n);  // the buffer is still all zero
    left -= n;
    done += n;
    report();
  }
  for (uint64_t left = length; left != 0 && status == IoStatus::ok;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, kChunk));
    size_t got = std::fread(buffer.data(), 1, want, in.get());
    // The length was clamped to the measured size, so a short read is an error even at end of
    // file.
    if (got != want) {
      status = IoStatus::read_error;
      break;
    }
    status = host_write(out.get(), buffer.data(), got);
    left -= got;
    done += got;
    report();
  }
  IoStatus closed = host_close_written(out);
  return status != IoStatus::ok ? status : closed;
}

int copy_file(const char* src, const char* dst, install_progress_fn progress, double from, double to) {
  if (!src || !dst) return 0;
  return host_copy(src, CopySpan{}, dst, progress, from, to) == IoStatus::ok ? 1 : 0;
}
