// nonvolatile.library: each saved item is one host file in the save folder,
// named after the application and the item, holding the item's bytes as the
// game stored them.  Only letters and digits of the names reach the file
// name, so no name can lead out of the save folder.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bus/bus.h"
#include "bus/clock.h"
#include "bus/cpu_binding.h"
#include "hle/held_writes.h"
#include "hle/hle_internal.h"
#include "platform/files/host_file.h"

namespace {

constexpr size_t NV_NAME_MAX = 63;
constexpr size_t NV_PATH_MAX = 1200;
constexpr uint32_t NV_HEADER = 8;         // size long and padding before the data
constexpr uint32_t NV_STORAGE_TENS = 1024;
constexpr uint32_t NV_INFO_SIZE = 8;         // maximum and free storage

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using HostFile = std::unique_ptr<FILE, FileCloser>;

// The bound machine's held writes and undo records.
using HeldWrite = HeldHostWrite;
HeldHostWrites host;
std::vector<HeldWrite>& held = host.writes;
// Past this many the oldest held write goes to its file: a machine held for
// ever must not grow without bound.
constexpr size_t HELD_WRITES_MAX = 4096;
// Past these the oldest undo record is forgotten (its write stays): about a
// minute of a game that stores every frame, and room for large items.
constexpr size_t UNDO_RECORDS_MAX = 4096;
constexpr size_t UNDO_BYTES_MAX = size_t(64) << 20;
// An earlier file larger than the memory a game could store from is not
// the game's: it is not kept for an undo.
constexpr uint64_t UNDO_FILE_MAX = CHIP_SIZE;

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A name argument with every character but ASCII letters and digits made "_".
void read_nv_name(uint32_t address, char* out) {
    read_text(address, out, NV_NAME_MAX);
    for (char* p = out; *p; ++p)
        if (!is_alnum(*p)) *p = '_';
}

// The item's file; false when the path does not fit (it is never cut, since
// a cut name would be another item's).
bool nv_path(const char* app, const char* item, const char* suffix, char* path) {
    const int n = std::snprintf(path, NV_PATH_MAX, "%s/%s_%s.nv%s", hle_savedir, app, item, suffix);
    return n > 0 && size_t(n) < NV_PATH_MAX;
}

// The side file's name (it carries this run's process id, so a stale one
// an earlier run left behind is told apart and removed at start-up).
bool copy_name(const std::string& name, char* out) {
    if (name.size() >= NV_PATH_MAX) return false;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return true;
}

// Puts `from` in the place of `to`.  Where rename does not replace an
// existing file, the old one goes first.
bool replace_file(const char* from, const char* to) {
    if (std::rename(from, to) == 0) return true;
#ifdef _WIN32
    std::remove(to);
    return std::rename(from, to) == 0;
#else
    return false;
#endif
}

void ret_d0(uint32_t v) {
    cpu::regs().d[0] = v;
    hle_return();
}

// The newest held write of an item, or none.
const HeldWrite* held_write(const char* path) {
    for (auto w = held.rbegin(); w != held.rend(); ++w)
        if (w->path == path) return &*w;
    return nullptr;
}

uint32_t copy_held(const HeldWrite& w) {
    const uint32_t block = mem_alloc(uint64_t(w.bytes.size()) + NV_HEADER, MEMF_CLEAR);
    if (block == 0) return 0;
    mem_w32(block, uint32_t(w.bytes.size() + NV_HEADER));
    if (!w.bytes.empty())
        std::memcpy(bus::chip() + block + NV_HEADER, w.bytes.data(), w.bytes.size());
    bus_mark_written(block + NV_HEADER, uint32_t(w.bytes.size()));
    return block + NV_HEADER;
}

// The item's bytes in a fresh block after an 8-byte header; 0 on any failure.
// A held write of the item is what the game last stored, so it is read first.
uint32_t copy_nv(const char* path) {
    if (const HeldWrite* w = held_write(path)) return copy_held(*w);
    HostFile f(host_open_regular(path));
    struct stat st;
    if (!f || fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // A file larger than the arena cannot be copied; mem_alloc refuses it.
    const uint64_t n = uint64_t(st.st_size);
    const uint32_t block = mem_alloc(n + NV_HEADER, MEMF_CLEAR);
    if (block == 0) return 0;
    mem_w32(block, uint32_t(n + NV_HEADER));
    const size_t got = std::fread(bus::chip() + block + NV_HEADER, 1, size_t(n), f.get());
    bus_mark_written(block + NV_HEADER, uint32_t(got));
    return got == n ? block + NV_HEADER : 0;
}

void nv_GetCopyNV() {
    char app[NV_NAME_MAX + 1], item[NV_NAME_MAX + 1], path[NV_PATH_MAX];
    read_nv_name(cpu::regs().a[0], app);
    read_nv_name(cpu::regs().a[1], item);
    const uint32_t r = nv_path(app, item, "", path) ? copy_nv(path) : 0;
    if (verbose >= 1) hle_trace("GetCopyNV('%s','%s') = %06x\n", app, item, r);
    ret_d0(r);
}

bool used_block(uint32_t address, uint64_t rounded) {
    for (int k = 0; k < hle::state->nused; ++k)
        if (hle::state->used[k].address == address && hle::state->used[k].size == rounded)
            return true;
    return false;
}

bool used_block_at(uint32_t address) {
    for (int k = 0; k < hle::state->nused; ++k)
        if (hle::state->used[k].address == address) return true;
    return false;
}

// Frees only a whole block of the allocator, so a stray pointer frees
// nothing.  GetCopyNV's data has its block's size 8 bytes in front; GetNVInfo's
// 8-byte block has no such header and is recognised as a block starting at
// the pointer.  When both readings fit (an empty copy right before another
// block) nothing is freed rather than a block the game may still use.
void nv_FreeNVData() {
    const uint32_t data = cpu::regs().a[0];
    if (data >= NV_HEADER) {
        const uint32_t block = data - NV_HEADER, size = mem_r32(block);
        const uint64_t rounded = (uint64_t(size) + 7) & ~uint64_t(7);
        const bool copy = used_block(block, rounded);
        const bool info = used_block(data, NV_INFO_SIZE);
        if (copy && !(rounded == NV_HEADER && used_block_at(data))) mem_free(block, size);
        else if (info && !copy) mem_free(data, NV_INFO_SIZE);
    }
    hle_return();
}

// The new contents go to a side file that then replaces the item, so a
// failed write leaves the player's previous save as it was.
bool write_item(const char* path, const uint8_t* bytes, size_t n) {
    char side[NV_PATH_MAX];
    if (!copy_name(host_temp_name(path), side)) return false;
    bool ok = false;
    if (HostFile f{std::fopen(side, "wb")}) {
        ok = std::fwrite(bytes, 1, n, f.get()) == n;
        ok = std::fclose(f.release()) == 0 && ok;
    }
    if (!ok || !replace_file(side, path)) {
        std::remove(side);
        std::fprintf(stderr, "[hle] StoreNV: impossibile scrivere %s\n", path);
        return false;
    }
    return true;
}

// What the item's file holds now, for an undo record.
void read_before(const char* path, HostWriteUndo& u) {
    struct stat st;
    if (stat(path, &st) != 0) {
        u.before =
            errno == ENOENT ? HostWriteUndo::Before::no_file : HostWriteUndo::Before::unknown;
        return;
    }
    u.before = HostWriteUndo::Before::unknown;
    if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) > UNDO_FILE_MAX) return;
    HostFile f(host_open_regular(path));
    if (!f) return;
    u.bytes.resize(size_t(st.st_size));
    if (std::fread(u.bytes.data(), 1, u.bytes.size(), f.get()) != u.bytes.size() ||
        std::fgetc(f.get()) != EOF) {
        u.bytes.clear();
        return;
    }
    u.before = HostWriteUndo::Before::bytes;
}

void forget_oldest_undo(size_t count) {
    for (size_t k = 0; k < count; ++k) host.undo_bytes -= host.undo[k].bytes.size();
    host.undo.erase(host.undo.begin(), host.undo.begin() + std::ptrdiff_t(count));
}

// A write of a kept frame goes to its file at once; while journaling, what
// the file held before is remembered with the frame.
void write_kept(uint64_t frame, const char* path, const uint8_t* bytes, size_t n) {
    if (!host.journaling) {
        write_item(path, bytes, n);
        return;
    }
    HostWriteUndo u{frame, path, HostWriteUndo::Before::unknown, {}};
    read_before(path, u);
    if (!write_item(path, bytes, n)) return;  // the file is as it was
    host.undo_bytes += u.bytes.size();
    host.undo.push_back(std::move(u));
    size_t over = 0, bytes_left = host.undo_bytes;
    while (over + 1 < host.undo.size() &&
           (host.undo.size() - over > UNDO_RECORDS_MAX || bytes_left > UNDO_BYTES_MAX))
        bytes_left -= host.undo[over++].bytes.size();
    forget_oldest_undo(over);
}

// Puts back, newest first, what the files held before the writes made in
// the frame or later.
void undo_from(uint64_t frame) {
    while (!host.undo.empty() && host.undo.back().frame >= frame) {
        HostWriteUndo& u = host.undo.back();
        switch (u.before) {
        case HostWriteUndo::Before::bytes:
            write_item(u.path.c_str(), u.bytes.data(), u.bytes.size());
            break;
        case HostWriteUndo::Before::no_file:
            if (std::remove(u.path.c_str()) != 0 && errno != ENOENT)
                std::fprintf(stderr, "[hle] StoreNV: impossibile togliere %s\n", u.path.c_str());
            break;
        case HostWriteUndo::Before::unknown:
            std::fprintf(
                stderr, "[hle] StoreNV: %s resta com'è (il contenuto di prima non era leggibile)\n",
                u.path.c_str());
            break;
        }
        host.undo_bytes -= u.bytes.size();
        host.undo.pop_back();
    }
}

void write_held(size_t count) {
    for (size_t k = 0; k < count; ++k)
        write_kept(held[k].frame, held[k].path.c_str(), held[k].bytes.data(), held[k].bytes.size());
    held.erase(held.begin(), held.begin() + std::ptrdiff_t(count));
}

void nv_StoreNV() {
    char app[NV_NAME_MAX + 1], item[NV_NAME_MAX + 1], path[NV_PATH_MAX];
    read_nv_name(cpu::regs().a[0], app);
    read_nv_name(cpu::regs().a[1], item);
    const uint32_t data = cpu::regs().a[2];
    const uint64_t n = uint64_t(cpu::regs().d[0]) * 10;
    if (verbose >= 1) hle_trace("StoreNV('%s','%s',%llu)\n", app, item, (unsigned long long)n);
    if (uint64_t(data) + n > CHIP_SIZE) {
        std::fprintf(stderr, "[hle] StoreNV('%s','%s'): dati fuori dalla memoria (%06x+%llu), salvataggio ignorato\n",
                     app, item, data, (unsigned long long)n);
    } else if (nv_path(app, item, "", path)) {
        if (!host.holding) {
            write_kept(bus::clock->frame_no, path, bus::chip() + data, size_t(n));
        } else {
            if (held.size() >= HELD_WRITES_MAX) write_held(1);
            held.push_back({bus::clock->frame_no, path,
                            std::vector<uint8_t>(bus::chip() + data, bus::chip() + data + n)});
        }
    }
    ret_d0(0);
}

void nv_GetNVInfo() {
    const uint32_t block = mem_alloc(NV_INFO_SIZE, MEMF_CLEAR);
    if (block) {
        mem_w32(block, NV_STORAGE_TENS);
        mem_w32(block + 4, NV_STORAGE_TENS);
    }
    ret_d0(block);
}

void nv_default(uint32_t) { ret_d0(0); }

constexpr HleFunc nonvolatile_funcs[] = {
    {30, nv_GetCopyNV},
    {36, nv_FreeNVData},
    {42, nv_StoreNV},
    {54, nv_GetNVInfo},
};

}  // namespace

const HleFuncTable nonvolatile_table = {nonvolatile_funcs, nv_default};

void hle_hold_host_writes(bool hold) {
    host.holding = hold;
    if (!hold) write_held(held.size());
}

void hle_journal_host_writes(bool on) {
    host.journaling = on;
    if (!on) forget_oldest_undo(host.undo.size());
}

void hle_keep_host_writes(uint64_t before_frame) {
    size_t kept = 0;
    while (kept < held.size() && held[kept].frame < before_frame) ++kept;
    write_held(kept);
    size_t settled = 0;
    while (settled < host.undo.size() && host.undo[settled].frame < before_frame) ++settled;
    forget_oldest_undo(settled);
}

void hle_drop_host_writes() { held.clear(); }

void hle_undo_host_writes_from(uint64_t frame) {
    size_t k = held.size();
    while (k > 0 && held[k - 1].frame >= frame) --k;
    held.resize(k);
    undo_from(frame);
}

size_t hle_held_host_writes() { return held.size(); }
size_t hle_host_write_undos() { return host.undo.size(); }

void hle_park_host_writes(HeldHostWrites& out) {
    out = std::move(host);
    host = HeldHostWrites{};
}

void hle_unpark_host_writes(HeldHostWrites& in) {
    host = std::move(in);
    in = HeldHostWrites{};
}
