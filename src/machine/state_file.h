#pragma once
// The machine state file: a header, the CPU registers, chip memory and the
// scheduler's counters, then the chipset's section and the OS emulation's.
//
// Loading never leaves a mixed machine: the whole file is read and every
// section checked (complete, every count and index within its table) before
// anything of the running machine is replaced.  Saving writes a new file
// beside the old one and puts it in place only when every byte was written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>
#include <vector>

inline constexpr uint32_t STATE_MAGIC = 0x4B563332;  // "23VK" on disk
inline constexpr uint32_t STATE_VERSION = 2;
inline constexpr size_t STATE_CPU_OFFSET = 8;
inline constexpr size_t STATE_CPU_BYTES = 88;
inline constexpr size_t STATE_CHIP_OFFSET = 96;
inline constexpr size_t STATE_CHIPSET_OFFSET = 2097268;

// 1 while a version-1 file (4-byte file positions) is being read.
extern int state_pos32;
// The word after the frame counter, once a code translator's; this machine
// has none, boots with 0 and writes back what a loaded file held.
extern int32_t state_translator_word;

// save != 0 writes path, save == 0 loads it; 1 on success.  A failed load
// leaves the machine exactly as it was; a failed save leaves an existing
// file at path as it was.
int machine_state_file(const char* path, int save);
// Writes the whole state file to a stream; 1 when every byte was taken.
int machine_state_write(FILE* file);
// Loads a whole state file held in memory; the same rules as above.
int machine_state_load_bytes(std::span<const uint8_t> file);
// The running machine's state file, byte for byte as machine_state_file
// writes it, into out (resized); 1 on success.
int machine_state_save_bytes(std::vector<uint8_t>& out);

// The sections, each at the stream's current position.  Loading through
// these reads the section completely and checks it before replacing
// anything; a short or bad section gives 0 and changes nothing.
int chipset_state(FILE* file, int save);
int hle_state(FILE* file, int save);

// Two-step loading used by the container.
size_t chipset_state_size();  // 2,212 bytes, 2,208 while state_pos32 is set
bool chipset_state_check(std::span<const uint8_t> section);
void chipset_state_apply(std::span<const uint8_t> section);
// Length of the OS section at the start of bytes when it is complete and
// valid, else 0.
size_t hle_state_check(std::span<const uint8_t> bytes);
void hle_state_apply(std::span<const uint8_t> section);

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
