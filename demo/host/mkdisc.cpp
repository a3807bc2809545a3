// mkdisc DATA.iso MUSIC.raw OUT.bin OUT.cue: masters the demo disc as one BIN
// file with its cue sheet.  Track 1 is the ISO image in Mode 1 raw sectors of
// 2,352 bytes (sync, header, user data, EDC and the P/Q error correction of
// the CD-ROM standard); track 2 is the music as CD audio, preceded in the file
// by its two-second pregap of silence (INDEX 00), the music itself starting at
// INDEX 01.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Masters the disc in one pass. main reads both inputs whole, pads them to full sectors, and sends
// each 2,048-byte block through mode1_sector, which frames it and calls ecc_pass twice using the
// tables in T. The silent pregap and music follow unframed, and the cue sheet is built from the
// same sector counts. Write results gather in one flag, reported at the end.
constexpr int RAW = 2352, USER = 2048, PREGAP_SECTORS = 150, LEAD_IN = 150;

struct Tables {
    std::array<uint8_t, 256> f{}, b{};
    std::array<uint32_t, 256> edc{};
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            // f doubles a value in GF(2^8) under polynomial 0x11D, and b undoes i ^ 2i, so b
            // divides by 3. For i = 0x80, j = 0x100 ^ 0x11D = 0x1D, hence b[0x9D] = 0x80.
            const uint32_t j = (i << 1) ^ (i & 0x80 ? 0x11D : 0);
            f[i] = uint8_t(j);
            b[i ^ j] = uint8_t(i);
            uint32_t e = i;
            for (int k = 0; k < 8; ++k) e = (e >> 1) ^ (e & 1 ? 0xD8018001u : 0);
            edc[i] = e;
        }
    }
};
const Tables T;

// Packed decimal for 0 to 99: 59 becomes 0x59.
uint8_t bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }

// One Reed-Solomon product-code pass over the sector from its header (offset 12).
void ecc_pass(const uint8_t* src, int major_count, int minor_count, int major_mult, int minor_inc, uint8_t* dest) {
    const int size = major_count * minor_count;
    for (int major = 0; major < major_count; ++major) {
        // Even and odd majors walk the low and high bytes of 16-bit words. With Q's multiplier of
        // 86, major 3 starts at 1 * 86 + 1 = 87.
        int index = (major >> 1) * major_mult + (major & 1);
        uint8_t a = 0, b = 0;
        for (int minor = 0; minor < minor_count; ++minor) {
            const uint8_t t = src[index];
            index += minor_inc;
            // The Q diagonals run past the end and wrap; one subtraction is enough because the
            // step is smaller than size.
            if (index >= size) index -= size;
            a ^= t;
            b ^= t;
            a = T.f[a];
        }
        // b is the plain XOR and a the sum weighted by powers of two. The first parity byte is (2a
        // ^ b) / 3, and the second makes the whole codeword XOR to zero.
        a = T.b[T.f[a] ^ b];
        dest[major] = a;
        dest[major + major_count] = a ^ b;
    }
}

void mode1_sector(uint8_t* s, const uint8_t* user, long lba) {
    s[0] = 0;
    for (int i = 1; i < 11; ++i) s[i] = 0xFF;
    s[11] = 0;
    // Header addresses count from the start of the lead-in offset, so lba 0 is stored as 00:02:00.
    const long a = lba + LEAD_IN;
    s[12] = bcd(int(a / (60 * 75)));
    s[13] = bcd(int(a / 75 % 60));
    s[14] = bcd(int(a % 75));
    s[15] = 1;
    for (int i = 0; i < USER; ++i) s[16 + i] = user[i];
    uint32_t edc = 0;
    for (int i = 0; i < 16 + USER; ++i) edc = (edc >> 8) ^ T.edc[(edc ^ s[i]) & 0xFF];
    for (int i = 0; i < 4; ++i) s[2064 + i] = uint8_t(edc >> (8 * i));
    // These bytes lie inside the range P covers, so they must be set before the parity passes.
    for (int i = 2068; i < 2076; ++i) s[i] = 0;
    ecc_pass(s + 12, 86, 24, 2, 86, s + 2076);    // P parity
    // Q spans 52 * 43 = 2,236 bytes from the header, which includes the P parity, so P must be
    // computed first.
    ecc_pass(s + 12, 52, 43, 86, 88, s + 2248);   // Q parity
}

std::vector<uint8_t> read_all(const char* path, bool& ok) {
    std::vector<uint8_t> v;
    std::FILE* f = std::fopen(path, "rb");
    ok = f != nullptr;
    if (!f) return v;
    std::array<uint8_t, 65536> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) v.insert(v.end(), buf.begin(), buf.begin() + long(n));
    // fread returns 0 both at end of file and on error; ferror tells them apart. An empty file
    // counts as read.
    ok = !std::ferror(f);
    std::fclose(f);
    return v;
}

std::string msf(long sectors) {
    char t[16];
    std::snprintf(t, sizeof t, "%02ld:%02ld:%02ld", sectors / (60 * 75), sectors / 75 % 60, sectors % 75);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "uso: mkdisc DATI.iso MUSICA.raw USCITA.bin USCITA.cue\n");
        return 2;
    }
    bool ok_iso, ok_music;
    std::vector<uint8_t> iso = read_all(argv[1], ok_iso);
    std::vector<uint8_t> music = read_all(argv[2], ok_music);
    // An ISO 9660 image needs its 16 system sectors and at least one volume descriptor.
    if (!ok_iso || !ok_music || iso.size() < 17 * USER) {
        std::fprintf(stderr, "mkdisc: immagine o musica mancante\n");
        return 1;
    }
    // Rounds up to whole sectors: 34,817 bytes become 18 sectors, 36,864 bytes.
    iso.resize((iso.size() + USER - 1) / USER * USER, 0);
    music.resize((music.size() + RAW - 1) / RAW * RAW, 0);
    const long data_sectors = long(iso.size() / USER);

    std::FILE* bin = std::fopen(argv[3], "wb");
    if (!bin) {
        std::fprintf(stderr, "mkdisc: non riesco a scrivere %s\n", argv[3]);
        return 1;
    }
    bool ok = true;
    std::array<uint8_t, RAW> sector;
    for (long k = 0; k < data_sectors; ++k) {
        mode1_sector(sector.data(), iso.data() + size_t(k) * USER, k);
        ok &= std::fwrite(sector.data(), 1, RAW, bin) == RAW;
    }
    sector.fill(0);
    for (int k = 0; k < PREGAP_SECTORS; ++k) ok &= std::fwrite(sector.data(), 1, RAW, bin) == RAW;
    ok &= std::fwrite(music.data(), 1, music.size(), bin) == music.size();
    // Closing flushes buffered data, so a full disk may show only here.
    ok &= std::fclose(bin) == 0;

    std::string name = argv[3];
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // Cue times are positions in the BIN, without the 150 added in sector headers. With 400 data
    // sectors, INDEX 00 is 00:05:25 and INDEX 01 is 00:07:25.
    const std::string cue = "FILE \"" + name + "\" BINARY\n" +
                            "  TRACK 01 MODE1/2352\n"
                            "    INDEX 01 00:00:00\n"
                            "  TRACK 02 AUDIO\n"
                            "    INDEX 00 " + msf(data_sectors) + "\n" +
                            "    INDEX 01 " + msf(data_sectors + PREGAP_SECTORS) + "\n";
    std::FILE* c = std::fopen(argv[4], "wb");
    ok &= c != nullptr;
    if (c) {
        ok &= std::fwrite(cue.data(), 1, cue.size(), c) == cue.size();
        ok &= std::fclose(c) == 0;
    }
    if (!ok) {
        std::fprintf(stderr, "mkdisc: scrittura non riuscita\n");
        return 1;
    }
    return 0;
}
