#pragma once
// Little-endian byte streams for network messages.  The reader never reads
// past its span: a short or oversized field clears `ok` and every later read
// gives zero.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace net {

struct WireWriter {
    std::vector<uint8_t>& out;

    void u8(uint32_t v) { out.push_back(uint8_t(v)); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void u64(uint64_t v) {
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    void bytes(std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
    // A text of at most 255 bytes, longer ones cut.
    void text(const std::string& s) {
        const size_t n = s.size() < 255 ? s.size() : 255;
        u8(uint32_t(n));
        out.insert(out.end(), s.begin(), s.begin() + std::ptrdiff_t(n));
    }
};

struct WireReader {
    std::span<const uint8_t> in;
    size_t pos = 0;
    bool ok = true;

    bool has(size_t n) {
        if (ok && in.size() - pos >= n) return true;
        ok = false;
        return false;
    }
    uint8_t u8() { return has(1) ? in[pos++] : 0; }
    uint16_t u16() {
        if (!has(2)) return 0;
        const uint16_t v = uint16_t(in[pos] | in[pos + 1] << 8);
        pos += 2;
        return v;
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        return lo | uint32_t(u16()) << 16;
    }
    uint64_t u64() {
        const uint64_t lo = u32();
        return lo | uint64_t(u32()) << 32;
    }
    std::span<const uint8_t> bytes(size_t n) {
        if (!has(n)) return {};
        const auto s = in.subspan(pos, n);
        pos += n;
        return s;
    }
    // A text of at most max_len bytes; a longer one fails the read.
    std::string text(size_t max_len) {
        const size_t n = u8();
        if (n > max_len) ok = false;
        const auto b = bytes(n);
        return ok ? std::string(b.begin(), b.end()) : std::string();
    }
    // Everything was read, nothing left over.
    bool complete() const { return ok && pos == in.size(); }
};

}  // namespace net
