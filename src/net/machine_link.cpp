#include "net/machine_link.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "chipset/pad.h"
#include "hle/hle.h"
#include "machine/bus.h"
#include "machine/scheduler.h"
#include "machine/state_file.h"
#include "net/game_id.h"

namespace net {

namespace {

namespace fs = std::filesystem;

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

bool write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    const fs::path temp = p.string() + ".tmp";
    FILE* f = std::fopen(temp.string().c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok &= std::fclose(f) == 0;
    std::error_code ec;
    if (ok) fs::rename(temp, p, ec);
    if (!ok || ec) fs::remove(temp, ec);
    return ok && !ec;
}

std::string slot_path(const MachineLink& link, uint32_t slot) {
    return link.scratch + "/slot" + std::to_string(slot) + ".kvs";
}

void save(void* ctx, uint32_t slot) {
    auto& link = *static_cast<MachineLink*>(ctx);
    machine_state_file(slot_path(link, slot).c_str(), 1);
}

void load(void* ctx, uint32_t slot) {
    auto& link = *static_cast<MachineLink*>(ctx);
    machine_state_file(slot_path(link, slot).c_str(), 0);
}

void advance(void* ctx, uint32_t port0, uint32_t port1, bool present) {
    auto& link = *static_cast<MachineLink*>(ctx);
    pad_set(0, port0);
    pad_set(1, port1);
    run_frames(1);
    ++link.frames_run;
    if (frame_no == link.alter_frame) chip[0x1000] ^= 0x5A;
    if (present && link.on_present) link.on_present(link.present_ctx);
}

uint64_t digest(void*) { return machine_state_digest(); }

uint64_t slot_digest(void* ctx, uint32_t slot) {
    auto& link = *static_cast<MachineLink*>(ctx);
    std::vector<uint8_t> bytes;
    if (!read_file(slot_path(link, slot), bytes, MAX_UNPACKED_START)) return 0;
    return bytes_digest(bytes.data(), bytes.size());
}

bool make_start(void* ctx, StartState& out, std::string& error) {
    auto& link = *static_cast<MachineLink*>(ctx);
    const std::string path = link.scratch + "/start.kvs";
    if (!machine_state_file(path.c_str(), 1) || !read_file(path, out.state_file, MAX_UNPACKED_START)) {
        error = "cannot save the machine's state";
        return false;
    }
    // The game's NV items, so the guest starts with the host's.
    out.nv.clear();
    std::error_code ec;
    for (fs::directory_iterator it(link.savedir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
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
    // The session's save folder is a private one: the guest's own NV items
    // are never touched.
    for (const NvItem& item : in.nv) {
        if (!safe_file_name(item.name) || !write_file(fs::path(link.savedir) / item.name, item.bytes)) {
            error = "cannot write the session's NV item " + item.name;
            return false;
        }
    }
    return true;
}

}  // namespace

uint64_t machine_state_digest() {
    // Interim: through a state file in memory-backed temporary storage.
    static std::string path;
    if (path.empty()) {
        std::error_code ec;
        path = (fs::temp_directory_path(ec) / ("kv_digest_" + std::to_string(clock_ms()) + ".kvs")).string();
    }
    if (!machine_state_file(path.c_str(), 1)) return 0;
    std::vector<uint8_t> bytes;
    const bool ok = read_file(path, bytes, MAX_UNPACKED_START);
    std::error_code ec;
    fs::remove(path, ec);
    return ok ? bytes_digest(bytes.data(), bytes.size()) : 0;
}

bool machine_link_open(MachineLink& link, std::string& error) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path p = base / ("kv_net_" + std::to_string(clock_ms()) + "_" + std::to_string(attempt));
        if (fs::create_directory(p, ec) && !ec) {
            link.scratch = p.string();
            return true;
        }
    }
    error = "cannot make a temporary folder for the session";
    return false;
}

void machine_link_close(MachineLink& link) {
    std::error_code ec;
    if (!link.scratch.empty()) fs::remove_all(link.scratch, ec);
    link.scratch.clear();
}

RollbackGame machine_rollback_game(MachineLink& link) {
    return RollbackGame{&link, save, load, advance, digest, slot_digest};
}

SessionHooks machine_session_hooks(MachineLink& link) { return SessionHooks{&link, make_start, load_start}; }

}  // namespace net
