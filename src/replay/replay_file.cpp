// Replay files: packing, checking and unpacking, and their safe writing.
#include "replay/replay_file.h"

#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

constexpr int PACK_LEVEL = 6;  // a replay is written once: favour size

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using HostFile = std::unique_ptr<FILE, FileCloser>;

// Shifts rather than a memory copy, so the file is little-endian on every host and p needs no
// alignment: 0x01020304 is stored as 04 03 02 01.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
uint64_t get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Appends the compressed bytes; returns their count, 0 on failure.
size_t pack(std::span<const uint8_t> raw, std::vector<uint8_t>& out) {
    // Kept as an offset, since the resize may move the buffer. raw must not point into out for the
    // same reason.
    const size_t at = out.size();
    out.resize(at + ZSTD_compressBound(raw.size()));
    // With zstd's own checksum of the content, so that broken compressed
    // data is found however the file's digest came about.
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    // n carries the first error through the chain: each step runs only if the one before it
    // succeeded, and size_t(-1) stands for a failed context.
    size_t n = cctx ? ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, PACK_LEVEL) : size_t(-1);
    if (cctx && !ZSTD_isError(n)) n = ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    if (cctx && !ZSTD_isError(n)) n = ZSTD_compress2(cctx, out.data() + at, out.size() - at, raw.data(), raw.size());
    ZSTD_freeCCtx(cctx);
    if (!cctx || ZSTD_isError(n)) {
        out.resize(at);
        return 0;
    }
    // Gives back the unused part of the worst-case bound, so the next block starts right after
    // this one.
    out.resize(at + n);
    return n;
}

// Exactly raw_bytes must come out of packed: no more, no less.
bool unpack(std::span<const uint8_t> packed, std::vector<uint8_t>& out, size_t raw_bytes) {
    // The size declared in the frame is compared before anything is allocated. zstd's "unknown"
    // and "error" results are huge values that match no size asked for here.
    const unsigned long long declared = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (declared != raw_bytes) return false;
    // The first frame must fill the whole span; ZSTD_decompress would otherwise also accept
    // further frames behind it.
    if (ZSTD_findFrameCompressedSize(packed.data(), packed.size()) != packed.size()) return false;
    out.resize(raw_bytes);
    const size_t n = ZSTD_decompress(out.data(), out.size(), packed.data(), packed.size());
    return !ZSTD_isError(n) && n == raw_bytes;
}

}  // namespace

const char* replay_error_text(ReplayError error) {
    switch (error) {
    case ReplayError::none: return "replay a posto";
    case ReplayError::open: return "non riesco a leggere il replay";
    case ReplayError::too_big: return "il file è troppo grande per essere un replay";
    case ReplayError::not_replay: return "il file non è un replay";
    case ReplayError::version: return "replay di una versione che non conosco";
    case ReplayError::damaged: return "il replay è danneggiato";
    case ReplayError::other_game: return "il replay è stato registrato con un altro gioco";
    case ReplayError::state: return "lo stato iniziale del replay non è valido";
    case ReplayError::write: return "non riesco a scrivere il replay";
    }
    return "replay: errore sconosciuto";
}

// The result of one call can seed the next: digesting "ab" and then "cd" with that seed equals
// digesting "abcd" at once. No bytes return the seed unchanged.
uint64_t replay_digest(std::span<const uint8_t> bytes, uint64_t seed) {
    uint64_t h = seed;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    return h;
}

uint64_t replay_kvcd_digest(const char* datadir) {
    const std::string path = std::string(datadir) + "/KVCD";
    HostFile f(std::fopen(path.c_str(), "rb"));
    if (!f) return 0;
    // The same start value as replay_digest's default seed, so reading in blocks gives the digest
    // of the whole file.
    uint64_t h = 0xCBF29CE484222325ull;
    uint8_t buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) h = replay_digest({buffer, n}, h);
    // fread returns 0 both at the end and on an error; without this test a partly read file would
    // yield a plausible digest.
    if (std::ferror(f.get())) return 0;
    return h ? h : 1;  // 0 means "unknown"
}

bool replay_encode(const Replay& replay, std::vector<uint8_t>& out) {
    // The same limits as in replay_decode, so a replay that could not be read back is refused
    // before it is packed.
    if (replay.start_state.empty() || replay.start_state.size() > REPLAY_MAX_STATE_BYTES) return false;
    if (replay.pads.size() % 2 || replay.frames() > REPLAY_MAX_FRAMES) return false;
    std::vector<uint8_t> pad_bytes(replay.pads.size() * 4);
    // Bits outside the mask are dropped here because replay_decode rejects a whole file over one
    // of them.
    for (size_t i = 0; i < replay.pads.size(); ++i) put32(&pad_bytes[i * 4], replay.pads[i] & REPLAY_PAD_BITS);

    out.assign(REPLAY_HEADER_BYTES, 0);
    const size_t state_packed = pack(replay.start_state, out);
    if (!state_packed) return false;
    // With no frames pad_bytes is empty, yet zstd still writes a small frame, so 0 means failure
    // here too.
    const size_t pads_packed = pack(pad_bytes, out);
    if (!pads_packed) return false;
    // Taken only now: both pack calls may reallocate out. The header was reserved as zeros and is
    // filled in once the packed sizes are known.
    uint8_t* h = out.data();
    std::memcpy(h, REPLAY_MAGIC, 4);
    put32(h + 4, REPLAY_VERSION);
    put64(h + 8, replay.kvcd_digest);
    put32(h + 16, replay.frames());
    put32(h + 20, uint32_t(replay.start_state.size()));
    put32(h + 24, uint32_t(state_packed));
    put32(h + 28, uint32_t(pads_packed));
    put64(h + 32, replay_digest(std::span(out).subspan(REPLAY_HEADER_BYTES)));
    return true;
}

ReplayError replay_decode(std::span<const uint8_t> file, uint64_t expected_kvcd, Replay& out) {
    if (file.size() > REPLAY_MAX_FILE_BYTES) return ReplayError::too_big;
    if (file.size() < REPLAY_HEADER_BYTES || std::memcmp(file.data(), REPLAY_MAGIC, 4) != 0)
        return ReplayError::not_replay;
    const uint8_t* h = file.data();
    if (get32(h + 4) != REPLAY_VERSION) return ReplayError::version;
    const uint64_t kvcd = get64(h + 8);
    const uint32_t frames = get32(h + 16);
    const uint32_t state_bytes = get32(h + 20);
    // Widened to 64 bits so that the sum below cannot wrap: 0x80000000 twice would be 0 in 32
    // bits.
    const uint64_t state_packed = get32(h + 24);
    const uint64_t pads_packed = get32(h + 28);
    const std::span<const uint8_t> body = file.subspan(REPLAY_HEADER_BYTES);
    // The sum must match the body exactly, which also keeps first() and subspan() below within its
    // bounds.
    if (frames > REPLAY_MAX_FRAMES || state_bytes == 0 || state_bytes > REPLAY_MAX_STATE_BYTES ||
        state_packed == 0 || pads_packed == 0 || state_packed + pads_packed != body.size())
        return ReplayError::damaged;
    if (replay_digest(body) != get64(h + 32)) return ReplayError::damaged;
    // The game is checked after the file's own soundness, so that a damaged
    // file is called damaged.
    if (expected_kvcd && kvcd != expected_kvcd) return ReplayError::other_game;

    // Everything is built in a local and moved to out at the very end, so each error return leaves
    // the caller's replay untouched.
    Replay r;
    r.kvcd_digest = kvcd;
    std::vector<uint8_t> pad_bytes;
    // Two words of 4 bytes make 8 bytes a frame; unpack insists on exactly that many, so the loop
    // below cannot read past pad_bytes.
    if (!unpack(body.first(size_t(state_packed)), r.start_state, state_bytes) ||
        !unpack(body.subspan(size_t(state_packed)), pad_bytes, size_t(frames) * 8))
        return ReplayError::damaged;
    r.pads.resize(size_t(frames) * 2);
    for (size_t i = 0; i < r.pads.size(); ++i) {
        const uint32_t word = get32(&pad_bytes[i * 4]);
        // 0x00100001 passes, while 0x10 lies outside the mask and condemns the file.
        if (word & ~REPLAY_PAD_BITS) return ReplayError::damaged;
        r.pads[i] = word;
    }
    out = std::move(r);
    return ReplayError::none;
}

ReplayError replay_write_file(const char* path, const Replay& replay) {
    std::vector<uint8_t> bytes;
    if (!path || !*path || !replay_encode(replay, bytes)) return ReplayError::write;
    // In the same folder as path, so the rename stays within one file system.
    const std::string temp = std::string(path) + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return ReplayError::write;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // &= does not short-circuit, so the file is closed even after a failed write. Buffered data
    // may fail only at the flush or the close, so both results count before the rename.
    ok &= std::fflush(f) == 0;
    ok &= std::fclose(f) == 0;
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, path, ec);
    if (!ok || ec) {
        std::filesystem::remove(temp, ec);
        return ReplayError::write;
    }
    return ReplayError::none;
}

ReplayError replay_read_file(const char* path, uint64_t expected_kvcd, Replay& out) {
    if (!path || !*path) return ReplayError::open;
    std::error_code ec;
    // Turns away folders and missing paths before fopen; the error_code form reports failure as
    // false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return ReplayError::open;
    HostFile f(std::fopen(path, "rb"));
    if (!f) return ReplayError::open;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return ReplayError::open;
    const long size = std::ftell(f.get());
    if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return ReplayError::open;
    // Checked before the buffer is allocated, so the file's length cannot demand more memory than
    // the limit. An empty file passes here and comes back from replay_decode as not_replay.
    if (size_t(size) > REPLAY_MAX_FILE_BYTES) return ReplayError::too_big;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return ReplayError::open;
    return replay_decode(bytes, expected_kvcd, out);
}
