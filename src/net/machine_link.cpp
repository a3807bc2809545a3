/*
 * Lets the rollback engine and the session set-up drive one emulated machine through plain
 * functions that get the MachineLink as a void pointer. The rollback side keeps snapshots in
 * slots, runs single frames and takes digests; the set-up side packs the host's machine and NV
 * items into a StartState and loads it on the guest. machine_link_open must come before
 * make_start, which writes its state file into the scratch folder. savedir is only read here, so
 * the caller has to set it.
 */
#include "net/machine_link.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bus/bus.h"
#include "chipset/pad.h"
#include "hle/hle.h"
#include "machine/state_file.h"
#include "net/game_id.h"

namespace net {

namespace {

namespace fs = std::filesystem;

// The size is tested before each insert, so out never grows past cap; a file of exactly cap bytes
// is accepted. After a false, out may hold the part read so far.
bool read_file(const fs::path& p, std::vector<uint8_t>& out, size_t cap) {
    FILE* f = std::fopen(p.string().c_str(), "rb");
    if (!f) return false;
    out.clear();
    std::array<uint8_t, 1 << 16> buf;
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(buf.data(), 1, buf.size(), f);
        if (got == 0) break;
        if (out.size() + got > cap) {
            ok = false;
            break;
        }
        out.insert(out.end(), buf.begin(), buf.begin() + std::ptrdiff_t(got));
    }
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The bytes go to a ".tmp" neighbour that is renamed over p only once complete, so a short write
// leaves the old content of p in place.
bool write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    const fs::path temp = p.string() + ".tmp";
    FILE* f = std::fopen(temp.string().c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only at fclose, so its result counts as part of the write.
    ok &= std::fclose(f) == 0;
    std::error_code ec;
    if (ok) fs::rename(temp, p, ec);
    if (!ok || ec) fs::remove(temp, ec);
    return ok && !ec;
}

constexpr uint32_t ALTERED_BYTE = 0x1000;

// ctx must be the address that machine_rollback_game or machine_session_hooks put in its table;
// the cast cannot check this.
MachineLink& link_of(void* ctx) { return *static_cast<MachineLink*>(ctx); }

// Slot numbers wrap: two that are SNAPSHOT_SLOTS apart share one snapshot, and the later save
// replaces the earlier. load and slot_digest must use the same modulo.
void save(void* ctx, uint32_t slot) {
    MachineLink& link = link_of(ctx);
    machine_snapshot(link.machine, link.slots[slot % SNAPSHOT_SLOTS]);
}

void load(void* ctx, uint32_t slot) {
    MachineLink& link = link_of(ctx);
    machine_restore(link.machine, link.slots[slot % SNAPSHOT_SLOTS]);
}

// Both pad words have to be in place before the frame runs. frames_run also counts frames that are
// run again, since load does not turn it back.
void advance(void* ctx, uint32_t port0, uint32_t port1, bool present) {
    MachineLink& link = link_of(ctx);
    pad_set(link.machine, 0, port0);
    pad_set(link.machine, 1, port1);
    run_frames(link.machine, 1);
    ++link.frames_run;
    if (machine_frame(link.machine) == link.alter_frame) {
        // The same change however often the frame is run again.
        bus::chip()[ALTERED_BYTE] = uint8_t(~bus::chip()[ALTERED_BYTE]);
        bus_mark_written(ALTERED_BYTE, 1);
    }
    if (present && link.on_present) link.on_present(link.present_ctx);
}

uint64_t digest(void* ctx) { return machine_digest(link_of(ctx).machine); }

// machine_digest works on a live machine, so the present is parked in spare, the slot is restored
// and digested, and the present is put back. Using spare rather than a slot keeps every saved
// snapshot intact.
uint64_t slot_digest(void* ctx, uint32_t slot) {
    MachineLink& link = link_of(ctx);
    machine_snapshot(link.machine, link.spare);
    machine_restore(link.machine, link.slots[slot % SNAPSHOT_SLOTS]);
    const uint64_t d = machine_digest(link.machine);
    machine_restore(link.machine, link.spare);
    return d;
}

// The state travels through a file in the scratch folder and is read back as bytes, at most
// MAX_UNPACKED_START of them.
bool make_start(void* ctx, StartState& out, std::string& error) {
    auto& link = *static_cast<MachineLink*>(ctx);
    const std::string path = link.scratch + "/start.kvs";
    if (!machine_state_file(path.c_str(), 1) || !read_file(path, out.state_file, MAX_UNPACKED_START)) {
        error = "cannot save the machine's state";
        return false;
    }
    // The host starts from the very bytes the guest gets, so that nothing a
    // state file leaves out can set the two machines apart.
    if (!machine_state_load_bytes(out.state_file)) {
        error = "the machine's own state does not load";
        return false;
    }
    link.start_state = out.state_file;
    // The game's NV items, so the guest starts with the host's.
    out.nv.clear();
    std::error_code ec;
    // NV items do not decide success: one that is unreadable or too large is left out, and a save
    // folder that cannot be opened just gives an empty list.
    for (fs::directory_iterator it(link.savedir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test comes first because compare throws when its start lies past the end of
        // the name. "a.nv" is the shortest name taken; ".nv" alone is not.
        if (!it->is_regular_file(ec) || name.size() < 4 || name.compare(name.size() - 3, 3, ".nv") != 0) continue;
        if (!safe_file_name(name) || out.nv.size() >= MAX_NV_ITEMS) continue;
        NvItem item;
        item.name = name;
        if (read_file(it->path(), item.bytes, MAX_NV_ITEM_BYTES)) out.nv.push_back(std::move(item));
    }
    return true;
}

bool load_start(void* ctx, const StartState& in, std::string& error) {
    auto& link = *static_cast<MachineLink*>(ctx);
    // The state first: when it is refused nothing has changed.
    if (!machine_state_load_bytes(in.state_file)) {
        error = "the host's machine state is not a valid state file";
        return false;
    }
    link.start_state = in.state_file;
    // The session's save folder is a private one: the guest's own NV items
    // are never touched.
    for (const NvItem& item : in.nv) {
        // The name comes from the host, so it is checked before it becomes part of a path. A
        // failure here leaves the host's state loaded and the earlier items written.
        if (!safe_file_name(item.name) || !write_file(fs::path(link.savedir) / item.name, item.bytes)) {
            error = "cannot write the session's NV item " + item.name;
            return false;
        }
    }
    return true;
}

}  // namespace

// Session folders a runner could not remove (it was killed) are removed by a
// later session once they are old enough that no session can still use them.
static void remove_stale_session_folders(const fs::path& base) {
    constexpr auto STALE_AFTER = std::chrono::hours(48);
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The prefix must stay the same as in machine_link_open; other entries of the shared
        // temporary folder are left alone.
        if (name.rfind("kv_net_", 0) != 0 || !it->is_directory(ec)) continue;
        const auto written = fs::last_write_time(it->path(), ec);
        // A folder last written 47 hours ago stays, one of 49 hours goes. If its time cannot be
        // read, it stays.
        if (!ec && now - written > STALE_AFTER) fs::remove_all(it->path(), ec);
        ec.clear();
    }
}

bool machine_link_open(MachineLink& link, std::string& error) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    remove_stale_session_folders(base);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path p = base / ("kv_net_" + std::to_string(clock_ms()) + "_" + std::to_string(attempt));
        // create_directory returns false without an error when the folder already exists, so a
        // taken name leads to the next attempt and never to a shared folder.
        if (fs::create_directory(p, ec) && !ec) {
            link.scratch = p.string();
            return true;
        }
    }
    error = "cannot make a temporary folder for the session";
    return false;
}

// An empty scratch is skipped, so closing twice or without a successful open does nothing.
void machine_link_close(MachineLink& link) {
    std::error_code ec;
    if (!link.scratch.empty()) fs::remove_all(link.scratch, ec);
    link.scratch.clear();
}

// The table holds a pointer to link, so link must outlive it and must not move. The functions are
// matched to the fields by position.
RollbackGame machine_rollback_game(MachineLink& link) {
    return RollbackGame{&link, save, load, advance, digest, slot_digest};
}

SessionHooks machine_session_hooks(MachineLink& link) { return SessionHooks{&link, make_start, load_start}; }

}  // namespace net
