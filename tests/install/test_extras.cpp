// Picture names and the page images of a scanned manual.
#include "fixtures.h"
#include "install/install.h"

namespace {

// Checks which names count as pictures, then builds small PDF texts around made-up JPEG data and
// checks the numbered page files that pdf_extract_jpegs writes. The made-up pictures have only the
// JPEG markers at their two ends and pattern bytes between, so a page is right when it equals its
// source byte for byte.
TEST(ExtrasNames, ImageExtensions) {
  struct Case { const char* name; int image; } cases[] = {
      {"COVER.JPEG", 1}, {"disc.Png", 1}, {"manuale_p01.jpg", 1}, {".png", 1}, {".jpeg", 1},
      {"scan.gif", 0},   {"png", 0},      {"cover.jpeg.txt", 0},  {"", 0},      {"x.jpe", 0},
  };
  for (auto& c : cases) EXPECT_EQ(extra_is_image(c.name), c.image) << c.name;
  EXPECT_EQ(is_ext("Manual.PDF", ".pdf"), 1);
  EXPECT_EQ(is_ext("df", ".pdf"), 0);
  EXPECT_EQ(is_ext(".pdf", ".pdf"), 1);
}

// The size must be at least 4, or the start and end markers would overlap or fall outside the
// buffer.
Bytes fake_jpeg(uint32_t seed, size_t size) {
  Bytes j = pattern(size, seed);
  j[0] = 0xFF;
  j[1] = 0xD8;
  j[size - 2] = 0xFF;
  j[size - 1] = 0xD9;
  return j;
}

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(PdfPages, ThreeJpegsInFileOrder) {
  TempDir tmp;
  // The 10-byte picture must still count as a page, while the 3-byte stream of object 6 must not.
  const Bytes j1 = fake_jpeg(1, 3000), j2 = fake_jpeg(2, 10), j3 = fake_jpeg(3, 70000);
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  pdf += "1 0 obj\n<< /Type /XObject /Subtype /Image /Filter /DCTDecode /Length 3000 >>\nstream\n" + str(j1) + "\nendstream\nendobj\n";
  // A DCT stream behind a second filter does not start with the JPEG marker.
  pdf += "2 0 obj\n<< /Filter [/FlateDecode /DCTDecode] >>\nstream\nx\x9c\x01\x02\x03\x04\x05\x06\nendstream\nendobj\n";
  // Without a Length entry the end of the picture has to be found from endstream.
  pdf += "3 0 obj\n<< /Filter /DCTDecode >>\nstream\r\n" + str(j2) + "\r\nendstream\nendobj\n";
  pdf += "4 0 obj\n<< /Filter /FlateDecode >>\nstream\n\xFF\xD8 not an image filter\nendstream\nendobj\n";
  // The two line ends before endstream are not part of the page, which must stop at its FF D9
  // marker.
  pdf += "5 0 obj\n<< /Filter /DCTDecode >>\nstream\n" + str(j3) + "\r\n\r\nendstream\nendobj\n";
  pdf += "6 0 obj\n<< /Filter /DCTDecode >>\nstream\n\xFF\xD8\xFF\nendstream\n";  // too short to be an image
  pdf += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  write_text(tmp / "Manuale.pdf", pdf);
  fs::create_directories(tmp / "extra");
  write_text(tmp / "extra" / "Manuale_p02.jpg", "old page");

  EXPECT_EQ(pdf_extract_jpegs((tmp / "Manuale.pdf").string().c_str(), (tmp / "extra").string().c_str(), "Manuale"), 3);
  EXPECT_EQ(read_bytes(tmp / "extra" / "Manuale_p01.jpg"), j1);
  EXPECT_EQ(read_bytes(tmp / "extra" / "Manuale_p02.jpg"), j2);  // CR LF after "stream", replaced
  EXPECT_EQ(read_bytes(tmp / "extra" / "Manuale_p03.jpg"), j3);
  EXPECT_FALSE(fs::exists(tmp / "extra" / "Manuale_p04.jpg"));
}

TEST(PdfPages, UnreadableOrTruncated) {
  TempDir tmp;
  EXPECT_EQ(pdf_extract_jpegs((tmp / "none.pdf").string().c_str(), tmp.path.string().c_str(), "x"), 0);
  // A folder with a manual's name opens like a file but has no bytes to read.
  fs::create_directories(tmp / "folder.pdf");
  EXPECT_EQ(pdf_extract_jpegs((tmp / "folder.pdf").string().c_str(), tmp.path.string().c_str(), "folder"), 0);
  // A stream with no endstream gives no page, even though its filter and first bytes are right.
  write_text(tmp / "cut.pdf", "<< /Filter /DCTDecode >>\nstream\n\xFF\xD8\xFF\xE0 and no end");
  EXPECT_EQ(pdf_extract_jpegs((tmp / "cut.pdf").string().c_str(), tmp.path.string().c_str(), "cut"), 0);
  EXPECT_FALSE(fs::exists(tmp / "cut_p01.jpg"));
  // A page that cannot be written keeps its number.
  const Bytes j = fake_jpeg(4, 100);
  write_text(tmp / "two.pdf", "/DCTDecode stream\n" + str(j) + "\nendstream /DCTDecode stream\n" + str(j) + "\nendstream");
  // A folder already holds the name of page 1, so that file cannot be created.
  fs::create_directories(tmp / "out" / "two_p01.jpg");
  // The result counts both pages found, including the one that could not be written.
  EXPECT_EQ(pdf_extract_jpegs((tmp / "two.pdf").string().c_str(), (tmp / "out").string().c_str(), "two"), 2);
  EXPECT_EQ(read_bytes(tmp / "out" / "two_p02.jpg"), j);
}

}  // namespace
