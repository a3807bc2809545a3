// Runs the single-step 68000 test vectors against the core.  Each case sets
// up the processor and the memory it touches, runs one instruction and
// compares registers, SR, PC and memory with the recorded outcome, allowing
// only for the documented 68000/68020 differences and for the flags that
// the programmer's reference manual leaves undefined.
//
// Usage: cpu_conformance <folder with the .json.bin files> [-v]
// Exit status 77 (skipped) when the folder is absent.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/m68k.h"

namespace {

// ---- memory seen by the core --------------------------------------------
std::unique_ptr<uint8_t[]> mem(new uint8_t[0x1000000]());
std::vector<uint32_t> written;  // byte addresses written by the instruction
int hook_calls = 0;

}  // namespace

unsigned m68k_read_memory_8(unsigned a) { return mem[a & 0xFFFFFF]; }
unsigned m68k_read_memory_16(unsigned a) {
    return (mem[a & 0xFFFFFF] << 8) | mem[(a + 1) & 0xFFFFFF];
}
unsigned m68k_read_memory_32(unsigned a) {
    return (m68k_read_memory_16(a) << 16) | m68k_read_memory_16(a + 2);
}
unsigned m68k_read_disassembler_8(unsigned a) { return m68k_read_memory_8(a); }
unsigned m68k_read_disassembler_16(unsigned a) { return m68k_read_memory_16(a); }
unsigned m68k_read_disassembler_32(unsigned a) { return m68k_read_memory_32(a); }
void m68k_write_memory_8(unsigned a, unsigned v) {
    a &= 0xFFFFFF;
    mem[a] = uint8_t(v);
    written.push_back(a);
}
void m68k_write_memory_16(unsigned a, unsigned v) {
    m68k_write_memory_8(a, v >> 8);
    m68k_write_memory_8(a + 1, v);
}
void m68k_write_memory_32(unsigned a, unsigned v) {
    m68k_write_memory_16(a, v >> 16);
    m68k_write_memory_16(a + 2, v);
}
void m68k_instr_hook(unsigned) {
    // Exactly one instruction per case.
    if (++hook_calls > 1) m68k_hook_abort = 1;
}

namespace {

// ---- the vector files ------------------------------------------------------
struct RamWord {
    uint32_t addr;
    uint16_t value;
};

struct State {
    uint32_t reg[19];  // D0-D7, A0-A6, USP, SSP, SR, PC
    uint32_t prefetch[2];
    std::vector<RamWord> ram;
};
enum { R_USP = 15, R_SSP = 16, R_SR = 17, R_PC = 18 };

struct Case {
    std::string name;
    State initial, final;
    bool address_error = false;
};

// Bounds-checked little-endian reader over one file.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    uint32_t u32() {
        if (end - p < 4) {
            ok = false;
            return 0;
        }
        uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
        p += 4;
        return v;
    }
    uint16_t u16() {
        if (end - p < 2) {
            ok = false;
            return 0;
        }
        uint16_t v = uint16_t(p[0] | (p[1] << 8));
        p += 2;
        return v;
    }
    uint8_t u8() {
        if (end - p < 1) {
            ok = false;
            return 0;
        }
        return *p++;
    }
    // Opens a block; returns a reader limited to it and skips past it here.
    Reader block(uint32_t magic) {
        const uint8_t* start = p;
        uint32_t bytes = u32();
        uint32_t m = u32();
        Reader sub{start + 8, start + 8, false};
        if (!ok || m != magic || bytes < 8 || uint64_t(end - start) < bytes) {
            ok = false;
            return sub;
        }
        sub.end = start + bytes;
        sub.ok = true;
        p = start + bytes;
        return sub;
    }
};

bool read_state(Reader& r, State& s) {
    Reader b = r.block(0x01234567);
    for (auto& v : s.reg) v = b.u32();
    s.prefetch[0] = b.u32();
    s.prefetch[1] = b.u32();
    uint32_t n = b.u32();
    if (!b.ok || n > 4096) return false;
    s.ram.resize(n);
    for (auto& w : s.ram) {
        w.addr = b.u32() & 0xFFFFFF;
        w.value = b.u16();
    }
    return b.ok && r.ok;
}

bool read_case(Reader& r, Case& c) {
    Reader b = r.block(0xABC12367);
    if (!r.ok) return false;
    Reader nm = b.block(0x89ABCDEF);
    uint32_t len = nm.u32();
    if (!nm.ok || len > uint32_t(nm.end - nm.p)) return false;
    c.name.assign(reinterpret_cast<const char*>(nm.p), len);
    if (!read_state(b, c.initial) || !read_state(b, c.final)) return false;
    Reader bus = b.block(0x456789AB);
    bus.u32();  // cycles
    uint32_t count = bus.u32();
    c.address_error = false;
    for (uint32_t i = 0; i < count && bus.ok; i++) {
        uint8_t kind = bus.u8();
        bus.u32();
        if (kind != 0)
            for (int k = 0; k < 5; k++) bus.u32();
        if (kind == 4 || kind == 5) c.address_error = true;
    }
    return bus.ok && b.ok;
}

bool load_file(const std::string& path, std::vector<Case>& cases) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    uint8_t buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    Reader r{data.data(), data.data() + data.size()};
    if (r.u32() != 0x1A3F5D71) return false;
    uint32_t count = r.u32();
    if (!r.ok || count > 100000) return false;
    cases.resize(count);
    for (auto& c : cases)
        if (!read_case(r, c)) return false;
    return true;
}

// ---- undefined flags ------------------------------------------------------
// Flags the programmer's reference manual leaves undefined, per instruction.
enum : uint32_t { C = 1, V = 2, Z = 4, N = 8 };
struct UndefinedFlags {
    std::string_view name;     // file name up to the first '.'
    uint32_t always;
    uint32_t on_exception;     // the instruction trapped
    uint32_t on_overflow;      // finished with V set
    uint32_t otherwise;        // finished without trapping or overflow
};
constexpr UndefinedFlags UNDEFINED_FLAGS[] = {
    {"ABCD", N | V, 0, 0, 0},
    {"SBCD", N | V, 0, 0, 0},
    {"NBCD", N | V, 0, 0, 0},
    {"DIVU", 0, N | Z | V, N | Z, 0},
    {"DIVS", 0, N | Z | V, N | Z, 0},
    {"CHK", Z | V | C, 0, 0, N},
};

// ---- running one case -------------------------------------------------------
uint16_t mem_word(uint32_t a) { return uint16_t((mem[a & 0xFFFFFF] << 8) | mem[(a + 1) & 0xFFFFFF]); }
void put_word(uint32_t a, uint16_t v) {
    mem[a & 0xFFFFFF] = uint8_t(v >> 8);
    mem[(a + 1) & 0xFFFFFF] = uint8_t(v);
}
uint32_t mem_long(uint32_t a) { return (uint32_t(mem_word(a)) << 16) | mem_word(a + 2); }

enum class Outcome { pass, fail, not_applicable };

struct Runner {
    std::string file;  // instruction name from the file
    bool verbose = false;
    int reported = 0;
    std::string why;

    void note(const char* fmt, uint32_t want, uint32_t got) {
        char line[160];
        std::snprintf(line, sizeof line, fmt, want, got);
        if (!why.empty()) why += "; ";
        why += line;
    }

    Outcome run(const Case& c) {
        if (c.address_error) return Outcome::not_applicable;
        why.clear();
        const State& in = c.initial;
        State want = c.final;
        const uint32_t start_pc = in.reg[R_PC] - 4;
        const bool user_start = !(in.reg[R_SR] & 0x2000);

        for (const auto& w : in.ram) put_word(w.addr, w.value);
        put_word(start_pc, uint16_t(in.prefetch[0]));
        put_word(start_pc + 2, uint16_t(in.prefetch[1]));

        // Bcc and BSR with displacement byte $FF take a 32-bit displacement on
        // the 68020.
        if ((file == "Bcc" || file == "BSR") && (in.prefetch[0] & 0xFF) == 0xFF)
            return Outcome::not_applicable;
        clear_brief_scale(c, want);

        // The 68000 raised one of the instruction exceptions when it ended in
        // supervisor state at a handler whose vector the case supplied.
        bool trapped = false;
        if (want.reg[R_SR] & 0x2000) {
            static constexpr uint32_t vectors[] = {4, 5, 6, 7, 8, 10, 11};
            uint32_t target = want.reg[R_PC] - 4;
            auto hit = [&](uint32_t v) {
                bool listed = false;
                for (const auto& w : in.ram) listed |= w.addr == v * 4;
                return listed && mem_long(v * 4) == target;
            };
            for (uint32_t v : vectors) trapped |= hit(v);
            for (uint32_t v = 32; v < 48; v++) trapped |= hit(v);
        }

        uint32_t sr_mask = 0xFFFF;
        bool check_ssp = true;
        // MOVE from SR is privileged on the 68020.
        if (file == "MOVEfromSR" && user_start) {
            want.reg[R_SR] = (in.reg[R_SR] | 0x2000) & 0x3FFF;
            want.reg[R_PC] = mem_long(8 * 4) + 4;
            for (int i = 0; i < 15; i++) want.reg[i] = in.reg[i];
            want.reg[R_USP] = in.reg[R_USP];
            want.reg[R_SSP] = in.reg[R_SSP] - 6;
            want.ram = in.ram;
            for (auto& w : want.ram) w.value = mem_word(w.addr);  // as loaded and patched
            trapped = true;
        }
        if (trapped) check_ssp = false;
        if (file == "RTE" && !user_start) {
            uint32_t format = mem_word(in.reg[R_SSP] + 6) >> 12;
            if (format == 0) want.reg[R_SSP] += 2;
            else if (format == 2) want.reg[R_SSP] += 6;
            else return Outcome::not_applicable;
        }
        // M and T0 exist on the 68020.
        if (file == "RTE" || file == "MOVEtoSR" || file == "ANDItoSR" || file == "ORItoSR" ||
            file == "EORItoSR" || file == "STOP")
            sr_mask &= ~0x5000u;
        // STOP leaves the 68000 without a prefetch: its PC is the next instruction.
        if (file == "STOP" && !user_start) want.reg[R_PC] += 4;
        if (file == "MOVEM" && ((in.prefetch[0] & 0xFFB8) == 0x48A0)) patch_movem_predec(in, want);

        // Undefined flags.
        for (const auto& u : UNDEFINED_FLAGS) {
            if (u.name != file) continue;
            uint32_t m = u.always;
            if (trapped) m |= u.on_exception;
            else if (want.reg[R_SR] & V) m |= u.on_overflow;
            else m |= u.otherwise;
            sr_mask &= ~m;
        }

        // Processor state.
        m68k_pulse_reset();
        m68k_set_reg(M68K_REG_SR, in.reg[R_SR]);
        m68k_set_reg(M68K_REG_USP, in.reg[R_USP]);
        m68k_set_reg(M68K_REG_ISP, in.reg[R_SSP]);
        m68k_set_reg(M68K_REG_MSP, 0);
        m68k_set_reg(M68K_REG_VBR, 0);
        for (int i = 0; i < 15; i++) m68k_set_reg(m68k_register_t(i), in.reg[i]);
        m68k_set_reg(M68K_REG_PC, start_pc);
        m68k_set_irq(0);
        written.clear();
        hook_calls = 0;
        m68k_execute(1);

        bool ok = true;
        for (int i = 0; i < 15; i++) {
            uint32_t got = m68k_get_reg(nullptr, m68k_register_t(i));
            if (got != want.reg[i]) {
                ok = false;
                note(i < 8 ? "D: want %08x got %08x" : "A: want %08x got %08x", want.reg[i], got);
            }
        }
        uint32_t usp = m68k_get_reg(nullptr, M68K_REG_USP);
        if (usp != want.reg[R_USP]) {
            ok = false;
            note("USP: want %08x got %08x", want.reg[R_USP], usp);
        }
        uint32_t ssp = m68k_get_reg(nullptr, M68K_REG_ISP);
        if (check_ssp && ssp != want.reg[R_SSP]) {
            ok = false;
            note("SSP: want %08x got %08x", want.reg[R_SSP], ssp);
        }
        uint32_t sr = m68k_get_reg(nullptr, M68K_REG_SR);
        if ((sr & sr_mask) != (want.reg[R_SR] & sr_mask)) {
            ok = false;
            note("SR: want %04x got %04x", want.reg[R_SR], sr);
        }
        uint32_t pc = m68k_get_reg(nullptr, M68K_REG_PC) + 4;
        if (pc != want.reg[R_PC]) {
            ok = false;
            note("PC: want %08x got %08x", want.reg[R_PC], pc);
        }

        // Memory: every listed word, and no write outside the list (or the
        // exception frame, whose layout differs between the two processors).
        // The 68000's six-byte frame sits at the final SSP; ours ends where it ends.
        const uint32_t frame_lo = (want.reg[R_SSP] - 6) & 0xFFFFFF;
        const uint32_t frame_hi = (want.reg[R_SSP] + 6) & 0xFFFFFF;
        auto in_frame = [&](uint32_t a) { return trapped && a >= frame_lo && a < frame_hi; };
        for (const auto& w : want.ram) {
            if (in_frame(w.addr) || in_frame(w.addr + 1)) continue;
            uint16_t got = mem_word(w.addr);
            if (got != w.value) {
                ok = false;
                char line[80];
                std::snprintf(line, sizeof line, "RAM %06x", w.addr);
                why += line;
                note(": want %04x got %04x", w.value, got);
            }
        }
        for (uint32_t a : written) {
            if (in_frame(a)) continue;
            bool listed = false;
            for (const auto& w : want.ram) listed |= (a & ~1u) == w.addr;
            if (!listed) {
                ok = false;
                note("stray write at %06x, byte %02x", a, mem[a]);
            }
        }

        // Leave memory clean for the next case.
        for (const auto& w : in.ram) put_word(w.addr, 0);
        for (const auto& w : want.ram) put_word(w.addr, 0);
        put_word(start_pc, 0);
        put_word(start_pc + 2, 0);
        for (uint32_t a : written) mem[a] = 0;
        return ok ? Outcome::pass : Outcome::fail;
    }

    // Extension words in front of the effective address's own words.
    int leading_words(uint32_t op) const {
        if (file == "MOVEM") return 1;
        if ((op & 0xF100) == 0x0000) {
            if ((op & 0x0F00) == 0x0800) return 1;   // static bit number
            return ((op >> 6) & 3) == 2 ? 2 : 1;     // immediate operand
        }
        return 0;
    }

    static int ea_words(uint32_t mode, uint32_t reg, int size) {
        if (mode < 5) return 0;
        if (mode < 7) return 1;
        switch (reg) {
        case 1: return 2;
        case 4: return size == 4 ? 2 : 1;
        default: return 1;
        }
    }

    // Bits 8-10 of a brief extension word are ignored by the 68000; on the
    // 68020 they select the index scale and the full format.  Clear them in
    // the instruction (before and after) so that both processors compute the
    // same address.
    void clear_brief_scale(const Case& c, State& want) const {
        const State& in = c.initial;
        if (c.name.find("(d8, ") == std::string::npos) return;
        uint32_t op = in.prefetch[0];
        uint32_t start = in.reg[R_PC] - 4;
        uint32_t pos = 1 + leading_words(op);
        auto clear_at = [&](uint32_t word_index) {
            uint32_t a = (start + 2 * word_index) & 0xFFFFFF;
            uint16_t w = mem_word(a);
            if (!(w & 0x0700)) return;
            put_word(a, w & 0xF8FF);
            for (auto& r : want.ram)
                if (r.addr == a) r.value &= 0xF8FF;
        };
        auto indexed = [](uint32_t mode, uint32_t reg) { return mode == 6 || (mode == 7 && reg == 3); };
        uint32_t smode = (op >> 3) & 7, sreg = op & 7;
        if (indexed(smode, sreg)) clear_at(pos);
        if (file == "MOVE" || file == "MOVEA") {
            static constexpr int sizes[4] = {0, 1, 4, 2};
            int size = sizes[(op >> 12) & 3];
            uint32_t dpos = pos + ea_words(smode, sreg, size);
            if (indexed((op >> 6) & 7, (op >> 9) & 7)) clear_at(dpos);
        }
    }

    // MOVEM to -(An) with An in the list: the 68020 stores An minus the size.
    static void patch_movem_predec(const State& in, State& want) {
        uint32_t op = in.prefetch[0];
        uint32_t mask = in.prefetch[1];
        uint32_t an = op & 7;
        uint32_t size = (op & 0x40) ? 4 : 2;
        if (!(mask & (1u << (7 - an)))) return;  // A(an) is bit 7-an in this order
        uint32_t count = 0;
        for (int i = 0; i < 16; i++) count += (mask >> i) & 1;
        uint32_t initial = an < 7 ? in.reg[8 + an] : (in.reg[R_SR] & 0x2000) ? in.reg[R_SSP] : in.reg[R_USP];
        uint32_t lowest = initial - size * count;
        // Registers are stored D0 first at the lowest address; count those below A(an).
        uint32_t below = 0;
        for (uint32_t r = 0; r < 8 + an; r++) below += (mask >> (15 - r)) & 1;
        uint32_t slot = (lowest + size * below) & 0xFFFFFF;
        uint32_t value = initial - size;
        for (auto& w : want.ram) {
            if (size == 4 && w.addr == slot) w.value = uint16_t(value >> 16);
            if (size == 4 && w.addr == ((slot + 2) & 0xFFFFFF)) w.value = uint16_t(value);
            if (size == 2 && w.addr == slot) w.value = uint16_t(value);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cpu_conformance <folder> [-v]\n");
        return 2;
    }
    std::string folder = argv[1];
    bool verbose = argc > 2 && std::strcmp(argv[2], "-v") == 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        std::printf("SKIP: test vectors not found in %s\n", folder.c_str());
        return 77;
    }
    std::vector<std::string> files;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n.size() > 9 && n.compare(n.size() - 9, 9, ".json.bin") == 0) files.push_back(n);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::printf("SKIP: no .json.bin files in %s\n", folder.c_str());
        return 77;
    }

    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68EC020);
    long total_pass = 0, total_fail = 0;
    std::vector<Case> cases;
    for (const auto& f : files) {
        Runner runner;
        runner.file = f.substr(0, f.find('.'));
        runner.verbose = verbose;
        if (!load_file(folder + "/" + f, cases)) {
            std::printf("%-20s unreadable\n", f.c_str());
            total_fail++;
            continue;
        }
        long pass = 0, fail = 0, na = 0;
        for (const auto& c : cases) {
            switch (runner.run(c)) {
            case Outcome::pass: pass++; break;
            case Outcome::not_applicable: na++; break;
            case Outcome::fail:
                fail++;
                if (runner.reported < (verbose ? 20 : 3)) {
                    runner.reported++;
                    std::printf("  FAIL %s: %s\n", c.name.c_str(), runner.why.c_str());
                }
                break;
            }
        }
        std::printf("%-20s %5ld passed %5ld failed %5ld not applicable\n", f.c_str(), pass, fail, na);
        total_pass += pass;
        total_fail += fail;
    }
    std::printf("%ld passed, %ld failed\n", total_pass, total_fail);
    return total_fail ? 1 : 0;
}
