#pragma once
// Pictures written by the tests: PNG and JPEG files made with stb, a PDF
// that embeds JPEG pages, a PNG header that claims any size.
#include <stb_image_write.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files.h"

namespace pictures {

using Pixel = std::function<uint32_t(int x, int y)>;  // 0xAARRGGBB

inline std::vector<uint8_t> rgba_of(int w, int h, const Pixel& px) {
    std::vector<uint8_t> b(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = px(x, y);
            uint8_t* p = &b[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
            p[3] = uint8_t(c >> 24);
        }
    return b;
}

inline void png(const kv_test::fs::path& file, int w, int h, const Pixel& px) {
    kv_test::fs::create_directories(file.parent_path());
    const auto b = rgba_of(w, h, px);
    stbi_write_png(file.string().c_str(), w, h, 4, b.data(), w * 4);
}

inline std::string jpeg_bytes(int w, int h, const Pixel& px) {
    const auto b = rgba_of(w, h, px);
    std::string out;
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &out, w, h, 4, b.data(), 95);
    return out;
}

// A scanned manual: one image object per page, DCTDecode streams.
inline std::string pdf_with_pages(const std::vector<std::string>& jpegs) {
    std::string pdf = "%PDF-1.4\n";
    int obj = 1;
    for (const auto& j : jpegs) {
        pdf += std::to_string(obj++) + " 0 obj\n<< /Type /XObject /Subtype /Image /Filter /DCTDecode /Length " +
               std::to_string(j.size()) + " >>\nstream\r\n" + j + "\r\nendstream\nendobj\n";
    }
    return pdf + "trailer\n<< >>\n%%EOF\n";
}

// A PNG signature and header chunk claiming w x h, with no picture data.
inline std::string png_header_claiming(uint32_t w, uint32_t h) {
    std::string s = "\x89PNG\r\n\x1a\n";
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i) s.push_back(char(v >> (8 * i)));
    };
    be32(13);
    s += "IHDR";
    be32(w);
    be32(h);
    s += std::string("\x08\x06\x00\x00\x00", 5);
    be32(0);  // CRC, not checked by the decoder
    be32(0);
    s += "IEND";
    be32(0);
    return s;
}

}  // namespace pictures
