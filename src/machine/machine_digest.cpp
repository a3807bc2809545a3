// The machine's digest: the state file's bytes (registers, chip memory, the
// chipset's and the OS emulation's sections, every one written field by field
// with no padding of ours) folded eight bytes at a time, the same fold as
// the online session's digest of a state file.
#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/machine.h"
#include "machine/state_file.h"

namespace {

uint64_t fold(uint64_t h, const uint8_t* p, size_t n) {
    constexpr uint64_t PRIME = 0x100000001B3ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w = 0;
        for (int b = 7; b >= 0; --b) w = w << 8 | p[i + size_t(b)];  // little-endian on any host
        h = (h ^ w) * PRIME;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * PRIME;
    return h;
}

}  // namespace

uint64_t machine_digest(const Machine&) {
    uint64_t h = 0xCBF29CE484222325ull;
    FILE* f = std::tmpfile();
    if (!f) return 0;
    if (machine_state_write(f) && std::fflush(f) == 0 && std::fseek(f, 0, SEEK_SET) == 0) {
        std::vector<uint8_t> block(1 << 16);
        size_t got;
        while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) h = fold(h, block.data(), got);
    }
    std::fclose(f);
    return h;
}
