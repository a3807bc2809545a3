// elf2hunk: converts an m68k ELF executable linked with its relocations kept
// (ld -q / --emit-relocs) into an Amiga hunk executable.
//
// Every allocated section is sorted into one of three hunks by kind (code,
// data, bss); the hunks keep the relative layout the linker gave them.  Each
// 32-bit absolute relocation becomes a HUNK_RELOC32 entry; PC-relative ones
// must stay inside their hunk.  Anything else is refused with a message.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns the input into its output in stages, all in memory. parse_sections reads the section
// headers into an Elf, which also holds the file's bytes and the first error message. Converter's
// layout then sizes and fills the hunks, relocate patches their bytes and records relocation
// offsets, and write_hunks serialises the result. The order matters: relocate and collect_symbols
// depend on the section kinds, bases and hunk numbers that layout sets. The output file is opened
// after all of this has succeeded, so a refused input leaves an earlier output as it was.
constexpr uint32_t HUNK_HEADER = 0x3F3, HUNK_CODE = 0x3E9, HUNK_DATA = 0x3EA,
                   HUNK_BSS = 0x3EB, HUNK_RELOC32 = 0x3EC, HUNK_SYMBOL = 0x3F0,
                   HUNK_END = 0x3F2;

constexpr uint32_t SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_RELA = 4, SHT_NOBITS = 8, SHT_REL = 9;
constexpr uint32_t SHF_ALLOC = 2, SHF_EXECINSTR = 4;
// Values from SHN_LORESERVE up are markers, not section numbers, so they must not be used as an
// index into the section list.
constexpr uint16_t SHN_UNDEF = 0, SHN_LORESERVE = 0xFF00, SHN_ABS = 0xFFF1;
// layout allocates the whole span of a hunk, gaps included, so this also bounds memory when
// sections sit at addresses far apart.
constexpr uint32_t MAX_HUNK_BYTES = 16u << 20;  // far more than the machine's memory
constexpr uint32_t R_68K_NONE = 0, R_68K_32 = 1, R_68K_PC32 = 4, R_68K_PC16 = 5, R_68K_PC8 = 6;

// The order is also the order of the hunks in the output, and the values index both kind_names and
// Converter's hunks.
enum Kind { KIND_CODE, KIND_DATA, KIND_BSS, KIND_COUNT };
constexpr std::array<const char*, KIND_COUNT> kind_names = {"code", "data", "bss"};

struct Section {
    std::string name;
    // Header fields after conversion from big-endian; name_off counts from the start of the
    // section name string table.
    uint32_t name_off, type, flags, addr, offset, size, link, info, entsize;
};

struct Hunk {
    bool present = false;
    // The range is half-open, in linker addresses; layout rounds its length up to a multiple of
    // four.
    uint32_t base = 0, end = 0;
    std::vector<uint8_t> bytes;                         // code and data only
    // The offsets count from the start of the hunk holding the field, not from the target's.
    std::map<uint32_t, std::vector<uint32_t>> relocs;   // target hunk -> offsets
    std::vector<std::pair<std::string, uint32_t>> symbols;
    // Position among the hunks that are present, so with code and bss but no data, bss is number
    // 1.
    int number = -1;
};

struct Elf {
    std::vector<uint8_t> file;
    std::vector<Section> sections;
    std::string error;

    // Testing off first keeps the subtraction from wrapping. In a 100-byte file, offset 96 with
    // length 8 fails because 8 exceeds the 4 bytes left.
    bool has(uint64_t off, uint64_t len) const { return off <= file.size() && len <= file.size() - off; }
    // Does no range check: callers must have established with has() or a section's bounds that all
    // four bytes exist.
    uint32_t u32(uint64_t off) const {
        return uint32_t(file[off]) << 24 | uint32_t(file[off + 1]) << 16 | uint32_t(file[off + 2]) << 8 | file[off + 3];
    }
    uint16_t u16(uint64_t off) const { return uint16_t(file[off] << 8 | file[off + 1]); }
};

// Keeps the first message, which is nearest to the cause, and returns false so that callers can
// report and leave in one statement.
bool fail(Elf& elf, std::string msg) {
    if (elf.error.empty()) elf.error = std::move(msg);
    return false;
}

bool read_file(const char* path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::array<uint8_t, 65536> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
    // The read loop ends alike on end of file and on error, so the error flag tells them apart; it
    // must be read before the stream is closed.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool parse_sections(Elf& elf) {
    // 52 bytes is the full ELF32 header, which covers every fixed-offset read below and the entry
    // point read in layout. The literal is split because E is a hex digit and would otherwise join
    // the \x7f escape.
    if (!elf.has(0, 52) || std::memcmp(elf.file.data(), "\x7f" "ELF", 4) != 0) return fail(elf, "not an ELF file");
    // u16 and u32 assume big-endian data, so this must pass before any other field is read.
    if (elf.file[4] != 1 || elf.file[5] != 2) return fail(elf, "not a 32-bit big-endian ELF file");
    if (elf.u16(18) != 4) return fail(elf, "not an m68k ELF file");
    if (elf.u16(16) != 2) return fail(elf, "not an executable (link it first, with -q)");
    uint32_t shoff = elf.u32(32);
    uint16_t shentsize = elf.u16(46), shnum = elf.u16(48), shstrndx = elf.u16(50);
    // Entries larger than the 40 bytes used here are accepted, since the loop steps by shentsize.
    // The product is formed in 64 bits so it cannot wrap.
    if (shentsize < 40 || !elf.has(shoff, uint64_t(shentsize) * shnum)) return fail(elf, "section header table outside the file");
    for (unsigned i = 0; i < shnum; ++i) {
        uint64_t h = shoff + uint64_t(i) * shentsize;
        Section s{};
        s.name_off = elf.u32(h);
        s.type = elf.u32(h + 4);
        s.flags = elf.u32(h + 8);
        s.addr = elf.u32(h + 12);
        s.offset = elf.u32(h + 16);
        s.size = elf.u32(h + 20);
        s.link = elf.u32(h + 24);
        s.info = elf.u32(h + 28);
        s.entsize = elf.u32(h + 36);
        // A NOBITS section has a size but no bytes in the file, so its offset proves nothing; code
        // that reads section contents must exclude that type.
        if (s.type != SHT_NOBITS && !elf.has(s.offset, s.size)) return fail(elf, "section " + std::to_string(i) + " lies outside the file");
        elf.sections.push_back(s);
    }
    // Names need a second pass because the string table can come after the sections it names.
    // Without a usable table they stay empty, which affects messages alone.
    if (shstrndx < elf.sections.size()) {
        const Section& strs = elf.sections[shstrndx];
        for (auto& s : elf.sections) {
            uint64_t off = s.name_off;
            std::string name;
            for (uint64_t k = off; strs.type != SHT_NOBITS && k < strs.size && elf.file[strs.offset + k]; ++k) name += char(elf.file[strs.offset + k]);
            s.name = name;
        }
    }
    return true;
}

// Unallocated and empty sections give -1. NOBITS is tested before the executable flag, so an
// executable section without file contents goes to bss; read-only data goes to the data hunk.
int kind_of(const Section& s) {
    if (!(s.flags & SHF_ALLOC) || s.size == 0) return -1;
    if (s.type == SHT_NOBITS) return KIND_BSS;
    if (s.flags & SHF_EXECINSTR) return KIND_CODE;
    return KIND_DATA;
}

struct Symbol {
    std::string name;
    uint32_t value;
    uint16_t shndx;
    uint8_t info;
};

// Entries are 16 bytes, so index 3 occupies bytes 48 to 63 of the table. The name comes from the
// string table that the symbol table links to, and stays empty if that link is unusable.
bool read_symbol(Elf& elf, const Section& symtab, uint32_t index, Symbol& sym) {
    uint64_t off = uint64_t(index) * 16;
    if (symtab.type != SHT_SYMTAB || off + 16 > symtab.size) return fail(elf, "relocation names a symbol outside the symbol table");
    uint64_t e = symtab.offset + off;
    uint32_t name = elf.u32(e);
    sym.value = elf.u32(e + 4);
    sym.info = elf.file[e + 12];
    sym.shndx = elf.u16(e + 14);
    sym.name.clear();
    if (symtab.link < elf.sections.size() && elf.sections[symtab.link].type != SHT_NOBITS) {
        const Section& strs = elf.sections[symtab.link];
        for (uint64_t k = name; k < strs.size && elf.file[strs.offset + k]; ++k) sym.name += char(elf.file[strs.offset + k]);
    }
    return true;
}

// Call layout first, then relocate; collect_symbols needs layout's results too. The Elf is held by
// reference and must outlive the converter.
struct Converter {
    Elf& elf;
    std::array<Hunk, KIND_COUNT> hunks{};
    std::vector<int> section_kind;  // per section index, -1 when not loaded

    bool layout() {
        section_kind.assign(elf.sections.size(), -1);
        for (size_t i = 0; i < elf.sections.size(); ++i) {
            const Section& s = elf.sections[i];
            int k = kind_of(s);
            if (k < 0) continue;
            if (s.type != SHT_PROGBITS && s.type != SHT_NOBITS && s.type != 14 && s.type != 15)
                return fail(elf, "section " + s.name + " has an unsupported type " + std::to_string(s.type));
            // Once this holds, the 32-bit sums of address and size below cannot wrap.
            if (uint64_t(s.addr) + s.size > 0xFFFFFFFFull) return fail(elf, "section " + s.name + " wraps the address space");
            section_kind[i] = k;
            Hunk& h = hunks[k];
            // The first section of a kind sets both ends; starting from the default base of 0
            // would make the minimum below stay at 0.
            if (!h.present) { h.present = true; h.base = s.addr; h.end = s.addr + s.size; }
            h.base = std::min(h.base, s.addr);
            h.end = std::max(h.end, s.addr + s.size);
        }
        if (!hunks[KIND_CODE].present) return fail(elf, "no code section");
        // Whole spans are compared, so data lying in a gap between two code sections is refused
        // even if no bytes coincide: code at 0-0x100 and 0x200-0x300 spans 0-0x300, which takes in
        // data at 0x100-0x180. Ranges that merely touch pass.
        for (int a = 0; a < KIND_COUNT; ++a)
            for (int b = a + 1; b < KIND_COUNT; ++b)
                if (hunks[a].present && hunks[b].present && hunks[a].base < hunks[b].end && hunks[b].base < hunks[a].end)
                    return fail(elf, std::string("the ") + kind_names[a] + " and " + kind_names[b] + " sections overlap");
        int number = 0;
        for (int k = 0; k < KIND_COUNT; ++k) {
            Hunk& h = hunks[k];
            if (!h.present) continue;
            if (h.end - h.base > MAX_HUNK_BYTES)
                return fail(elf, std::string("the ") + kind_names[k] + " sections span more than 16 MB");
            h.number = number++;
            // Hunk sizes are stored in longwords, so a span of 10 bytes becomes 12. The rounding
            // comes after the overlap test, which therefore ignores padding.
            h.end = h.base + ((h.end - h.base + 3) & ~3u);
            // Zero filling gives defined contents to gaps between sections and to the padding at
            // the end.
            if (&h != &hunks[KIND_BSS]) h.bytes.assign(h.end - h.base, 0);
        }
        for (size_t i = 0; i < elf.sections.size(); ++i) {
            int k = section_kind[i];
            if (k < 0 || k == KIND_BSS) continue;
            const Section& s = elf.sections[i];
            std::copy_n(elf.file.begin() + s.offset, s.size, hunks[k].bytes.begin() + (s.addr - hunks[k].base));
        }
        uint32_t entry = elf.u32(24);
        // A hunk file has no entry point field: AmigaDOS starts at the first byte of the first
        // hunk, which is the code hunk here.
        if (entry != hunks[KIND_CODE].base)
            return fail(elf, "the entry point is not the first byte of the code (put the start-up code first)");
        return true;
    }

    bool relocate() {
        for (const Section& rs : elf.sections) {
            if (rs.type != SHT_RELA && rs.type != SHT_REL) continue;
            if (rs.info >= elf.sections.size() || section_kind[rs.info] < 0) continue;  // debug info and the like
            int src_kind = section_kind[rs.info];
            if (src_kind == KIND_BSS) return fail(elf, "relocations against a bss section");
            if (rs.link >= elf.sections.size()) return fail(elf, "relocation section without a symbol table");
            const Section& symtab = elf.sections[rs.link];
            // Entries with an addend take 12 bytes, those without take 8. The addend is not read,
            // because the linker has already stored the finished value in the field.
            uint32_t entsize = rs.type == SHT_RELA ? 12 : 8;
            Hunk& src = hunks[src_kind];
            const Section& target_sec = elf.sections[rs.info];
            for (uint32_t off = 0; off + entsize <= rs.size; off += entsize) {
                uint64_t e = rs.offset + off;
                // In a linked executable this is an address, not an offset within the section,
                // hence the range check below.
                uint32_t where = elf.u32(e), info = elf.u32(e + 4);
                // The low byte is the type and the rest the symbol index: 0x00000501 is symbol 5,
                // type 1.
                uint32_t type = info & 0xFF, symi = info >> 8;
                if (type == R_68K_NONE) continue;
                if (where < target_sec.addr || where - target_sec.addr >= target_sec.size)
                    return fail(elf, "relocation outside its section " + target_sec.name);
                Symbol sym;
                if (!read_symbol(elf, symtab, symi, sym)) return false;
                int dst_kind = -1;
                // Symbol index 0 means no symbol, so the field is a plain number that does not
                // move with any hunk.
                bool absolute = sym.shndx == SHN_ABS || (symi == 0);
                if (!absolute) {
                    if (sym.shndx == SHN_UNDEF) {
                        // Binding 2 is weak. Such a reference must get no relocation entry, or the
                        // loader would add a hunk address and a test for null would no longer see
                        // zero.
                        if ((sym.info >> 4) == 2 && sym.value == 0) absolute = true;  // unresolved weak: stays 0
                        else return fail(elf, "undefined symbol " + sym.name);
                    } else if (sym.shndx >= SHN_LORESERVE || sym.shndx >= elf.sections.size() || section_kind[sym.shndx] < 0) {
                        return fail(elf, "relocation against symbol " + sym.name + " outside the loaded sections");
                    } else {
                        dst_kind = section_kind[sym.shndx];
                    }
                }
                uint32_t field = where - src.base;
                switch (type) {
                case R_68K_32: {
                    if (field + 4 > src.bytes.size()) return fail(elf, "32-bit relocation runs past its hunk");
                    if (absolute) break;
                    uint8_t* p = src.bytes.data() + field;
                    uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                    // The loader adds the target hunk's address to the field, so the linker's base
                    // comes off first: 0x2010 against a base of 0x2000 leaves 0x10. The hunk is
                    // chosen by symbol, not by value, so a pointer just before its hunk also
                    // works: 0x1FFC gives 0xFFFFFFFC, and the loader's addition wraps back.
                    v -= hunks[dst_kind].base;
                    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
                    src.relocs[uint32_t(hunks[dst_kind].number)].push_back(field);
                    break;
                }
                // The stored distance stays right without a patch when both ends move together;
                // hunks are loaded at unrelated addresses, and an absolute target does not move at
                // all.
                case R_68K_PC32: case R_68K_PC16: case R_68K_PC8:
                    if (absolute || dst_kind != src_kind)
                        return fail(elf, "PC-relative relocation to " + (sym.name.empty() ? std::string("a section") : sym.name) +
                                             " crosses hunks (keep PC-relative references inside one section kind)");
                    break;
                default:
                    return fail(elf, "relocation type " + std::to_string(type) + " at " + target_sec.name + "+" +
                                         std::to_string(where - target_sec.addr) + " is not supported (only 32-bit absolute)");
                }
            }
        }
        return true;
    }

    void collect_symbols() {
        for (const Section& st : elf.sections) {
            if (st.type != SHT_SYMTAB) continue;
            // Entry 0 of an ELF symbol table is the reserved null symbol.
            for (uint32_t i = 1; uint64_t(i) * 16 + 16 <= st.size; ++i) {
                Symbol sym;
                if (!read_symbol(elf, st, i, sym)) return;
                unsigned stype = sym.info & 15;
                if (sym.name.empty() || stype > 2) continue;  // notype, object, func only
                if (sym.shndx == SHN_UNDEF || sym.shndx >= SHN_LORESERVE || sym.shndx >= section_kind.size()) continue;
                int k = section_kind[sym.shndx];
                if (k < 0) continue;
                // Values are stored relative to the hunk, as its load address is not known yet.
                hunks[k].symbols.emplace_back(sym.name, sym.value - hunks[k].base);
            }
        }
    }
};

void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24)); out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8)); out.push_back(uint8_t(v));
}

std::vector<uint8_t> write_hunks(const Converter& c, bool with_symbols) {
    std::vector<uint8_t> out;
    int count = 0;
    for (auto& h : c.hunks) count += h.present;
    put32(out, HUNK_HEADER);
    // Zero ends an empty list of resident libraries; then follow the table size and the first and
    // last hunk numbers. layout insists on code, so count is at least 1 and count - 1 cannot wrap.
    put32(out, 0);
    put32(out, uint32_t(count));
    put32(out, 0);
    put32(out, uint32_t(count - 1));
    for (auto& h : c.hunks)
        if (h.present) put32(out, (h.end - h.base) / 4);
    for (int k = 0; k < KIND_COUNT; ++k) {
        const Hunk& h = c.hunks[k];
        if (!h.present) continue;
        uint32_t longs = (h.end - h.base) / 4;
        if (k == KIND_BSS) {
            put32(out, HUNK_BSS);
            put32(out, longs);
        } else {
            put32(out, k == KIND_CODE ? HUNK_CODE : HUNK_DATA);
            put32(out, longs);
            out.insert(out.end(), h.bytes.begin(), h.bytes.end());
        }
        // Each group is a count, a target hunk and that many offsets. A count of zero ends the
        // block, and no group is empty because relocate creates one by adding an offset.
        if (!h.relocs.empty()) {
            put32(out, HUNK_RELOC32);
            for (auto& [target, offsets] : h.relocs) {
                put32(out, uint32_t(offsets.size()));
                put32(out, target);
                for (uint32_t o : offsets) put32(out, o);
            }
            put32(out, 0);
        }
        if (with_symbols && !h.symbols.empty()) {
            put32(out, HUNK_SYMBOL);
            for (auto& [name, value] : h.symbols) {
                // Name lengths are in longwords: "main" takes 1 with no terminator, "start" takes
                // 2 with three zero bytes. A zero length ends the list, which is why
                // collect_symbols drops empty names.
                uint32_t longs_name = uint32_t((name.size() + 3) / 4);
                put32(out, longs_name);
                std::string padded = name;
                padded.resize(longs_name * 4, '\0');
                out.insert(out.end(), padded.begin(), padded.end());
                put32(out, value);
            }
            put32(out, 0);
        }
        put32(out, HUNK_END);
    }
    return out;
}

int usage() {
    std::fprintf(stderr, "usage: elf2hunk [-s] INPUT.elf OUTPUT\n  -s  write a HUNK_SYMBOL block per hunk\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool with_symbols = false;
    const char* in = nullptr;
    const char* outp = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-s") == 0) with_symbols = true;
        else if (!in) in = argv[i];
        else if (!outp) outp = argv[i];
        else return usage();
    }
    if (!in || !outp) return usage();
    Elf elf;
    if (!read_file(in, elf.file)) {
        std::fprintf(stderr, "elf2hunk: cannot read %s\n", in);
        return 1;
    }
    Converter c{elf, {}, {}};
    // The short-circuit keeps the order of the steps and stops at the first failure, whose message
    // is in elf.error.
    if (!parse_sections(elf) || !c.layout() || !c.relocate()) {
        std::fprintf(stderr, "elf2hunk: %s: %s\n", in, elf.error.c_str());
        return 1;
    }
    if (with_symbols) c.collect_symbols();
    std::vector<uint8_t> out = write_hunks(c, with_symbols);
    FILE* f = std::fopen(outp, "wb");
    if (!f) {
        std::fprintf(stderr, "elf2hunk: cannot create %s\n", outp);
        return 1;
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first in the expression so that it runs even after a failed write; it can
    // itself fail while flushing.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "elf2hunk: cannot write %s\n", outp);
        // A truncated file is removed so that a later build step cannot take it for a finished
        // executable.
        std::remove(outp);
        return 1;
    }
    return 0;
}
