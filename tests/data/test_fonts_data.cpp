// The embedded fonts must be the committed TTF files, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/fonts_data.h"

namespace {

// Reads each font file from disk at run time and compares it with the array linked into the
// program, where a file that cannot be opened yields an empty vector that the test rejects.
std::vector<unsigned char> read_file(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

struct FontCase {
    const char* file;
    const unsigned char* data;
    const std::size_t* size;
};

TEST(FontsData, EmbeddedBytesMatchTheAssetFiles) {
    const FontCase cases[] = {
        {"BarlowSemiCondensed-SemiBold.ttf", font_body, &font_body_size},
        {"Anton-Regular.ttf", font_title, &font_title_size},
    };
    for (const auto& c : cases) {
        // Both fonts run through the same assertions, so this puts the file name into any failure
        // message.
        SCOPED_TRACE(c.file);
        const auto expected = read_file(std::string(KV_FONT_DIR) + "/" + c.file);
        ASSERT_FALSE(expected.empty());
        // Must stop the test on a mismatch: the memcmp below reads expected.size() bytes from the
        // array and would run past the end of a shorter one.
        ASSERT_EQ(*c.size, expected.size());
        EXPECT_EQ(0, std::memcmp(c.data, expected.data(), expected.size()));
        // A TrueType file starts with the sfnt version 1.0.
        EXPECT_EQ(0x00010000u, unsigned(c.data[0]) << 24 | c.data[1] << 16 | c.data[2] << 8 | c.data[3]);
    }
}

}  // namespace
