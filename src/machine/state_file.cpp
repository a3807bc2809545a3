// The state file container: header, CPU registers, chip memory, scheduler
// counters, then the chipset's and the OS emulation's sections.
#include "machine/state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "cpu/m68k.h"
#include "hle/hle.h"
#include "machine/scheduler.h"
#include "platform/files/host_file.h"


namespace {

// Far above the largest real file (about 2.65 MB); anything bigger is not ours.
constexpr long STATE_FILE_CAP = 8l << 20;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using HostFile = std::unique_ptr<FILE, FileCloser>;

// The register block as stored: D0-D7, A0-A7, PC, SR, 2 bytes of padding,
// USP, SSP, VBR, 4 reserved bytes.
struct CpuImage {
    uint8_t bytes[STATE_CPU_BYTES];
};

CpuImage cpu_image() {
    CpuImage im{};
    uint8_t* p = im.bytes;
    std::memcpy(p, cpu::regs().d, 32);
    std::memcpy(p + 32, cpu::regs().a, 32);
    std::memcpy(p + 64, &cpu::regs().pc, 4);
    std::memcpy(p + 68, &cpu::regs().sr, 2);
    std::memcpy(p + 72, &cpu::regs().usp, 4);
    std::memcpy(p + 76, &cpu::regs().ssp, 4);
    std::memcpy(p + 80, &cpu::regs().vbr, 4);
    return im;
}

void cpu_from_image(const uint8_t* p) {
    std::memcpy(cpu::regs().d, p, 32);
    std::memcpy(cpu::regs().a, p + 32, 32);
    std::memcpy(&cpu::regs().pc, p + 64, 4);
    std::memcpy(&cpu::regs().sr, p + 68, 2);
    std::memcpy(&cpu::regs().usp, p + 72, 4);
    std::memcpy(&cpu::regs().ssp, p + 76, 4);
    std::memcpy(&cpu::regs().vbr, p + 80, 4);
}

bool write_file(FILE* f) {
    state_pos32 = 0;
    bool ok = state_put(f, STATE_MAGIC);
    ok &= state_put(f, STATE_VERSION);
    ok &= state_put(f, cpu_image());
    ok &= std::fwrite(bus::chip(), 1, CHIP_SIZE, f) == CHIP_SIZE;
    const bus::Clock& clock = *bus::clock;
    ok &= state_put(f, clock.frame_no);
    ok &= state_put(f, scheduler::state->translator_word);
    ok &= state_put(f, clock.line_cck_base);
    ok &= chipset_state(f, 1) != 0;
    ok &= hle_state(f, 1) != 0;
    return ok;
}

// Written next to the target and moved over it only when complete, so that
// a full disk never costs the player the save that was there.
// On failure errno tells why (a full disk, a read-only folder).
int save_file(const char* path) {
    const std::string temp = host_temp_name(path);
    errno = 0;
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return 0;
    bool ok = write_file(f);
    int why = ok ? 0 : errno;
    ok &= std::fflush(f) == 0;
    if (!ok && !why) why = errno;
    ok &= std::fclose(f) == 0;
    if (!ok && !why) why = errno;
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, path, ec);
    if (ok && ec) why = ec.value();
    if (!ok || ec) {
        std::filesystem::remove(temp, ec);
        errno = why;
        return 0;
    }
    return 1;
}

bool read_whole(const char* path, std::vector<uint8_t>& out) {
    HostFile f(host_open_regular(path));
    if (!f) return false;
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f.get());
    if (size < 0 || size > STATE_FILE_CAP || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
    out.resize(size_t(size));
    return std::fread(out.data(), 1, out.size(), f.get()) == out.size();
}

}  // namespace

int machine_state_write(FILE* file) { return write_file(file) ? 1 : 0; }

int machine_state_load_bytes(std::span<const uint8_t> file) {
    StateCursor header{file};
    uint32_t magic = 0, version = 0;
    if (!header.take(magic) || !header.take(version)) return 0;
    if (magic != STATE_MAGIC || (version != 1 && version != 2)) return 0;

    const int previous_pos32 = state_pos32;
    state_pos32 = version == 1 ? 1 : 0;
    const size_t chipset_bytes = chipset_state_size();
    size_t hle_bytes = 0;
    const bool valid = file.size() >= STATE_CHIPSET_OFFSET + chipset_bytes &&
                       chipset_state_check(file.subspan(STATE_CHIPSET_OFFSET, chipset_bytes)) &&
                       (hle_bytes = hle_state_check(file.subspan(STATE_CHIPSET_OFFSET + chipset_bytes))) != 0;
    if (!valid) {
        state_pos32 = previous_pos32;
        return 0;
    }

    StateCursor in{file, STATE_CPU_OFFSET};
    uint8_t regs[STATE_CPU_BYTES];
    in.take(regs);
    cpu_from_image(regs);
    in.take(bus::chip(), CHIP_SIZE);
    bus::Clock& clock = *bus::clock;
    in.take(clock.frame_no);
    in.take(scheduler::state->translator_word);
    in.take(clock.line_cck_base);
    chipset_state_apply(file.subspan(STATE_CHIPSET_OFFSET, chipset_bytes));
    hle_state_apply(file.subspan(STATE_CHIPSET_OFFSET + chipset_bytes, hle_bytes));
    bus_mark_all();
    // Writes still held from this frame on belong to frames the load undid.
    hle_undo_host_writes_from(clock.frame_no);
    // The loaded registers are the processor's whole state: whatever the core
    // was doing (waiting in STOP, say) must not outlive the load.  The next
    // slice loads every register from cpu.
    m68k_pulse_reset();
    return 1;
}

namespace {

// The two sections are written through a stream that is kept from one save to
// the next: the rewind ring saves a state every frame, and a fresh stream
// would grow (and fault in) its buffer, or on Windows create a temporary
// file, each time.  One per thread, as machines may run on several.
struct SectionStream {
    FILE* file = nullptr;
#ifndef _WIN32
    char* buffer = nullptr;
    size_t buffer_size = 0;
#endif
    ~SectionStream() {
        if (file) std::fclose(file);
#ifndef _WIN32
        std::free(buffer);
#endif
    }
    // The stream rewound and its error cleared, or null.
    FILE* rewound() {
        if (!file) {
#ifdef _WIN32
            file = host_scratch_stream();
#else
            file = open_memstream(&buffer, &buffer_size);
#endif
        }
        if (!file) return nullptr;
        std::clearerr(file);
        if (std::fseek(file, 0, SEEK_SET) != 0) return nullptr;
        return file;
    }
    // The first bytes written since the rewind, copied to p.
    bool copy_out(uint8_t* p, size_t bytes) {
#ifdef _WIN32
        if (std::fseek(file, 0, SEEK_SET) != 0) return false;
        return std::fread(p, 1, bytes, file) == bytes;
#else
        // After the flush, buffer holds what was written.
        if (!buffer) return false;
        std::memcpy(p, buffer, bytes);
        return true;
#endif
    }
};
thread_local SectionStream section_stream;

}  // namespace

int machine_state_save_bytes(std::vector<uint8_t>& out) {
    FILE* const sections = section_stream.rewound();
    if (!sections) return 0;
    state_pos32 = 0;
    bool ok = chipset_state(sections, 1) != 0;
    ok &= hle_state(sections, 1) != 0;
    ok &= std::fflush(sections) == 0;
    if (!ok) return 0;
    const long tail = std::ftell(sections);
    if (tail <= 0) return 0;
    const bus::Clock& clock = *bus::clock;
    const int32_t translator_word = scheduler::state->translator_word;
    const size_t counters =
        sizeof clock.frame_no + sizeof translator_word + sizeof clock.line_cck_base;
    out.resize(STATE_CHIP_OFFSET + CHIP_SIZE + counters + size_t(tail));
    uint8_t* p = out.data();
    std::memcpy(p, &STATE_MAGIC, 4);
    std::memcpy(p + 4, &STATE_VERSION, 4);
    const CpuImage regs = cpu_image();
    std::memcpy(p + STATE_CPU_OFFSET, regs.bytes, STATE_CPU_BYTES);
    std::memcpy(p + STATE_CHIP_OFFSET, bus::chip(), CHIP_SIZE);
    p += STATE_CHIP_OFFSET + CHIP_SIZE;
    std::memcpy(p, &clock.frame_no, sizeof clock.frame_no);
    p += sizeof clock.frame_no;
    std::memcpy(p, &translator_word, sizeof translator_word);
    p += sizeof translator_word;
    std::memcpy(p, &clock.line_cck_base, sizeof clock.line_cck_base);
    p += sizeof clock.line_cck_base;
    return section_stream.copy_out(p, size_t(tail)) ? 1 : 0;
}

int machine_state_file(const char* path, int save) {
    if (!path || !*path) return 0;
    if (save) return save_file(path);
    std::vector<uint8_t> file;
    if (!read_whole(path, file)) return 0;
    return machine_state_load_bytes(file);
}
