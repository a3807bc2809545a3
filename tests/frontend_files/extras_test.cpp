// The gallery: scanning the extras folder, the manual's pages, the limit of
// 96, decoding on first use, the tall-image shrink and the size limit.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdio>
#include <cstdlib>

#include "files.h"
#include "frontend/fe_internal.h"
#include "frontend/frontend.h"
#include "frontend/images_internal.h"
#include "pictures.h"
#include "standins.h"

namespace {

using kv_test::fs::path;

// These tests drive the gallery through its free functions: they write real files into an `extra`
// folder under a temporary data folder, scan it, then ask for names, pixels or the number of
// decoded bytes. The scan has to come first, because an index means a place in the sorted list it
// builds. The view size and the byte budget outlive a single test, so the tests that change them
// set them again at their end. The last test needs no gallery and calls the plain picture loader
// directly.
class Gallery : public ::testing::Test {
protected:
    kv_test::TempDir dir;
    path extra;
    void SetUp() override {
        // The data folder is a fixed character array, so the path is copied with a bound. The scan
        // looks for `extra` below it.
        std::snprintf(frontend::runner.data_folder, sizeof frontend::runner.data_folder, "%s", dir.str().c_str());
        extra = dir.path / "extra";
        kv_test::fs::create_directories(extra);
        standin::reset();
    }
    // Goes through count and name, so comparing the result with a vector checks number, spelling
    // and order together.
    std::vector<std::string> names() {
        std::vector<std::string> v;
        for (int i = 0; i < fe_extra_count(); ++i) v.push_back(fe_extra_name(i));
        return v;
    }
};

uint32_t grey(int, int) { return 0xFF808080; }

#ifndef _WIN32
// Pipes named like a manual or a picture: refused like damaged files (an
// empty cell), never waited on.
TEST_F(Gallery, PipesAreRefusedNotWaitedOn) {
    pictures::png(extra / "b.png", 4, 4, grey);
    // Nobody opens these pipes for writing, so a plain open for reading would block and the test
    // would hang instead of failing.
    ASSERT_EQ(mkfifo((extra / "Manuale.pdf").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((extra / "a.png").c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    fe_extras_scan();
    // The pipe keeps its place in the list; it is refused only when its pixels are asked for. That
    // is why index 0 is the pipe and index 1 the real picture.
    EXPECT_EQ(names(), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(fe_extra_image(0, nullptr, nullptr), nullptr);
    EXPECT_NE(fe_extra_image(1, nullptr, nullptr), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Manuale.pdf: non e' un file normale"), std::string::npos) << log;
    EXPECT_NE(log.find("a.png: non e' un file normale"), std::string::npos) << log;
}
#endif

TEST_F(Gallery, ListsPicturesSortedAndTakesTheManualsPagesOnce) {
    pictures::png(extra / "b.png", 4, 4, grey);
    // PNG data under a .jpg name: the listing goes by the extension, in either case, and not by
    // the content.
    pictures::png(extra / "A.jpg", 4, 4, grey);
    pictures::png(extra / "c.JPEG", 4, 4, grey);
    dir.write("extra/notes.txt", "x");
    dir.write("extra/scan.gif", "GIF89a");
    dir.write("extra/.pdf", "not a manual");
    kv_test::fs::create_directories(extra / "folder.png");
    // Two colours make the pages' bytes differ, so swapped pages would be noticed.
    const std::string page1 = pictures::jpeg_bytes(8, 8, [](int, int) { return 0xFFFF0000; });
    const std::string page2 = pictures::jpeg_bytes(8, 8, [](int, int) { return 0xFF0000FF; });
    dir.write("extra/Manuale.PDF", pictures::pdf_with_pages({page1, page2}));

    fe_extras_scan();
    // The order is by character code, capitals before small letters: A, M, b, c, f. The text file,
    // the GIF and the nameless .pdf leave no entry, while the folder gets one because of its name.
    EXPECT_EQ(names(), (std::vector<std::string>{"A.jpg", "Manuale_p01.jpg", "Manuale_p02.jpg", "b.png", "c.JPEG",
                                                 "folder.png"}));
    // Equal bytes show that a page's JPEG is copied out as it is and not encoded again.
    EXPECT_EQ(kv_test::read_text(extra / "Manuale_p02.jpg"), page2);
    // Six entries make 0 to 5 the valid indexes. Outside them the name is an empty string, not
    // null, and the picture is null.
    EXPECT_STREQ(fe_extra_name(-1), "");
    EXPECT_STREQ(fe_extra_name(6), "");
    EXPECT_EQ(fe_extra_image(6, nullptr, nullptr), nullptr);
    EXPECT_EQ(fe_extra_image(5, nullptr, nullptr), nullptr) << "a folder is no picture";

    // With its first page present the manual is left alone.
    kv_test::fs::remove(extra / "Manuale_p02.jpg");
    // The text is no JPEG: the presence of page 1 is enough. Page 2 was removed first, so that a
    // second extraction would show by its return.
    dir.write("extra/Manuale_p01.jpg", "kept");
    fe_extras_scan();
    EXPECT_FALSE(kv_test::fs::exists(extra / "Manuale_p02.jpg"));
    EXPECT_EQ(kv_test::read_text(extra / "Manuale_p01.jpg"), "kept");
}

TEST_F(Gallery, HoldsAtMostNinetySixPictures) {
    // One more than the gallery holds. The padded numbers make the order of names the order of
    // numbers.
    for (int i = 0; i < 97; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "scan%03d.png", i);
        pictures::png(extra / name, 1, 1, grey);
    }
    fe_extras_scan();
    const auto v = names();
    EXPECT_EQ(v.size(), 96u);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
}

TEST_F(Gallery, MissingFolderGivesNoPictures) {
    // SetUp made the folder, so it has to go again before the scan.
    kv_test::fs::remove_all(extra);
    fe_extras_scan();
    EXPECT_EQ(fe_extra_count(), 0);
}

// Pixel (x, y) of the generated pictures names its place.
uint32_t placed(int x, int y) { return 0x40000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | ((x >> 8) | (y >> 8) << 4); }

TEST_F(Gallery, TallPicturesAreSampledDownToAtMost2048Rows) {
    // The step is the smallest whole number that brings the height to 2048 or less, and it divides
    // both sides, rounding down. For 1000x5000 a step of 2 would leave 2500 rows, so it is 3,
    // giving 333x1666.
    struct Case {
        int w, h, want_w, want_h, step;
    } cases[] = {
        {1000, 5000, 333, 1666, 3},
        {6, 2048, 6, 2048, 1},
        {6, 2049, 3, 1024, 2},
        {3, 30, 3, 30, 1},
    };
    for (const Case& c : cases) {
        // An empty folder for each case keeps tall.png at index 0.
        kv_test::fresh_folder(extra);
        pictures::png(extra / "tall.png", c.w, c.h, placed);
        fe_extras_scan();
        int w = 0, h = 0;
        const uint32_t* px = fe_extra_image(0, &w, &h);
        ASSERT_NE(px, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.want_w);
        EXPECT_EQ(h, c.want_h);
        for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {w / 2, h / 3}, {w - 1, h - 1}}) {
            // Pixels are picked, not averaged: with step 3, output (332, 1665) is source (996,
            // 4995). The source alpha is 0x40, so the expected 0xFF also shows that the gallery
            // makes pictures opaque.
            EXPECT_EQ(px[size_t(y) * w + x], 0xFF000000u | (placed(x * c.step, y * c.step) & 0xFFFFFF))
                << c.w << "x" << c.h << " at " << x << "," << y;
        }
    }
}

// Pictures are kept at the size they are shown at most (the window's), and
// decoded again, finer, when the window grows.
TEST_F(Gallery, KeptAtTheWindowsSizeAndDecodedAgainWhenItGrows) {
    pictures::png(extra / "wide.png", 1000, 200, placed);
    fe_extras_scan();
    // Here the step is the larger of the two ratios, rounded up: 1000/80 is 12.5, so 13, against
    // 200/50 = 4. The rows depend on their order, since each starts with the copy the row before
    // left.
    struct Case {
        int view_w, view_h, want_w, want_h, step;
    } cases[] = {
        {100, 50, 100, 20, 10},   // ten times too wide, four times too tall
        {80, 50, 76, 15, 13},     // smaller still: the copy kept is good enough
        {500, 500, 500, 100, 2},  // grown: decoded again
        {2000, 2000, 1000, 200, 1},
    };
    int kept_w = 0;
    for (const Case& c : cases) {
        fe_extras_view(c.view_w, c.view_h);
        int w = 0, h = 0;
        const uint32_t* px = fe_extra_image(0, &w, &h);
        ASSERT_NE(px, nullptr);
        // Only the 80 wide view comes here. The copy from the 100 wide view stays, so its width is
        // compared and not the 76 of a fresh decoding.
        if (c.view_w < 100) {  // not decoded again for a smaller window
            EXPECT_EQ(w, kept_w) << c.view_w;
            continue;
        }
        EXPECT_EQ(w, c.want_w) << c.view_w;
        EXPECT_EQ(h, c.want_h) << c.view_w;
        EXPECT_EQ(px[size_t(h - 1) * w + w - 1], 0xFF000000u | (placed((w - 1) * c.step, (h - 1) * c.step) & 0xFFFFFF));
        // Four bytes per pixel of the present copy alone: 500x100 gives 200000, so the coarser
        // copy it replaced is no longer counted.
        EXPECT_EQ(fe_extras_decoded_bytes(), size_t(w) * h * 4);
        kept_w = w;
    }
    // The view size would otherwise stay set for the tests that follow.
    fe_extras_view(0, 0);
}

// All decoded pictures together stay within the budget; the least recently
// shown is dropped first and decoded again when shown again.
TEST_F(Gallery, DecodedPicturesStayWithinTheBudget) {
    for (const char* name : {"a.png", "b.png", "c.png"}) pictures::png(extra / name, 100, 100, grey);
    fe_extras_scan();
    const size_t one = 100 * 100 * 4;
    // The budget is a global. The checks up to its restoring are all EXPECT, because an ASSERT
    // would return early and leave the small budget to later tests.
    const size_t old_budget = extra_budget;
    extra_budget = 2 * one;
    // Each picture takes 40000 bytes and the budget is 80000. Showing a again decodes nothing but
    // makes b the oldest, so c pushes out b; then b pushes out a.
    struct Step {
        int show;
        size_t bytes;
    } steps[] = {{0, one}, {1, 2 * one}, {0, 2 * one}, {2, 2 * one} /* b dropped */, {1, 2 * one} /* a dropped */};
    for (const Step& st : steps) {
        EXPECT_NE(fe_extra_image(st.show, nullptr, nullptr), nullptr);
        EXPECT_EQ(fe_extras_decoded_bytes(), st.bytes) << "showing " << st.show;
    }
    // The one shown least recently now is a: showing c keeps c and b.
    EXPECT_NE(fe_extra_image(2, nullptr, nullptr), nullptr);
    EXPECT_EQ(fe_extras_decoded_bytes(), 2 * one);
    extra_budget = old_budget;
    // A new scan drops every decoded picture, so the count starts again from zero.
    fe_extras_scan();
    EXPECT_EQ(fe_extras_decoded_bytes(), 0u);
}

TEST_F(Gallery, DecodesOnFirstUseAndKeepsThePicture) {
    dir.write("extra/late.png", "not yet a picture");
    fe_extras_scan();
    ASSERT_EQ(fe_extra_count(), 1);
    // A failed decoding is not remembered: the entry stays listed and the next request reads the
    // file again.
    EXPECT_EQ(fe_extra_image(0, nullptr, nullptr), nullptr);
    EXPECT_EQ(fe_extra_image(0, nullptr, nullptr), nullptr) << "asked again, tried again";

    pictures::png(extra / "late.png", 5, 2, [](int, int) { return 0xFF00FF00; });
    int w = 0, h = 0;
    const uint32_t* first = fe_extra_image(0, &w, &h);
    ASSERT_NE(first, nullptr) << "nothing was decoded at the scan";
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(first[0], 0xFF00FF00u);

    // The file is now 3x3, but the same pointer and the width 5 show that it was not read again.
    pictures::png(extra / "late.png", 3, 3, [](int, int) { return 0xFFFF0000; });
    EXPECT_EQ(fe_extra_image(0, &w, &h), first) << "kept from the first decoding";
    EXPECT_EQ(w, 5);
}

TEST_F(Gallery, PictureClaimingAHugeSizeIsRefused) {
    // The prefixes a, b and c fix the indexes. At four bytes per pixel the first would need 3.6
    // GB; the small picture after them must still load.
    dir.write("extra/a_huge.png", pictures::png_header_claiming(30000, 30000));
    dir.write("extra/b_big.png", pictures::png_header_claiming(6400, 6400));  // 41 million pixels
    pictures::png(extra / "c_fine.png", 2, 2, grey);
    fe_extras_scan();
    ASSERT_EQ(fe_extra_count(), 3);
    EXPECT_EQ(fe_extra_image(0, nullptr, nullptr), nullptr);
    EXPECT_EQ(fe_extra_image(1, nullptr, nullptr), nullptr);
    EXPECT_NE(fe_extra_image(2, nullptr, nullptr), nullptr);
}

// A PNG data chunk may be empty. One whose first data chunk is (a fuzzer
// finding: the decoder copies zero bytes to a buffer not made yet) is shown.
TEST_F(Gallery, PngWhoseFirstDataChunkIsEmptyIsShown) {
    std::string png;
    const auto rgba = pictures::rgba_of(3, 2, grey);
    // The encoder may hand over its output in several pieces, so the callback appends.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &png, 3, 2, 4, rgba.data(), 3 * 4);
    // A chunk is length, type, data and checksum, four bytes each except the data, so its start
    // lies four bytes before the type. If the type were not found, the result would be a huge
    // number and the next check would stop the test.
    const size_t first_data = png.find("IDAT") - 4;
    ASSERT_LT(first_data, png.size());
    // The length 12 must be given, since a string made from the bare literal would end at its
    // first zero byte.
    png.insert(first_data, std::string("\0\0\0\0IDAT\0\0\0\0", 12));  // the decoder checks no CRC
    dir.write("extra/empty_chunk.png", png);
    fe_extras_scan();
    int w = 0, h = 0;
    const uint32_t* px = fe_extra_image(0, &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(px[5], 0xFF808080u);
}

TEST(ImgLoad, GivesPixelsOnlyForADecodablePictureOfTheAskedSize) {
    kv_test::TempDir dir;
    // Alpha runs from 0 to 200 across the row, so a loader that forced pictures opaque would be
    // noticed.
    pictures::png(dir.path / "p.png", 6, 4, [](int x, int y) { return uint32_t(x * 40) << 24 | uint32_t(y) << 8 | 7; });
    dir.write("j.jpg", pictures::jpeg_bytes(6, 4, grey));
    dir.write("bad.png", "\x89PNG broken");
    // The header gives the right size, so this one gets past the size check and fails for want of
    // data.
    dir.write("huge.png", pictures::png_header_claiming(6, 4) + "no data");
    // The 4x6 request has as many pixels as the 6x4 file, so width and height must each match.
    struct Case {
        const char* file;
        int w, h;
        bool loads;
    } cases[] = {
        {"p.png", 6, 4, true}, {"p.png", 4, 6, false}, {"p.png", 6, 5, false}, {"j.jpg", 6, 4, true},
        {"bad.png", 6, 4, false}, {"huge.png", 6, 4, false}, {"missing.png", 6, 4, false},
    };
    for (const Case& c : cases) {
        uint32_t* px = img_load((dir.path / c.file).string().c_str(), c.w, c.h);
        EXPECT_EQ(px != nullptr, c.loads) << c.file << " " << c.w << "x" << c.h;
        if (px && std::string(c.file) == "p.png") {
            EXPECT_EQ(px[0], 0x00000007u);
            // Column 5 of row 2: the alpha is 5 * 40 = 200 and the green byte is the row.
            EXPECT_EQ(px[2 * 6 + 5], uint32_t(200) << 24 | 2 << 8 | 7);
        }
        if (px && std::string(c.file) == "j.jpg") {
            // JPEG has no alpha and must come out opaque. Its colours are not compared, as the
            // compression may change them.
            EXPECT_EQ(px[0] >> 24, 255u);
        }
        // The caller owns the pixels. For the refused cases this frees null, which does nothing.
        std::free(px);
    }
}

}  // namespace
