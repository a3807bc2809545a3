/*
 * Recognises image files by the ending of their name and pulls JPEG pictures out of a PDF. The PDF
 * is read whole into memory and closed, then searched as raw bytes for its stream keywords; its
 * object structure is not parsed. Each stream found that starts like a JPEG goes out unchanged to
 * a numbered file through the host_io helpers.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include <sys/stat.h>

#include "install/host_io.h"
#include "install/install.h"

// Only name is folded to lower case, so an ext holding a capital never matches; "Scan.PNG" matches
// ".png". An empty ext matches every name.
int is_ext(const char* name, const char* ext) {
  if (!name || !ext) return 0;
  size_t n = std::strlen(name), e = std::strlen(ext);
  if (n < e) return 0;
  for (size_t i = 0; i < e; ++i) {
    char c = name[n - e + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return 0;
  }
  return 1;
}

int extra_is_image(const char* name) { return is_ext(name, ".png") || is_ext(name, ".jpg") || is_ext(name, ".jpeg"); }

namespace {

bool is_regular_file(std::FILE* f) {
#ifdef _WIN32
  struct _stat64 st {};
  return _fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat st {};
  return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

}  // namespace

int pdf_extract_jpegs(const char* pdf, const char* folder, const char* base) {
  if (!pdf || !folder || !base) return 0;
  HostFile in = host_open(pdf, "rb");
  if (!in) return 0;
  // Only a regular file has a size worth believing: a folder named like a
  // manual reports an absurd one.
  if (!is_regular_file(in.get())) return 0;
  // host_size leaves the position back at the start, which the single fread below relies on.
  int64_t size = host_size(in.get());
  if (size < 0 || static_cast<uint64_t>(size) > SIZE_MAX) return 0;
  // A manual too big for memory is simply not read.
  const size_t length = static_cast<size_t>(size);
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[length ? length : 1]);
  if (!bytes) return 0;
  if (length != 0 && std::fread(bytes.get(), 1, length, in.get()) != length) return 0;
  in.reset();

  const std::string_view text(bytes.get(), length);
  int count = 0;
  for (size_t pos = 0;;) {
    size_t filter = text.find("DCTDecode", pos);
    if (filter == std::string_view::npos) break;
    size_t keyword = text.find("stream", filter);
    if (keyword == std::string_view::npos) break;
    // Skips the 6 letters of "stream" and then one line end (CR, LF or both), so that image[0] is
    // the first data byte.
    size_t start = keyword + 6;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
    size_t stop = text.find("endstream", start);
    if (stop == std::string_view::npos) break;
    size_t end = stop;
    while (end > start && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
    const std::string_view image = text.substr(start, end - start);
    // FF D8 is the JPEG start marker; a stream without it gets no number.
    if (image.size() > 4 && static_cast<uint8_t>(image[0]) == 0xFF && static_cast<uint8_t>(image[1]) == 0xD8) {
      ++count;
      char name[24];
      std::snprintf(name, sizeof name, "_p%02d.jpg", count);
      // A page that cannot be written keeps its number; the next one follows it.
      HostFile out = host_open(std::string(folder) + "/" + base + name, "wb");
      if (out && host_write(out.get(), image.data(), image.size()) == IoStatus::ok) host_close_written(out);
    }
    // Resumes after the 9 letters of "endstream", whose tail would otherwise match the next search
    // for "stream".
    pos = stop + 9;
  }
  return count;
}
