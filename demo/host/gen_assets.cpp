// gen_assets DIR: draws the demo's pictures in code and writes them as the
// game's data files, in the planar layouts the 68k program hands straight to
// the chipset:
//   STAGE.BIN     the rooftop stage, 320x256, 3 bitplanes (playfield 1)
//   FIGHTERS.BIN  both fighters, 7 poses, both facings, 48x64 with a mask
//                 and 3 bitplanes each (blitted into playfield 2)
//   SPRITES.BIN   the sun and two spark frames for the hardware sprites
// All numbers are big-endian.  See demo/game/assets.h for the layouts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// ---- an indexed canvas and a few shapes ----
struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    Canvas(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_), 0) {}
    uint8_t get(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : px[size_t(y) * size_t(w) + size_t(x)]; }
    void set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
    }
};

void rect(Canvas& c, int x0, int y0, int x1, int y1, uint8_t col) {  // inclusive
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) c.set(x, y, col);
}

void ellipse(Canvas& c, double cx, double cy, double rx, double ry, uint8_t col) {
    for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
        for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) c.set(x, y, col);
        }
}

// A thick segment with round ends.
void limb(Canvas& c, double x0, double y0, double x1, double y1, double r, uint8_t col) {
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = int(std::min(y0, y1) - r) - 1; y <= int(std::max(y0, y1) + r) + 1; ++y)
        for (int x = int(std::min(x0, x1) - r) - 1; x <= int(std::max(x0, x1) + r) + 1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
            if (ex * ex + ey * ey <= r * r) c.set(x, y, col);
        }
}

// A dark outline one pixel wide around everything drawn so far.
void outline(Canvas& c, uint8_t col) {
    Canvas copy = c;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            if (copy.get(x, y)) continue;
            if (copy.get(x - 1, y) || copy.get(x + 1, y) || copy.get(x, y - 1) || copy.get(x, y + 1)) c.set(x, y, col);
        }
}

// ---- output ----
struct Out {
    std::vector<uint8_t> b;
    void u8(unsigned v) { b.push_back(uint8_t(v)); }
    void u16(unsigned v) { u8(v >> 8), u8(v); }
    void u32(uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
    void tag(const char* t) { for (int i = 0; i < 4; ++i) u8(uint8_t(t[i])); }
};

// Bitplane `plane` of the canvas, `words` 16-bit words per row; `mask`
// gives a plane of every non-zero pixel instead.
void put_plane(Out& o, const Canvas& c, int words, int plane, bool mask) {
    for (int y = 0; y < c.h; ++y)
        for (int wd = 0; wd < words; ++wd) {
            unsigned v = 0;
            for (int bit = 0; bit < 16; ++bit) {
                const uint8_t p = c.get(wd * 16 + bit, y);
                const bool on = mask ? p != 0 : ((p >> plane) & 1) != 0;
                if (on) v |= 0x8000u >> bit;
            }
            o.u16(v);
        }
}

bool write_file(const std::string& path, const Out& o) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(o.b.data(), 1, o.b.size(), f) == o.b.size();
    return std::fclose(f) == 0 && ok;
}

// ---- the stage ----
// Colours of playfield 1.  0 is the sky: the copper paints it line by line.
// 7 is the fill of the energy bars, also coloured by the copper.
constexpr std::array<uint32_t, 8> STAGE_PALETTE = {0x000000, 0x1A1226, 0x6C4C8C, 0x3A2A5C,
                                                    0x7C4A3A, 0xC88A5A, 0xFFD27A, 0xF0C040};
constexpr int STAGE_W = 320, STAGE_H = 256;
constexpr int HORIZON = 150;  // top of the far hills
constexpr int ROOF_Y = 196;   // the roof's front edge: the fighters stand just below it

Canvas draw_stage() {
    Canvas c(STAGE_W, STAGE_H);
    // Far hills: a sum of slow waves.
    for (int x = 0; x < STAGE_W; ++x) {
        const double t = x / double(STAGE_W);
        const int top = HORIZON + int(10 * std::sin(t * 6.3 + 0.5) + 6 * std::sin(t * 17.0 + 1.3) + 3 * std::sin(t * 41.0));
        for (int y = top; y < ROOF_Y; ++y) c.set(x, y, 2);
    }
    // Town: houses of varied heights with lit windows.
    uint32_t seed = 12345;
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    for (int x = -6; x < STAGE_W;) {
        const int w = 18 + rnd(22), top = 128 + rnd(44);
        rect(c, x, top, x + w - 2, ROOF_Y - 1, 3);
        if (rnd(3) == 0) {  // a pointed roof
            for (int k = 0; k < w / 2; ++k) rect(c, x + k, top - k / 2 - 1, x + w - 2 - k, top - k / 2 - 1, 3);
        }
        for (int wy = top + 5; wy < ROOF_Y - 8; wy += 9)
            for (int wx = x + 3; wx < x + w - 6; wx += 7)
                if (rnd(5) < 2) rect(c, wx, wy, wx + 2, wy + 3, 6);
        x += w;
    }
    // The roof we stand on: tiles in perspective, a bright front edge.
    for (int y = ROOF_Y; y < STAGE_H; ++y)
        for (int x = 0; x < STAGE_W; ++x) {
            const int depth = y - ROOF_Y;  // 0 far .. 59 near
            const double spread = 1.0 + depth / 24.0;
            const int column = int(std::floor((x - STAGE_W / 2) / (22.0 * spread)));
            const double fx = (x - STAGE_W / 2) / (22.0 * spread) - column;
            const int row_band = int(std::sqrt(depth * 6.0));
            uint8_t col = 4;
            if (fx < 0.06 || row_band % 4 == 0) col = 1;
            else if ((column + row_band / 4) % 2 == 0 && depth > 2) col = 5;
            if (depth < 2) col = 5;
            c.set(x, y, col);
        }
    // Chimneys on the far roof line and an antenna.
    const std::array<int, 3> chimneys = {28, 212, 292};
    for (int x : chimneys) {
        rect(c, x, ROOF_Y - 22, x + 12, ROOF_Y - 1, 1);
        rect(c, x - 2, ROOF_Y - 25, x + 14, ROOF_Y - 22, 1);
    }
    limb(c, 120, ROOF_Y - 1, 120, ROOF_Y - 38, 0.8, 1);
    limb(c, 112, ROOF_Y - 32, 128, ROOF_Y - 32, 0.8, 1);
    limb(c, 115, ROOF_Y - 26, 125, ROOF_Y - 26, 0.8, 1);
    return c;
}

// ---- the fighters ----
// Colours of playfield 2 (registers 8-15); 0 is transparent.
constexpr std::array<uint32_t, 8> FIGHTER_PALETTE = {0x000000, 0x141018, 0xE0B070, 0x2FA0B4,
                                                      0xA8F0F0, 0xD0602A, 0xFFB248, 0xFFFFFF};
enum : uint8_t { INK = 1, BRASS = 2, TEAL = 3, ICE = 4, COPPER = 5, AMBER = 6, WHITE = 7 };
constexpr int FW = 48, FH = 64, FWORDS = 4;  // one spare word per row for the blitter's shift
constexpr int POSES = 7;                      // idle, walk, walk, jump, strike, hurt, down

// A pose: positions of the joints relative to the feet's centre (x right,
// y up), facing right.
struct Pose {
    double hip_x, hip_y, lean;          // lean: shoulders ahead of the hips
    double fhand_x, fhand_y, bhand_x, bhand_y;
    double ffoot_x, ffoot_y, bfoot_x, bfoot_y;
};
constexpr std::array<Pose, POSES> POSE = {{
    {0, 24, 1, 9, 30, -6, 28, 5, 0, -5, 0},       // idle: guard up
    {0, 25, 2, 10, 31, -8, 27, 9, 0, -3, 3},      // walk 1
    {0, 24, 2, 7, 29, -4, 29, -1, 3, 6, 0},       // walk 2
    {0, 28, 0, 8, 44, -8, 42, 7, 12, -6, 10},     // jump: knees up, arms high
    {2, 23, 6, 22, 35, -7, 28, 8, 0, -7, 0},      // strike: front arm out
    {-3, 23, -6, 3, 38, -10, 36, 4, 0, -6, 0},    // hurt: thrown back
    {-4, 6, -14, 8, 4, -14, 6, 10, 0, -12, 0},    // down: flat on the roof
}};

// Pip: slim, teal body, round pale head with a visor; a brass wind-up key.
// Brasca: squat, copper body, a small amber dome and a spout on the front.
void draw_fighter(Canvas& c, int who, int pose) {
    const Pose& p = POSE[size_t(pose)];
    const double fx = FW / 2.0, fy = FH - 1.0;  // feet centre on the canvas
    auto X = [&](double x) { return fx + x; };
    auto Y = [&](double y) { return fy - y; };
    const bool down = pose == 6;
    const double body_len = down ? 4 : 14;
    const double sh_x = p.hip_x + p.lean, sh_y = p.hip_y + (down ? 2 : body_len);
    const uint8_t main = who == 0 ? TEAL : COPPER, accent = who == 0 ? ICE : AMBER;
    const double limb_r = who == 0 ? 2.2 : 2.8;

    // Back limbs in the darker colour.
    limb(c, X(p.hip_x - 2), Y(p.hip_y), X(p.bfoot_x), Y(p.bfoot_y + 1), limb_r, BRASS);
    limb(c, X(sh_x - 2), Y(sh_y - 1), X(p.bhand_x), Y(p.bhand_y), limb_r * 0.9, BRASS);
    ellipse(c, X(p.bfoot_x), Y(p.bfoot_y + 1), 3.5, 2, INK);

    // Body.
    if (who == 0) {
        limb(c, X(p.hip_x), Y(p.hip_y), X(sh_x), Y(sh_y), down ? 5 : 6, main);
        // Wind-up key on the back.
        const double kx = X((p.hip_x + sh_x) / 2 - (down ? 0 : 7)), ky = Y((p.hip_y + sh_y) / 2 + (down ? 7 : 0));
        limb(c, kx, ky, kx - (down ? 0 : 4), ky - (down ? 4 : 0), 1.2, BRASS);
        ellipse(c, kx - (down ? 0 : 6), ky - (down ? 6 : 0), 2.5, 2.5, BRASS);
    } else {
        ellipse(c, X((p.hip_x + sh_x) / 2), Y((p.hip_y + sh_y) / 2 + 1), down ? 12 : 10, down ? 6 : 10, main);
        // The spout.
        const double sx = X(sh_x + (down ? 2 : 8)), sy = Y(sh_y - 6);
        limb(c, sx, sy, sx + (down ? 0 : 5), sy - (down ? 0 : 4), 1.6, accent);
        // Rivets.
        ellipse(c, X(sh_x - 3), Y(sh_y - 5), 1, 1, accent);
        ellipse(c, X(sh_x - 3), Y(sh_y - 10), 1, 1, accent);
    }

    // Head.
    const double hx = X(sh_x + (down ? -9 : 1)), hy = Y(sh_y + (down ? -1 : 8));
    if (who == 0) {
        ellipse(c, hx, hy, 7.5, 7.5, accent);
        rect(c, int(hx) + 1, int(hy) - 2, int(hx) + 6, int(hy) + 1, INK);  // visor
        rect(c, int(hx) + 3, int(hy) - 1, int(hx) + 4, int(hy), WHITE);     // eye
        limb(c, hx - 1, hy - 7, hx - 3, hy - 11, 0.8, BRASS);                // antenna
        ellipse(c, hx - 3, hy - 12, 1.5, 1.5, WHITE);
    } else {
        ellipse(c, hx, hy + 2, 7, 5, accent);
        rect(c, int(hx) - 6, int(hy) + 3, int(hx) + 6, int(hy) + 4, main);  // brim
        ellipse(c, hx, hy - 3, 2, 2, accent);                               // knob
        rect(c, int(hx) + 2, int(hy), int(hx) + 4, int(hy) + 1, WHITE);     // eye
    }

    // Front limbs.
    limb(c, X(p.hip_x + 2), Y(p.hip_y), X(p.ffoot_x), Y(p.ffoot_y + 1), limb_r, who == 0 ? main : uint8_t(COPPER));
    ellipse(c, X(p.ffoot_x + 1), Y(p.ffoot_y + 1), 4, 2, INK);
    limb(c, X(sh_x + 1), Y(sh_y - 1), X(p.fhand_x), Y(p.fhand_y), limb_r * 0.9, accent);
    ellipse(c, X(p.fhand_x), Y(p.fhand_y), pose == 4 ? 3.5 : 2.8, pose == 4 ? 3.5 : 2.8, WHITE);  // fist

    if (pose == 5) {  // hurt: the eye squeezed shut
        rect(c, int(hx) + 1, int(hy) - 1, int(hx) + 5, int(hy), INK);
    }
    outline(c, INK);
}

Canvas mirrored(const Canvas& c) {
    Canvas m(c.w, c.h);
    // The fighter spans columns 0..FW-1; mirror about the frame's centre.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < FW; ++x) m.set(FW - 1 - x, y, c.get(x, y));
    return m;
}

// ---- the hardware sprites: 16 pixels wide, colours 1-3 ----
struct SpriteImage {
    int lines;
    std::array<uint32_t, 3> colours;
    Canvas pixels;
};

SpriteImage sun() {
    SpriteImage s{16, {0xFFE9A0, 0xFFB347, 0xFFFFF0}, Canvas(16, 16)};
    ellipse(s.pixels, 8, 8, 7.8, 7.8, 2);
    ellipse(s.pixels, 8, 8, 6.4, 6.4, 1);
    ellipse(s.pixels, 6, 6, 2.2, 2.2, 3);
    return s;
}

SpriteImage spark(int frame) {
    SpriteImage s{16, {0xFFFFFF, 0xFFE040, 0xFF7020}, Canvas(16, 16)};
    const double r = frame == 0 ? 7.5 : 6.0;
    for (int k = 0; k < 8; ++k) {
        const double a = k * 3.14159265 / 4 + (frame ? 0.39 : 0);
        const double len = k % 2 ? r * 0.6 : r;
        limb(s.pixels, 8, 8, 8 + len * std::cos(a), 8 + len * std::sin(a), 1.0, k % 2 ? 3 : 2);
    }
    ellipse(s.pixels, 8, 8, 2.5, 2.5, 1);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: gen_assets CARTELLA\n");
        return 2;
    }
    const std::string dir = argv[1];

    Out stage;
    stage.tag("VSTG");
    stage.u16(STAGE_W), stage.u16(STAGE_H), stage.u16(3), stage.u16(0), stage.u32(0);
    for (uint32_t c : STAGE_PALETTE) stage.u32(c);
    const Canvas s = draw_stage();
    for (int p = 0; p < 3; ++p) put_plane(stage, s, STAGE_W / 16, p, false);

    Out fighters;
    fighters.tag("VFGT");
    fighters.u16(2 * 2 * POSES), fighters.u16(FWORDS), fighters.u16(FH), fighters.u16(0), fighters.u32(0);
    for (uint32_t c : FIGHTER_PALETTE) fighters.u32(c);
    // Frame (who * 2 + facing) * POSES + pose; facing 0 is right.
    for (int who = 0; who < 2; ++who)
        for (int facing = 0; facing < 2; ++facing)
            for (int pose = 0; pose < POSES; ++pose) {
                Canvas f(FWORDS * 16, FH);
                draw_fighter(f, who, pose);
                if (facing) f = mirrored(f);
                put_plane(fighters, f, FWORDS, 0, true);
                for (int p = 0; p < 3; ++p) put_plane(fighters, f, FWORDS, p, false);
            }

    Out sprites;
    sprites.tag("VSPR");
    const std::array<SpriteImage, 3> images = {sun(), spark(0), spark(1)};
    sprites.u16(uint16_t(images.size())), sprites.u16(0);
    for (const SpriteImage& im : images) {
        sprites.u16(uint16_t(im.lines)), sprites.u16(0);
        for (uint32_t c : im.colours) sprites.u32(c);
        for (int y = 0; y < im.lines; ++y) {
            unsigned a = 0, b = 0;
            for (int x = 0; x < 16; ++x) {
                const uint8_t p = im.pixels.get(x, y);
                if (p & 1) a |= 0x8000u >> x;
                if (p & 2) b |= 0x8000u >> x;
            }
            sprites.u16(a), sprites.u16(b);
        }
    }

    if (!write_file(dir + "/STAGE.BIN", stage) || !write_file(dir + "/FIGHTERS.BIN", fighters) ||
        !write_file(dir + "/SPRITES.BIN", sprites)) {
        std::fprintf(stderr, "gen_assets: non riesco a scrivere in %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
