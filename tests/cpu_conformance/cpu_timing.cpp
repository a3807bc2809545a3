// Runs every instruction form of the reference cycle table on the core and
// compares the cycles it charges with the table's count.  Each row is set up
// as the table's conditions say: a flat 16 MB memory holding only the row's
// code and bytes, the default registers with the row's changes, the row's SR,
// and one instruction run (an exception counts up to the handler's first
// instruction).  Also checks the cost of taking an interrupt.
//
// One departure from those conditions: for CHK, DIVU and DIVS with an operand
// in data memory, the counts of some rows show that the reference found a
// nonzero divisor or an in-range bound where the table leaves memory at zero
// (the same rows through program-relative modes read zero).  A row of these
// forms whose count differs with zero memory is run again with the untouched
// data memory below 1 MB reading 0x0010 in every word; the program lists the
// rows it ran so.
//
// Usage: cpu_timing <cycles.tsv> [-v]
// Prints the agreement per mnemonic and overall; exit status 0 when every row
// agrees, 1 otherwise, 2 for a table it cannot read, 77 (skipped) when the
// table is absent.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/m68k.h"

namespace {

constexpr uint32_t kMemSize = 0x1000000;
std::unique_ptr<uint8_t[]> mem(new uint8_t[kMemSize]());
std::unique_ptr<uint8_t[]> touched(new uint8_t[kMemSize]());
std::vector<uint32_t> dirty;  // every byte written, by the row or by the core
int hook_calls = 0;
bool fill_data = false;       // untouched data memory reads 0x0010 per word

void put8(uint32_t a, uint8_t v) {
    a &= kMemSize - 1;
    mem[a] = v;
    touched[a] = 1;
    dirty.push_back(a);
}

uint8_t get8(uint32_t a) {
    a &= kMemSize - 1;
    if (fill_data && !touched[a] && a >= 0x1000 && a < 0x100000) return (a & 1) ? 0x10 : 0;
    return mem[a];
}

}  // namespace

unsigned m68k_read_memory_8(unsigned a) { return get8(a); }
unsigned m68k_read_memory_16(unsigned a) { return (get8(a) << 8) | get8(a + 1); }
unsigned m68k_read_memory_32(unsigned a) { return (m68k_read_memory_16(a) << 16) | m68k_read_memory_16(a + 2); }
unsigned m68k_read_disassembler_8(unsigned a) { return m68k_read_memory_8(a); }
unsigned m68k_read_disassembler_16(unsigned a) { return m68k_read_memory_16(a); }
unsigned m68k_read_disassembler_32(unsigned a) { return m68k_read_memory_32(a); }
void m68k_write_memory_8(unsigned a, unsigned v) { put8(a, uint8_t(v)); }
void m68k_write_memory_16(unsigned a, unsigned v) {
    put8(a, uint8_t(v >> 8));
    put8(a + 1, uint8_t(v));
}
void m68k_write_memory_32(unsigned a, unsigned v) {
    m68k_write_memory_16(a, v >> 16);
    m68k_write_memory_16(a + 2, v);
}
void m68k_instr_hook(unsigned) {
    if (++hook_calls > 1) m68k_hook_abort = 1;
}

namespace {

constexpr uint32_t kDefaultRegs[15] = {
    0x00001234, 0x56789ABC, 3, 0x0000FFFF, 0x80000000, 7, 0x10, 2,
    0x21000,    0x22000,    0x23000, 0x24000, 0x25000, 0x26000, 0x27000,
};
constexpr uint32_t kSsp = 0x3F000, kUsp = 0x3E000;
constexpr uint32_t kCodeBase = 0x100000, kSlot = 64;

struct Row {
    int line = 0;
    long id = 0;
    std::string form, ea, size, note;
    uint32_t sr = 0;
    std::vector<std::pair<uint32_t, uint32_t>> regs;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> bytes;
    std::vector<uint16_t> code;
    std::string assembly;
    int cycles = 0;
};

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : s) {
        if (ch == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    out.push_back(cur);
    return out;
}

bool hex(const std::string& s, uint32_t& v, unsigned max_digits = 8) {
    if (s.empty() || s.size() > max_digits) return false;
    v = 0;
    for (char ch : s) {
        int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
              : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
        if (d < 0) return false;
        v = (v << 4) | uint32_t(d);
    }
    return true;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Parses one row; false with a reason for anything malformed or out of range.
bool parse_row(const std::string& text, Row& row, std::string& why) {
    std::vector<std::string> f = split(text, '\t');
    if (f.size() != 11) return why = "expected 11 columns", false;
    char* end = nullptr;
    row.id = std::strtol(f[0].c_str(), &end, 10);
    if (f[0].empty() || *end || row.id < 0 || row.id >= long((kMemSize - kCodeBase) / kSlot))
        return why = "bad id", false;
    row.form = f[1];
    row.ea = f[2];
    row.size = f[3];
    row.note = f[4];
    if (!hex(f[5], row.sr, 4)) return why = "bad sr", false;
    for (const std::string& w : words(f[6])) {
        size_t eq = w.find('=');
        char* e = nullptr;
        long n = eq == std::string::npos ? -1 : std::strtol(w.substr(0, eq).c_str(), &e, 10);
        uint32_t v;
        if (n < 0 || n > 14 || *e || !hex(w.substr(eq + 1), v)) return why = "bad register " + w, false;
        row.regs.push_back({uint32_t(n), v});
    }
    for (const std::string& w : words(f[7])) {
        size_t colon = w.find(':');
        uint32_t a;
        if (colon == std::string::npos || !hex(w.substr(0, colon), a, 6)) return why = "bad memory " + w, false;
        std::string b = w.substr(colon + 1);
        if (b.empty() || b.size() % 2 || a + b.size() / 2 > kMemSize) return why = "bad memory " + w, false;
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < b.size(); i += 2) {
            uint32_t v;
            if (!hex(b.substr(i, 2), v, 2)) return why = "bad memory " + w, false;
            bytes.push_back(uint8_t(v));
        }
        row.bytes.push_back({a, std::move(bytes)});
    }
    for (const std::string& w : words(f[8])) {
        uint32_t v;
        if (!hex(w, v, 4)) return why = "bad code word " + w, false;
        row.code.push_back(uint16_t(v));
    }
    if (row.code.empty() || row.code.size() * 2 > kSlot) return why = "bad code", false;
    row.assembly = f[9];
    row.cycles = int(std::strtol(f[10].c_str(), &end, 10));
    if (f[10].empty() || *end || row.cycles <= 0) return why = "bad cycle count", false;
    return true;
}

void clear_memory() {
    for (uint32_t a : dirty) mem[a] = touched[a] = 0;
    dirty.clear();
}

bool reads_data_memory(const Row& row) {
    const std::string& ea = row.ea;
    return (row.form == "chk" || row.form == "divu" || row.form == "divs") && ea != "Dn" && ea != "#imm" &&
           ea.find("PC") == std::string::npos && ea.rfind("Dn,", 0) != 0;
}

// Default registers and stacks, then the row's registers, then SR and PC.
void set_up(const std::vector<std::pair<uint32_t, uint32_t>>& regs, uint32_t sr, uint32_t pc) {
    m68k_pulse_reset();
    m68k_set_reg(M68K_REG_SR, 0x2700);
    m68k_set_reg(M68K_REG_VBR, 0);
    for (int i = 0; i < 15; i++) m68k_set_reg(m68k_register_t(M68K_REG_D0 + i), kDefaultRegs[i]);
    m68k_set_reg(M68K_REG_ISP, kSsp);
    m68k_set_reg(M68K_REG_MSP, 0);
    m68k_set_reg(M68K_REG_USP, kUsp);
    for (const auto& [n, v] : regs) m68k_set_reg(m68k_register_t(M68K_REG_D0 + n), v);
    m68k_set_reg(M68K_REG_SR, sr);
    m68k_set_reg(M68K_REG_PC, pc);
    m68k_set_irq(0);
}

int run_row(const Row& row) {
    clear_memory();
    uint32_t pc = kCodeBase + kSlot * uint32_t(row.id);
    for (size_t i = 0; i < row.code.size(); i++) {
        put8(pc + 2 * uint32_t(i), uint8_t(row.code[i] >> 8));
        put8(pc + 2 * uint32_t(i) + 1, uint8_t(row.code[i]));
    }
    for (const auto& [a, bytes] : row.bytes)
        for (size_t i = 0; i < bytes.size(); i++) put8(a + uint32_t(i), bytes[i]);
    set_up(row.regs, row.sr, pc);
    hook_calls = 0;
    return m68k_execute(1);
}

// An autovectored interrupt pending before a NOP: the entry plus the NOP.
int run_interrupt(unsigned level) {
    clear_memory();
    constexpr uint32_t code = kCodeBase, handler = 0x80000;
    put8(code, 0x4E);
    put8(code + 1, 0x71);
    put8(handler, 0x4E);
    put8(handler + 1, 0x71);
    uint32_t vec = (24 + level) * 4;
    for (int i = 0; i < 4; i++) put8(vec + uint32_t(i), uint8_t(handler >> (24 - 8 * i)));
    set_up({}, 0x2000, code);
    m68k_set_irq(level);
    hook_calls = 0;
    return m68k_execute(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cpu_timing <cycles.tsv> [-v]\n");
        return 2;
    }
    bool verbose = argc > 2 && std::strcmp(argv[2], "-v") == 0;
    std::ifstream in(argv[1]);
    if (!in) {
        std::printf("SKIP: cycle table not found at %s\n", argv[1]);
        return 77;
    }
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68EC020);

    struct Tally {
        int pass = 0, fail = 0;
    };
    std::map<std::string, Tally> families;
    std::string text;
    int line = 0, pass = 0, fail = 0;
    std::vector<long> filled;
    std::getline(in, text);  // header
    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty()) continue;
        Row row;
        std::string why;
        if (!parse_row(text, row, why)) {
            std::printf("line %d: %s\n", line + 1, why.c_str());
            return 2;
        }
        int got = run_row(row);
        if (got != row.cycles && reads_data_memory(row)) {
            fill_data = true;
            got = run_row(row);
            fill_data = false;
            filled.push_back(row.id);
        }
        Tally& t = families[row.form];
        if (got == row.cycles) {
            t.pass++;
            pass++;
        } else {
            t.fail++;
            fail++;
            if (verbose)
                std::printf("  FAIL %ld %s %s %s %s [%s]: %d, table %d\n", row.id, row.form.c_str(), row.ea.c_str(),
                            row.size.c_str(), row.note.c_str(), row.assembly.c_str(), got, row.cycles);
        }
    }
    for (const auto& [form, t] : families)
        if (t.fail || verbose) std::printf("%-22s %4d agree %4d differ\n", form.c_str(), t.pass, t.fail);

    if (!filled.empty()) {
        std::printf("%zu rows run with filled data memory:", filled.size());
        for (long id : filled) std::printf(" %ld", id);
        std::printf("\n");
    }
    int irq_fail = 0;
    for (unsigned level = 1; level <= 7; level++) {
        int got = run_interrupt(level);
        if (got != 30 + 2) {
            std::printf("  FAIL interrupt level %u then nop: %d, expected 32\n", level, got);
            irq_fail++;
        }
    }
    std::printf("%d of %d rows agree (%.1f %%); interrupt entry %s\n", pass, pass + fail,
                pass + fail ? 100.0 * pass / (pass + fail) : 0.0, irq_fail ? "differs" : "agrees");
    return fail || irq_fail || pass == 0 ? 1 : 0;
}
