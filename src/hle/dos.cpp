// dos.library over the host file system: game names are resolved one
// component at a time, ignoring letter case, under the data folder; files
// are read-only and the game's handles are slot numbers 1-63.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <cstring>

#include "bus/bus.h"
#include "bus/clock.h"
#include "bus/cpu_binding.h"
#include "hle/hle_internal.h"
#include "platform/files/host_file.h"

// Carries out the game's file calls: each handler takes its arguments from the emulated registers,
// works on host files, and leaves its result in D0 before hle_return. Open, Lock and LoadSeg share
// one path: the name is read from game memory, then find_file walks it folder by folder through
// step_into. The files table joins Open to Read, Seek and Close, and a non-null entry marks a slot
// in use. Waiting works differently: frame_wait keeps its deadline in hle::state, so one delay can
// span several calls.
FILE* files[DOS_SLOTS];
char filepath[DOS_SLOTS][HLE_PATH_MAX];

namespace {

constexpr uint32_t ERROR_OBJECT_NOT_FOUND = 205;
constexpr int32_t OFFSET_BEGINNING = -1;
constexpr int32_t OFFSET_CURRENT = 0;

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// The component is a piece of a longer name with no terminator of its own, so b is read only below
// blen. Only ASCII letters are folded.
bool same_name_ci(const char* a, const char* b, size_t blen) {
    size_t k = 0;
    for (; a[k] && k < blen; ++k) {
        char x = a[k], y = b[k];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    // Both names must end together, otherwise "data" would match "database".
    return a[k] == 0 && k == blen;
}

// Appends "/" and the entry of folder `path` that matches the component
// ignoring case; false when none does or the path would not fit.
bool step_into(char* path, const char* component, size_t len) {
    // A separator of any host inside a component, or the current or parent
    // folder, never names an entry of this folder.
    if (std::memchr(component, '\\', len)) return false;
    if ((len == 1 && component[0] == '.') || (len == 2 && component[0] == '.' && component[1] == '.')) return false;
    std::unique_ptr<DIR, DirCloser> dir(opendir(path));
    if (!dir) return false;
    while (const dirent* e = readdir(dir.get())) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (!same_name_ci(e->d_name, component, len)) continue;
        const size_t have = std::strlen(path), add = std::strlen(e->d_name);
        // The sum leaves out the terminator, so equality is already too long: the separator, the
        // name and a final zero must all fit in HLE_PATH_MAX.
        if (have + 1 + add >= HLE_PATH_MAX) return false;
        path[have] = '/';
        // Appends the spelling found on disk, not the game's, so the path also opens on a host
        // that distinguishes case. The extra byte copies the terminator.
        std::memcpy(path + have + 1, e->d_name, add + 1);
        return true;
    }
    return false;
}

// The unsigned compare also rejects -1, which arrives as 0xFFFFFFFF. Handle 0 fails on the null
// test, because dos_Open fills slots from 1 up.
bool valid_slot(uint32_t handle) { return handle < uint32_t(DOS_SLOTS) && files[handle] != nullptr; }

// Compares only the start of the name as the game wrote it, case included, so a name with a volume
// in front does not match. dos_Open calls it whether or not the file was found.
void loading_check(const char* name) {
    if (std::strncmp(name, "CdEngine", 8) == 0 || std::strncmp(name, "CdMain", 6) == 0 ||
        std::strncmp(name, "CdEndpart", 9) == 0) {
        hle::state->hle_loading = 1;
        hle::state->hle_loading_from = bus::clock->frame_no;
    }
}

void ret_d0(uint32_t v) {
    cpu::regs().d[0] = v;
    hle_return();
}

void dos_Open() {
    char name[HLE_TEXT_MAX + 1], path[HLE_PATH_MAX];
    read_text(cpu::regs().d[1], name, HLE_TEXT_MAX);
    uint32_t handle = 0;
    if (find_file(name, path)) {
        // Takes the lowest free slot and skips 0, which is the failure result. With every slot
        // taken, handle stays 0.
        for (int n = 1; n < DOS_SLOTS; ++n) {
            if (files[n]) continue;
            handle = uint32_t(n);
            std::memcpy(filepath[n], path, std::strlen(path) + 1);
            struct stat st;
            if (stat(path, &st) == 0 && !S_ISDIR(st.st_mode)) files[n] = host_open_regular(path);
            break;
        }
    }
    loading_check(name);
    if (verbose >= 1) hle_trace("Open('%s') = %u\n", name, handle);
    ret_d0(handle);
}

void dos_Close() {
    const uint32_t h = cpu::regs().d[1];
    if (valid_slot(h)) {
        std::fclose(files[h]);
        files[h] = nullptr;
    }
    ret_d0(1);
}

// D0 gets the byte count, 0 at the end of the file, or -1 for a bad handle. A read that would run
// past chip memory is shortened: 100 bytes asked for 16 below CHIP_SIZE gives at most 16.
void dos_Read() {
    const uint32_t h = cpu::regs().d[1], buf = cpu::regs().d[2], len = cpu::regs().d[3];
    uint32_t got = 0;
    if (valid_slot(h)) {
        // A buffer outside chip memory takes nothing (and is never made into a pointer).
        const uint32_t n = buf >= CHIP_SIZE ? 0 : std::min(len, CHIP_SIZE - buf);
        got = n ? uint32_t(std::fread(bus::chip() + buf, 1, n, files[h])) : 0;
        bus_mark_written(buf, got);
        cpu::regs().d[0] = got;
    } else {
        cpu::regs().d[0] = uint32_t(-1);
    }
    if (verbose >= 2) hle_trace("Read(%u,%06x,%u) = %u\n", h, buf, len, got);
    hle_return();
}

// Reports the full requested length as written, though nothing is stored.
void dos_Write() { ret_d0(cpu::regs().d[3]); }
void dos_zero() { ret_d0(0); }
void dos_nothing() { hle_return(); }

void dos_Seek() {
    const uint32_t h = cpu::regs().d[1];
    if (!valid_slot(h)) {
        ret_d0(uint32_t(-1));
        return;
    }
    // Taken before the move, since Seek answers with the old position.
    const long old = std::ftell(files[h]);
    const int32_t mode = int32_t(cpu::regs().d[3]);
    const int whence = mode == OFFSET_BEGINNING ? SEEK_SET : mode == OFFSET_CURRENT ? SEEK_CUR : SEEK_END;
    // A failing move is not reported.
    std::fseek(files[h], long(int32_t(cpu::regs().d[2])), whence);
    ret_d0(uint32_t(old));
}

void dos_Lock() {
    char name[HLE_TEXT_MAX + 1], path[HLE_PATH_MAX];
    read_text(cpu::regs().d[1], name, HLE_TEXT_MAX);
    const uint32_t r = find_file(name, path) ? 1 : 0;
    if (verbose >= 1) hle_trace("Lock('%s') = %u\n", name, r);
    ret_d0(r);
}

void dos_IoErr() { ret_d0(ERROR_OBJECT_NOT_FOUND); }

void dos_LoadSeg() {
    char name[HLE_TEXT_MAX + 1], path[HLE_PATH_MAX];
    read_text(cpu::regs().d[1], name, HLE_TEXT_MAX);
    uint32_t seg = 0;
    if (find_file(name, path)) seg = hle_loadseg_file(path, nullptr);
    // The segment list is returned as a BPTR, an address divided by four, so the trace multiplies
    // it back: 0x1000 is shown as 004000.
    if (verbose >= 1) hle_trace("LoadSeg('%s') = %06x\n", name, seg * 4);
    ret_d0(seg);
}

void dos_Delay() {
    const int32_t ticks = int32_t(cpu::regs().d[1]);
    frame_wait(ticks == 0 ? 1 : ticks);
}

// The numbers are the library's vector offsets without their minus sign, so 30 stands for the call
// at -30.
constexpr HleFunc dos_funcs[] = {
    {30, dos_Open},     {36, dos_Close},    {42, dos_Read},       {48, dos_Write},
    {54, dos_zero},     {60, dos_zero},     {66, dos_Seek},       {84, dos_Lock},
    {90, dos_nothing},  {126, dos_zero},    {132, dos_IoErr},     {150, dos_LoadSeg},
    {156, dos_nothing}, {198, dos_Delay},
};

}  // namespace

const HleFuncTable dos_table = {dos_funcs, nullptr};

// Writes path only on success, and the caller must supply HLE_PATH_MAX bytes. "CD0:a//b/" loses
// everything up to the last colon, then steps into "a" and "b", as empty components are skipped.
// An empty name yields the data folder itself.
int find_file(const char* name, char* path) {
    const char* rest = name;
    if (const char* colon = std::strrchr(name, ':')) rest = colon + 1;
    const size_t rest_len = std::min<size_t>(std::strlen(rest), HLE_TEXT_MAX);
    char found[HLE_PATH_MAX];
    if (std::strlen(hle_datadir) >= HLE_PATH_MAX) return 0;
    std::strcpy(found, hle_datadir);
    size_t k = 0;
    while (k < rest_len) {
        if (rest[k] == '/') {
            ++k;
            continue;
        }
        size_t end = k;
        while (end < rest_len && rest[end] != '/') ++end;
        if (!step_into(found, rest + k, end - k)) return 0;
        k = end;
    }
    std::memcpy(path, found, std::strlen(found) + 1);
    return 1;
}

void dos_reset() {
    for (int n = 0; n < DOS_SLOTS; ++n) {
        if (files[n]) std::fclose(files[n]);
        files[n] = nullptr;
        filepath[n][0] = 0;
    }
    hle::state->blocking_on = 0;
    hle::state->block_until = 0;
    hle::state->hle_loading = 0;
    hle::state->hle_loading_from = 0;
}

// The first call fixes the deadline and sets blocking_on, so repeated calls do not push it back.
// Started at frame 100 with 5 frames, it blocks through frame 104 and returns at 105. A count of
// zero or less returns at once.
void frame_wait(int64_t frames) {
    if (!hle::state->blocking_on) {
        hle::state->blocking_on = 1;
        hle::state->block_until =
            frames > 0 ? bus::clock->frame_no + uint64_t(frames) : bus::clock->frame_no;
    }
    if (bus::clock->frame_no < hle::state->block_until) {
        hle_block();
        return;
    }
    hle::state->blocking_on = 0;
    hle::state->blocking = 0;
    hle_return();
}
