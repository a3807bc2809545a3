// pdf_extract_jpegs on arbitrary bytes: the page files must land in the folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "fuzz_scratch.h"
#include "install/install.h"

// Writes each input out as in.pdf, extracts it into a fresh out folder beside it, and compares the
// returned count with the entries found there. The PDF stays outside out so that it is not
// counted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& root = fuzz_scratch();
  fuzz_clear(root);
  const std::filesystem::path pdf = root / "in.pdf";
  const std::filesystem::path out = root / "out";
  std::filesystem::create_directories(out);
  if (std::FILE* f = std::fopen(pdf.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  int count = pdf_extract_jpegs(pdf.c_str(), out.c_str(), "man");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    (void)entry;
    ++files;
  }
  // Two pages written under one name would also trap, since the folder would hold fewer entries
  // than the count.
  if (count < 0 || files != count) __builtin_trap();
  return 0;
}
