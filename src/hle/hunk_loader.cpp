// The hunk loader: places the hunks of an executable in arena memory,
// applies its 32-bit relocations and links the segment list.  Everything
// read from the file is bounds-checked; a malformed file is refused whole
// (its blocks are returned to the allocator) and never writes outside the
// blocks of its own hunks.
#include <cstring>
#include <memory>

#include "bus/bus.h"
#include "hle/hle_internal.h"
#include "platform/files/host_file.h"

namespace {

// Reads an executable into host memory, reserves a block for every hunk its header declares, then
// walks the typed blocks that follow, copying contents and patching addresses. Image offers the
// checked view of the file, and Loader carries the block table from allocate() to parse(). That
// order matters: a relocation may point at a later hunk, so all addresses must exist before
// parsing starts.
constexpr uint32_t HUNK_HEADER = 1011, HUNK_CODE = 1001, HUNK_DATA = 1002, HUNK_BSS = 1003,
                   HUNK_RELOC32 = 1004, HUNK_SYMBOL = 1008, HUNK_END = 1010;
constexpr uint32_t MAX_HUNKS = 64;
constexpr long MAX_FILE_BYTES = 32L << 20;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

struct Image {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    // Subtracts instead of adding off and len, so huge values cannot wrap: with size 10, off 8 and
    // len 4, 4 <= 2 fails.
    bool has(size_t off, size_t len) const { return off <= size && len <= size - off; }
    // Big-endian read with no bounds check; callers ask has() first.
    uint32_t u32(size_t off) const {
        return uint32_t(bytes[off]) << 24 | uint32_t(bytes[off + 1]) << 16 | uint32_t(bytes[off + 2]) << 8 | bytes[off + 3];
    }
};

bool read_image(const char* path, Image& img) {
    std::unique_ptr<FILE, FileCloser> f(host_open_regular(path));
    if (!f) return false;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long len = std::ftell(f.get());
    if (len < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
    if (len > MAX_FILE_BYTES) {
        std::fprintf(stderr, "[hle] LoadSeg %s: file troppo grande (%ld byte)\n", path, len);
        return false;
    }
    img.size = size_t(len);
    // The extra byte is not counted in size, so has() never admits it.
    img.bytes = std::make_unique<uint8_t[]>(img.size + 1);
    return std::fread(img.bytes.get(), 1, img.size, f.get()) == img.size;
}

// The arrays are indexed by the file's own hunk number, not from first. Each block holds its total
// size at +0, the link at +4 and the contents from +8, hence the 8 added to size when allocating
// and freeing.
struct Loader {
    const char* path;
    const Image& img;
    uint32_t first = 0, last = 0;
    std::array<uint32_t, MAX_HUNKS> contents{};
    std::array<uint32_t, MAX_HUNKS> size{};
    std::array<uint32_t, MAX_HUNKS> block{};
    int allocated = 0;  // hunks first .. first + allocated - 1 hold blocks

    // Frees newest first and zeroes allocated, then returns false so that a caller can refuse and
    // leave in one statement.
    bool refuse(const char* why) {
        std::fprintf(stderr, "[hle] LoadSeg %s rifiutato: %s\n", path, why);
        for (int k = allocated - 1; k >= 0; --k) mem_free(block[first + k], size[first + k] + 8);
        allocated = 0;
        return false;
    }

    // Testing h >= first beforehand keeps the subtraction from wrapping.
    bool loaded(uint32_t h) const { return h >= first && h - first < uint32_t(allocated); }

    bool allocate() {
        if (!img.has(0, 20)) return refuse("file troncato");
        first = img.u32(12);
        last = img.u32(16);
        // An empty range counts as success with nothing allocated; hle_loadseg_file then stops
        // before parse().
        if (last < first) return true;
        // Bounds the array index and also the table length computed next.
        if (last >= MAX_HUNKS) return refuse("numero di hunk oltre 63");
        if (!img.has(20, 4 * size_t(last - first + 1))) return refuse("file troncato");
        for (uint32_t h = first; h <= last; ++h) {
            // The top two bits are dropped and the rest counts longs. In 64 bits the largest
            // value, 0xFFFFFFFC, can still take the 8 header bytes without wrapping.
            const uint64_t bytes = uint64_t(img.u32(20 + 4 * (h - first)) & 0x3FFFFFFF) * 4;
            if (bytes + 8 > ARENA_SIZE) return refuse("hunk piu' grande della memoria");
            const uint32_t b = mem_alloc(uint32_t(bytes + 8), MEMF_CLEAR);
            if (b == 0) return refuse("memoria insufficiente");
            if (uint64_t(b) + bytes + 8 > CHIP_SIZE) return refuse("hunk oltre la memoria chip");
            mem_w32(b, uint32_t(bytes + 8));
            // Zero ends the list unless a following hunk overwrites it.
            mem_w32(b + 4, 0);
            block[h] = b;
            contents[h] = b + 8;
            size[h] = uint32_t(bytes);
            ++allocated;
            // Links are addresses of link longs divided by 4: a block at 0x1000 is stored as
            // 0x401.
            if (h != first) mem_w32(block[h - 1] + 4, (b + 4) / 4);
        }
        return true;
    }

    // Parses the blocks after the header; false when the file was refused.
    bool parse() {
        size_t off = 20 + 4 * size_t(last - first + 1);
        // Only HUNK_END advances c, which may pass last, so its users check loaded(c).
        uint32_t c = first;
        while (off < img.size) {
            if (!img.has(off, 4)) return refuse("file troncato");
            const uint32_t type = img.u32(off) & 0x3FFFFFFF;
            off += 4;
            switch (type) {
            case HUNK_CODE:
            case HUNK_DATA: {
                if (!img.has(off, 4)) return refuse("file troncato");
                const uint64_t bytes = uint64_t(img.u32(off)) * 4;
                off += 4;
                if (!loaded(c)) return refuse("blocco dopo l'ultima hunk");
                // A shorter block is accepted; the remainder stays as allocated with MEMF_CLEAR.
                if (bytes > size[c]) return refuse("blocco piu' lungo della sua hunk");
                if (!img.has(off, size_t(bytes))) return refuse("file troncato");
                std::memcpy(bus::chip() + contents[c], img.bytes.get() + off, size_t(bytes));
                bus_mark_written(contents[c], uint32_t(bytes));
                off += size_t(bytes);
                break;
            }
            // Nothing to copy: the header already gave the size.
            case HUNK_BSS:
                if (!img.has(off, 4)) return refuse("file troncato");
                off += 4;
                break;
            case HUNK_RELOC32:
                // Each group is a count, a target hunk and that many offsets; a zero count ends
                // the block.
                for (;;) {
                    if (!img.has(off, 4)) return refuse("file troncato");
                    const uint32_t count = img.u32(off);
                    off += 4;
                    if (count == 0) break;
                    if (!img.has(off, 4)) return refuse("file troncato");
                    const uint32_t target = img.u32(off);
                    off += 4;
                    if (!loaded(c)) return refuse("rilocazione dopo l'ultima hunk");
                    if (!loaded(target)) return refuse("rilocazione verso una hunk inesistente");
                    if (!img.has(off, 4 * size_t(count))) return refuse("file troncato");
                    for (uint32_t k = 0; k < count; ++k, off += 4) {
                        const uint32_t o = img.u32(off);
                        // The size test comes first because size - 4 would wrap below 4. An 8-byte
                        // hunk accepts offsets 0 to 4.
                        if (size[c] < 4 || o > size[c] - 4) return refuse("rilocazione fuori dalla sua hunk");
                        const uint32_t at = contents[c] + o;
                        // Adds to the long already there, so contents must precede their
                        // relocations: 0x10 against a target at 0x2008 becomes 0x2018.
                        mem_w32(at, mem_r32(at) + contents[target]);
                    }
                }
                break;
            case HUNK_SYMBOL:
                for (;;) {
                    if (!img.has(off, 4)) return refuse("file troncato");
                    // The top byte of the length long is the symbol's type: only a
                    // zero long ends the block.
                    const uint32_t word = img.u32(off), len = word & 0xFFFFFF;
                    off += 4;
                    if (word == 0) break;
                    // The name's longs plus one for the value: len 3 skips 16 bytes.
                    const size_t skip = (size_t(len) + 1) * 4;
                    if (!img.has(off, skip)) return refuse("file troncato");
                    off += skip;
                }
                break;
            case HUNK_END:
                ++c;
                break;
            default:
                return true;  // unsupported block: what is loaded stays
            }
        }
        return true;
    }
};

}  // namespace

// Returns the first segment in the same divided form as the links, or 0 on failure; entry, which
// may be null, receives the plain address of the first hunk's contents.
uint32_t hle_loadseg_file(const char* path, uint32_t* entry) {
    Image img;
    if (!read_image(path, img)) return 0;
    if (!img.has(0, 4) || img.u32(0) != HUNK_HEADER) return 0;
    Loader ld{path, img};
    if (!ld.allocate()) return 0;
    if (ld.allocated == 0) {  // no hunk declared
        if (entry) *entry = 0;
        return 0;
    }
    if (!ld.parse()) return 0;
    if (verbose >= 1)
        for (uint32_t h = ld.first; h <= ld.last; ++h)
            std::fprintf(stderr, "[hle] LoadSeg %s hunk %u @%06x (%u)\n", path, h, ld.contents[h], ld.size[h]);
    if (entry) *entry = ld.contents[ld.first];
    return (ld.block[ld.first] + 4) / 4;
}
