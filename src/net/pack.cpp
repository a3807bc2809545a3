/*
 * Turns a start state into one flat, compressed byte block and back again. The sender runs
 * bundle_start and then deflate_bytes; the receiver runs inflate_bytes and then unbundle_start.
 * Both bundle functions must keep the same field order. The reading side holds sizes against fixed
 * limits first, because those numbers come from the peer.
 */
#include "net/pack.h"

#include <zlib.h>

#include "net/wire.h"

namespace net {

std::vector<uint8_t> deflate_bytes(std::span<const uint8_t> in, int level) {
    // compressBound is the worst case for this input size, so the buffer cannot be too small;
    // compress2 then sets n to the length used.
    uLongf n = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(n);
    if (compress2(out.data(), &n, in.data(), uLong(in.size()), level) != Z_OK) return {};
    out.resize(n);
    return out;
}

bool inflate_bytes(std::span<const uint8_t> in, size_t unpacked, std::vector<uint8_t>& out) {
    if (unpacked > MAX_UNPACKED_START) return false;
    out.assign(unpacked, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    // One spare byte shows a stream that runs longer than it was said to.
    uint8_t spare = 0;
    z.next_out = unpacked ? out.data() : &spare;
    z.avail_out = uInt(unpacked ? unpacked : 1);
    int rc = inflate(&z, Z_FINISH);
    // The output can be exactly full while zlib still has the end marker and checksum to read.
    // This second call lets it reach them; if it writes the spare byte instead, total_out exceeds
    // unpacked and the check below fails.
    if (rc == Z_BUF_ERROR && z.avail_out == 0 && unpacked) {
        z.next_out = &spare;
        z.avail_out = 1;
        rc = inflate(&z, Z_FINISH);
    }
    const bool ok = rc == Z_STREAM_END && z.total_out == unpacked && z.avail_in == 0;
    inflateEnd(&z);
    if (!ok) out.clear();
    return ok;
}

bool safe_file_name(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::vector<uint8_t> bundle_start(const StartState& s) {
    std::vector<uint8_t> out;
    // Made room for at once: one allocation, and GCC 12's whole-program pass
    // no longer sees a write into the empty vector's zero-sized region.
    size_t size = 4 + s.state_file.size() + 1;
    // A 100-byte state file and one item "a.nv" of 10 bytes need 105 + 19 = 124 bytes.
    for (const NvItem& item : s.nv) size += 1 + item.name.size() + 4 + item.bytes.size();
    out.reserve(size);
    WireWriter w{out};
    w.u32(uint32_t(s.state_file.size()));
    w.bytes(s.state_file);
    w.u8(uint32_t(s.nv.size()));
    for (const NvItem& item : s.nv) {
        w.text(item.name);
        w.u32(uint32_t(item.bytes.size()));
        w.bytes(item.bytes);
    }
    return out;
}

// On false, s may already hold the state file and some items, so the caller must discard it.
bool unbundle_start(std::span<const uint8_t> bytes, StartState& s) {
    WireReader r{bytes};
    const uint32_t n = r.u32();
    if (n > MAX_UNPACKED_START) return false;
    const auto file = r.bytes(n);
    s.state_file.assign(file.begin(), file.end());
    const size_t items = r.u8();
    if (!r.ok || items > MAX_NV_ITEMS) return false;
    s.nv.resize(items);
    for (NvItem& item : s.nv) {
        item.name = r.text(64);
        const uint32_t len = r.u32();
        if (!r.ok || !safe_file_name(item.name) || len > MAX_NV_ITEM_BYTES) return false;
        const auto b = r.bytes(len);
        item.bytes.assign(b.begin(), b.end());
    }
    return r.complete();
}

}  // namespace net
