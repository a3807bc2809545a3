// The OS emulation's section of the state file: its memory, the exec tables,
// blocked calls, queued messages, pending I/O and the game's open files.
#include <sys/stat.h>

#include <filesystem>
#include <type_traits>
#include <vector>

#include "bus/bus.h"
#include "bus/state_io.h"
#include "hle/hle_internal.h"
#include "platform/files/host_file.h"

namespace {

constexpr int32_t NOT_A_COUNT = -1;

// Fields in file order, each with the capacity of the table it counts
// (NOT_A_COUNT for plain data).
// clang-format off
#define HLE_STATE_FIELDS(X) \
    X(bus::memory->hle_ram, hle, NOT_A_COUNT) \
    X(hle::state->freel, freel, NOT_A_COUNT) \
    X(hle::state->nfree, nfree, FREEL_CAP) \
    X(hle::state->used, used, NOT_A_COUNT) \
    X(hle::state->nused, nused, USED_CAP) \
    X(hle::state->servers, servers, NOT_A_COUNT) \
    X(hle::state->nservers, nservers, SERVERS_CAP) \
    X(hle::state->intvec, intvec, NOT_A_COUNT) \
    X(hle::state->vblank_ll, vblank_ll, NOT_A_COUNT) \
    X(hle::state->vblank_ll_data, vblank_ll_data, NOT_A_COUNT) \
    X(hle::state->nvbll, nvbll, VBLANK_LL_CAP) \
    X(hle::state->ictx, ictx, NOT_A_COUNT) \
    X(hle::state->nictx, nictx, ICTX_CAP) \
    X(hle::state->disable_cnt, disable_cnt, NOT_A_COUNT) \
    X(hle::state->block_until, block_until, NOT_A_COUNT) \
    X(hle::state->blocking_on, blocking_on, NOT_A_COUNT) \
    X(hle::state->blocking, hle_blocking, NOT_A_COUNT) \
    X(hle::state->mq, mq, NOT_A_COUNT) \
    X(hle::state->nmq, nmq, MQ_CAP) \
    X(hle::state->pio, pio, NOT_A_COUNT) \
    X(hle::state->npio, npio, PIO_CAP) \
    X(hle::state->cd_track_playing, cd_track_playing, NOT_A_COUNT) \
    X(hle::state->cd_track_start, cd_track_start, NOT_A_COUNT) \
    X(hle::state->cd_wait_poll_frame, cd_wait_poll_frame, NOT_A_COUNT) \
    X(hle::state->cd_wait_port, cd_wait_port, NOT_A_COUNT)
// clang-format on

// A copy of every saved table, filled from a section and checked entry by
// entry before any of it replaces the running machine's.
struct HleImage {
#define KV_DECLARE(live, name, cap) std::remove_cvref_t<decltype(live)> name;
    HLE_STATE_FIELDS(KV_DECLARE)
#undef KV_DECLARE
};

constexpr size_t fixed_bytes() {
    size_t n = 0;
#define KV_SIZE(live, name, cap) n += sizeof(HleImage::name);
    HLE_STATE_FIELDS(KV_SIZE)
#undef KV_SIZE
    return n;
}
static_assert(fixed_bytes() == 539012);

bool count_ok(int32_t n, int32_t cap) { return cap == NOT_A_COUNT || (n >= 0 && n <= cap); }

template <int32_t cap, class T>
bool counts_ok(const T& value) {
    if constexpr (cap == NOT_A_COUNT) {
        return true;
    } else if constexpr (std::is_array_v<T>) {
        for (int32_t n : value)
            if (!count_ok(n, cap)) return false;
        return true;
    } else {
        return count_ok(value, cap);
    }
}

constexpr uint64_t ARENA_END = uint64_t(ARENA_START) + ARENA_SIZE;

// A block of the allocator: inside its arena, of whole allocation units.
// The address may be odd (a game may free any address of the arena) and an
// allocation record may be empty (AllocMem of 0 bytes); a free block never is.
bool block_ok(const MemBlock& b) {
    return b.address >= ARENA_START && b.size % 8 == 0 && uint64_t(b.address) + b.size <= ARENA_END;
}

bool in_chip(uint32_t address) { return address < CHIP_SIZE; }
bool null_or_in_chip(uint32_t address) { return address == 0 || in_chip(address); }

// Every table entry the emulation later follows into memory, or uses as an
// index or a loop bound.
bool entries_ok(const HleImage& im) {
    for (int k = 0; k < im.nfree; ++k) {
        if (!block_ok(im.freel[k]) || im.freel[k].size == 0) return false;
        // Sorted by address and apart: the allocator splits and merges in place.
        if (k > 0 && uint64_t(im.freel[k - 1].address) + im.freel[k - 1].size > im.freel[k].address) return false;
    }
    for (int k = 0; k < im.nused; ++k)
        if (!block_ok(im.used[k])) return false;
    for (int s = 0; s < INT_SOURCES; ++s) {
        if (!null_or_in_chip(im.intvec[s])) return false;
        for (int k = 0; k < im.nservers[s]; ++k)
            if (!in_chip(im.servers[s][k])) return false;
    }
    for (int k = 0; k < im.nvbll; ++k)
        if (!in_chip(im.vblank_ll[k])) return false;
    for (int k = 0; k < im.nictx; ++k) {
        const IntContext& c = im.ictx[k];
        if (c.level < 1 || c.level > 7 || c.state < 0 || c.state > 2) return false;
        if (c.source < 0 || c.source >= INT_SOURCES) return false;
        if (c.index < 0 || c.index > SERVERS_CAP + VBLANK_LL_CAP) return false;
    }
    for (int k = 0; k < im.nmq; ++k)
        if (im.mq[k].port == 0 || !in_chip(im.mq[k].port) || !null_or_in_chip(im.mq[k].message)) return false;
    for (int k = 0; k < im.npio; ++k)
        if (im.pio[k].request == 0 || !in_chip(im.pio[k].request)) return false;
    if (!null_or_in_chip(im.cd_track_playing) || !null_or_in_chip(im.cd_wait_port)) return false;
    // Enable counts the nesting down to 0 and never below.
    if (im.disable_cnt < 0) return false;
    return (im.blocking_on == 0 || im.blocking_on == 1) && (im.hle_blocking == 0 || im.hle_blocking == 1);
}

// Fills im from the section's fixed part; false when it is short or unsound.
bool parse_tables(StateCursor& in, HleImage& im) {
#define KV_TAKE(live, name, cap) \
    if (!in.take(im.name) || !counts_ok<cap>(im.name)) return in.ok = false;
    HLE_STATE_FIELDS(KV_TAKE)
#undef KV_TAKE
    if (!entries_ok(im)) return in.ok = false;
    return true;
}

struct FileRecord {
    int32_t open = 0;
    int64_t position = 0;
    char path[HLE_PATH_MAX] = {};
};

bool take_record(StateCursor& in, int slot, FileRecord& r) {
    if (!in.take(r.open) || !in.take_position(r.position)) return false;
    if (r.open == 0) return true;
    if (r.open != 1 || slot == 0 || r.position < 0) return in.ok = false;
    if (!in.take(r.path)) return false;
    // A path must end inside its field and name something.
    if (r.path[0] == 0 || !std::memchr(r.path, 0, sizeof r.path)) return in.ok = false;
    return true;
}

// Saved paths are only trusted inside the data folder; anything else is
// looked for there by its name.
bool inside_data_folder(const char* path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::canonical(hle_datadir, ec);
    if (ec) return false;
    const fs::path file = fs::canonical(path, ec);
    if (ec) return false;
    const std::string f = file.string(), d = folder.string();
    if (f.size() <= d.size() || f.compare(0, d.size(), d) != 0) return false;
    const char next = f[d.size()];
    return next == '/' || next == char(fs::path::preferred_separator);
}

FILE* open_regular(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
    return host_open_regular(path);
}

void reopen_slot(int slot, const FileRecord& r) {
    if (files[slot]) std::fclose(files[slot]);
    files[slot] = nullptr;
    filepath[slot][0] = 0;
    if (!r.open) return;
    char path[HLE_PATH_MAX];
    std::memcpy(path, r.path, sizeof path);
    FILE* f = inside_data_folder(path) ? open_regular(path) : nullptr;
    if (!f) {
        // The data folder may have moved: the file's name under the current one.
        const char* name = path;
        for (const char* p = path; *p; ++p)
            if (*p == '/' || *p == '\\') name = p + 1;
        char found[HLE_PATH_MAX];
        if (*name && find_file(name, found)) {
            f = open_regular(found);
            if (f) std::memcpy(path, found, sizeof path);
        }
    }
    if (!f) return;
    if (std::fseek(f, long(r.position), SEEK_SET) != 0) {
        std::fclose(f);
        return;
    }
    files[slot] = f;
    std::memcpy(filepath[slot], path, sizeof path);
}

bool write_section(FILE* f) {
    bool ok = true;
#define KV_PUT(live, name, cap) ok &= state_put(f, live);
    HLE_STATE_FIELDS(KV_PUT)
#undef KV_PUT
    for (int n = 0; n < DOS_SLOTS; ++n) {
        const int32_t open = files[n] ? 1 : 0;
        const int64_t position = open ? int64_t(std::ftell(files[n])) : 0;
        ok &= state_put(f, open);
        ok &= state_put(f, position < 0 ? int64_t(0) : position);
        if (open) ok &= state_put(f, filepath[n]);
    }
    return ok;
}

}  // namespace

namespace {
HleImage image;
FileRecord records[DOS_SLOTS];
}  // namespace

size_t hle_state_check(std::span<const uint8_t> bytes) {
    StateCursor in{bytes};
    if (!parse_tables(in, image)) return 0;
    for (int n = 0; n < DOS_SLOTS && in.ok; ++n) take_record(in, n, records[n]);
    return in.ok ? in.pos : 0;
}

void hle_state_apply(std::span<const uint8_t> section) {
    if (hle_state_check(section) == 0) return;
#define KV_APPLY(live, name, cap) std::memcpy(&live, &image.name, sizeof image.name);
    HLE_STATE_FIELDS(KV_APPLY)
#undef KV_APPLY
    for (int n = 0; n < DOS_SLOTS; ++n) reopen_slot(n, records[n]);
}

int hle_state(FILE* file, int save) {
    if (save) return write_section(file) ? 1 : 0;
    // The section's length depends on its records: take the rest of the
    // stream, then leave the stream just after the section.
    const long start = std::ftell(file);
    if (start < 0) return 0;
    std::vector<uint8_t> rest;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) rest.insert(rest.end(), block, block + got);
    const size_t length = hle_state_check(rest);
    if (length == 0) return 0;
    std::fseek(file, start + long(length), SEEK_SET);
    hle_state_apply(std::span<const uint8_t>(rest).first(length));
    return 1;
}

namespace {

// The state file's tables but for the memory, which the bus keeps by pages,
// then the running emulation's counters beyond them.
// clang-format off
#define HLE_SNAPSHOT_FIELDS(X) \
    X(hle::state->freel) \
    X(hle::state->nfree) \
    X(hle::state->used) \
    X(hle::state->nused) \
    X(hle::state->servers) \
    X(hle::state->nservers) \
    X(hle::state->intvec) \
    X(hle::state->vblank_ll) \
    X(hle::state->vblank_ll_data) \
    X(hle::state->nvbll) \
    X(hle::state->ictx) \
    X(hle::state->nictx) \
    X(hle::state->disable_cnt) \
    X(hle::state->block_until) \
    X(hle::state->blocking_on) \
    X(hle::state->blocking) \
    X(hle::state->mq) \
    X(hle::state->nmq) \
    X(hle::state->pio) \
    X(hle::state->npio) \
    X(hle::state->cd_track_playing) \
    X(hle::state->cd_track_start) \
    X(hle::state->cd_wait_poll_frame) \
    X(hle::state->cd_wait_port) \
    X(hle::state->hle_loading) \
    X(hle::state->hle_loading_from) \
    X(hle::state->exited) \
    X(hle::state->exit_status) \
    X(hle::state->track_bytes) \
    X(hle::state->joy_script_next)
// clang-format on

}  // namespace

void hle_snapshot_save(std::vector<uint8_t>& out) {
#define KV_PUT_RAW(live) snapshot_put(out, live);
    HLE_SNAPSHOT_FIELDS(KV_PUT_RAW)
#undef KV_PUT_RAW
    hle_open_files_save(out);
}

void hle_open_files_save(std::vector<uint8_t>& out) {
    // Only the open slots carry a path.
    for (int n = 0; n < DOS_SLOTS; ++n) {
        const int64_t position = files[n] ? int64_t(std::ftell(files[n])) : -1;
        snapshot_put(out, position);
        if (position >= 0) {
            const size_t len = std::strlen(filepath[n]);
            snapshot_put(out, uint32_t(len));
            out.insert(out.end(), filepath[n], filepath[n] + len);
        }
    }
}

const uint8_t* hle_snapshot_load(const uint8_t* in) {
#define KV_TAKE_RAW(live) in = snapshot_take(in, live);
    HLE_SNAPSHOT_FIELDS(KV_TAKE_RAW)
#undef KV_TAKE_RAW
    return hle_open_files_load(in);
}

const uint8_t* hle_open_files_load(const uint8_t* in) {
    for (int n = 0; n < DOS_SLOTS; ++n) {
        int64_t position;
        in = snapshot_take(in, position);
        if (position < 0) {
            if (files[n]) std::fclose(files[n]);
            files[n] = nullptr;
            filepath[n][0] = 0;
            continue;
        }
        uint32_t len;
        in = snapshot_take(in, len);
        char path[HLE_PATH_MAX];
        std::memcpy(path, in, len);
        path[len] = 0;
        in += len;
        if (!files[n] || std::strcmp(filepath[n], path) != 0) {
            if (files[n]) std::fclose(files[n]);
            files[n] = host_open_regular(path);
            std::memcpy(filepath[n], path, len + 1);
        }
        if (files[n] && std::ftell(files[n]) != position) std::fseek(files[n], long(position), SEEK_SET);
    }
    return in;
}
