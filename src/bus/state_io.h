#pragma once
// Raw images of machine fields, as the machine state file and the in-memory
// snapshots store them; shared by every section's reader and writer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

// 1 while a version-1 file (4-byte file positions) is being read.
extern int state_pos32;

// Little-endian raw images of host variables, as the file stores them.
struct StateCursor {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
    bool ok = true;

    bool take(void* out, size_t n) {
        if (!ok || bytes.size() - pos < n) return ok = false;
        std::memcpy(out, bytes.data() + pos, n);
        pos += n;
        return true;
    }
    template <class T>
    bool take(T& out) {
        return take(&out, sizeof out);
    }
    // A saved file position: 4 bytes, sign-extended, in version-1 files.
    bool take_position(int64_t& out) {
        if (state_pos32) {
            int32_t p32 = 0;
            if (!take(p32)) return false;
            out = p32;
            return true;
        }
        return take(out);
    }
};

// Writes the raw image; false when the stream did not take all of it.
template <class T>
bool state_put(FILE* file, const T& value) {
    return std::fwrite(&value, sizeof value, 1, file) == 1;
}

// In-memory snapshots keep the same fields as raw host images, one after
// another; only the machine that wrote them reads them back.
template <class T>
void snapshot_put(std::vector<uint8_t>& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}
template <class T>
const uint8_t* snapshot_take(const uint8_t* in, T& value) {
    std::memcpy(&value, in, sizeof value);
    return in + sizeof value;
}
