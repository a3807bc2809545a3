/* The display: a dual playfield of 320 x 256 low-resolution pixels.
   Playfield 1 (odd planes) is the stage picture from STAGE.BIN, with the
   energy bars drawn into it; its colour 0 is the sky, which the copper
   shades line by line.  Playfield 2 (even planes) lies in front and is drawn
   anew every frame into one of two buffers: the fighters, cut out with their
   masks by the blitter, and the texts.  Hardware sprites show the sun and the
   sparks of the hits. */
#include "game.h"

/* Data files: magic, then big-endian fields (see gen_assets). */
#define FILE_HEADER 16
#define PALETTE_BYTES 32
#define FIGHTER_FRAME_BYTES (4 * FIGHTER_H * FIGHTER_WORDS * 2)
#define FIGHTER_PLANE_BYTES (FIGHTER_H * FIGHTER_WORDS * 2)

#define DIW_TOP 0x2C /* first display line */
#define SKY_END 196  /* the roof hides the sky below this row */
#define BAR_TOP 14
#define BAR_ROWS 8
#define BAR_LEFT_X 16
#define BAR_RIGHT_X 184

#define COPPER_BYTES 4096
#define SPRITE_BYTES 512

enum { SPR_SUN, SPR_SPARK_A, SPR_SPARK_B, SPR_IMAGES };

static u8* stage;       /* the whole file; planes from offset 48 */
static u8* fighters;    /* the whole file; frames from offset 48 */
static u8* sprite_file; /* the whole file */
static u8* pf2[2];      /* two buffers of three planes each */
static u16* copper[2];
static u16* sprite_list[4]; /* sun, spark 0, spark 1, empty */
static const u8* sprite_image[SPR_IMAGES];
static int back;        /* the buffer being drawn */

static u32 rd32(const u8* p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }
static u16 rd16(const u8* p) { return (u16)(p[0] << 8 | p[1]); }

/* Reads a whole data file into chip memory; 0 when it is missing or short. */
static __attribute__((noinline)) u8* load_file(const char* name, u32 min_size, u32* size_out) {
    s32 fh = Open(name, MODE_OLDFILE);
    u8* mem;
    s32 size;
    if (!fh) return 0;
    Seek(fh, 0, OFFSET_END);
    size = Seek(fh, 0, OFFSET_BEGINNING);
    if (size < (s32)min_size) {
        Close(fh);
        return 0;
    }
    mem = (u8*)AllocMem((u32)size, MEMF_CHIP | MEMF_CLEAR);
    if (mem && Read(fh, mem, size) != size) mem = 0; /* the block stays: nothing else is freed either */
    Close(fh);
    if (size_out) *size_out = (u32)size;
    return mem;
}

/* A 24-bit colour into colour register n (0-255): high nibbles, then low. */
static void set_colour(int n, u32 rgb) {
    const u16 bank = (u16)((n >> 5) << 13), base = 0x0C00; /* playfield 2 colours from 8 */
    CUSTOM(0x106) = (u16)(base | bank);
    CUSTOM(0x180 + 2 * (n & 31)) = (u16)((rgb >> 12 & 0xF00) | (rgb >> 8 & 0xF0) | (rgb >> 4 & 0xF));
    CUSTOM(0x106) = (u16)(base | bank | 0x200);
    CUSTOM(0x180 + 2 * (n & 31)) = (u16)((rgb >> 8 & 0xF00) | (rgb >> 4 & 0xF0) | (rgb & 0xF));
    CUSTOM(0x106) = base;
}

/* ---- colour ramps for the copper ---- */
struct ramp_point {
    int y;
    u32 rgb;
};
static const struct ramp_point sky_ramp[] = {
    {0, 0x120A2E}, {70, 0x3C1E62}, {130, 0x9A3C6E}, {170, 0xF07A4C}, {SKY_END, 0xFFC26A}};
static const struct ramp_point bar_ramp[] = {{0, 0xFFF6A0}, {3, 0xFFC030}, {BAR_ROWS - 1, 0xC84A18}};

static u32 ramp(const struct ramp_point* r, int n, int y) {
    int i, k;
    u32 out = 0;
    for (i = 0; i + 1 < n && y > r[i + 1].y; ++i) {
    }
    if (i + 1 >= n) return r[n - 1].rgb;
    for (k = 0; k < 24; k += 8) {
        const int a = (int)(r[i].rgb >> k & 0xFF), b = (int)(r[i + 1].rgb >> k & 0xFF);
        const int span = r[i + 1].y - r[i].y;
        const int v = a + (b - a) * (y - r[i].y) / (span ? span : 1);
        out |= (u32)v << k;
    }
    return out;
}

static u16* cop_move(u16* c, u16 reg, u16 value) {
    c[0] = reg;
    c[1] = value;
    return c + 2;
}
static u16* cop_pointer(u16* c, u16 reg, u32 address) {
    c = cop_move(c, reg, (u16)(address >> 16));
    return cop_move(c, (u16)(reg + 2), (u16)address);
}
/* A 24-bit colour from the copper: high nibbles, then low nibbles with LOCT. */
static u16* cop_colour(u16* c, int reg, u32 rgb) {
    c = cop_move(c, (u16)(0x180 + 2 * reg), (u16)((rgb >> 12 & 0xF00) | (rgb >> 8 & 0xF0) | (rgb >> 4 & 0xF)));
    c = cop_move(c, 0x106, 0x0E00);
    c = cop_move(c, (u16)(0x180 + 2 * reg), (u16)((rgb >> 8 & 0xF00) | (rgb >> 4 & 0xF0) | (rgb & 0xF)));
    return cop_move(c, 0x106, 0x0C00);
}

static void build_copper(int b) {
    u16* c = copper[b];
    const u8* st = stage + FILE_HEADER + PALETTE_BYTES;
    int p, y;
    c = cop_move(c, 0x08E, (u16)(DIW_TOP << 8 | 0x81)); /* DIWSTRT */
    c = cop_move(c, 0x090, 0x2CC1);                      /* DIWSTOP */
    c = cop_move(c, 0x092, 0x0038);                      /* DDFSTRT */
    c = cop_move(c, 0x094, 0x00D0);                      /* DDFSTOP */
    c = cop_move(c, 0x100, 0x6600);                      /* six planes, dual playfield, colour */
    c = cop_move(c, 0x102, 0x0000);
    c = cop_move(c, 0x104, 0x0064);                      /* playfield 2 in front; sprites over both */
    c = cop_move(c, 0x106, 0x0C00);                      /* playfield 2 colours from 8 */
    c = cop_move(c, 0x10C, 0x0011);                      /* sprite colours from 16 */
    c = cop_move(c, 0x1FC, 0x0000);
    c = cop_move(c, 0x108, 0x0000);
    c = cop_move(c, 0x10A, 0x0000);
    for (p = 0; p < 3; ++p) {
        c = cop_pointer(c, (u16)(0x0E0 + 8 * p), (u32)(st + PLANE_BYTES * p));     /* planes 1, 3, 5 */
        c = cop_pointer(c, (u16)(0x0E4 + 8 * p), (u32)(pf2[b] + PLANE_BYTES * p)); /* planes 2, 4, 6 */
    }
    c = cop_pointer(c, 0x120, (u32)sprite_list[0]);
    c = cop_pointer(c, 0x124, (u32)sprite_list[3]);
    c = cop_pointer(c, 0x128, (u32)sprite_list[1]);
    c = cop_pointer(c, 0x12C, (u32)sprite_list[3]);
    c = cop_pointer(c, 0x130, (u32)sprite_list[2]);
    c = cop_pointer(c, 0x134, (u32)sprite_list[3]);
    c = cop_pointer(c, 0x138, (u32)sprite_list[3]);
    c = cop_pointer(c, 0x13C, (u32)sprite_list[3]);
    c = cop_colour(c, 0, ramp(sky_ramp, 5, 0));
    c = cop_colour(c, 7, ramp(bar_ramp, 3, 0));
    /* Every second line down the sky a new shade; the bars get one per line. */
    for (y = 1; y < SKY_END; ++y) {
        const int bar = y >= BAR_TOP && y < BAR_TOP + BAR_ROWS;
        if (!bar && (y & 1)) continue;
        c[0] = (u16)(((DIW_TOP + y) & 0xFF) << 8 | 0x07);
        c[1] = 0xFFFE;
        c += 2;
        if (!(y & 1)) c = cop_colour(c, 0, ramp(sky_ramp, 5, y));
        if (bar) c = cop_colour(c, 7, ramp(bar_ramp, 3, y - BAR_TOP));
    }
    /* Below the sky the border beside the roof turns dark. */
    c[0] = (u16)(((DIW_TOP + SKY_END) & 0xFF) << 8 | 0x07);
    c[1] = 0xFFFE;
    c = cop_colour(c + 2, 0, 0x1A1226);
    c[0] = 0xFFFF;
    c[1] = 0xFFFE;
}

/* A sprite list: control words, the image's lines, the end words. */
static void place_sprite(u16* list, const u8* image, int x, int y) {
    const int lines = rd16(image);
    const int hstart = 0x80 + x, vstart = DIW_TOP + y, vstop = vstart + lines;
    const u8* data = image + 16;
    int l;
    list[0] = (u16)((vstart & 0xFF) << 8 | ((hstart >> 1) & 0xFF));
    list[1] = (u16)((vstop & 0xFF) << 8 | ((vstart >> 8) & 1) << 2 | ((vstop >> 8) & 1) << 1 | (hstart & 1));
    for (l = 0; l < lines; ++l) {
        list[2 + 2 * l] = rd16(data + 4 * l);
        list[3 + 2 * l] = rd16(data + 4 * l + 2);
    }
    list[2 + 2 * lines] = 0;
    list[3 + 2 * lines] = 0;
}

static void sprite_colours(int first, const u8* image) {
    int k;
    for (k = 0; k < 3; ++k) set_colour(first + k, rd32(image + 4 + 4 * k));
}

/* Kept out of the stack frame: a local whose address is taken gives the
   function a frame pointer in a6, which the library calls need themselves. */
static u32 sprite_size;

int video_init(void) {
    u8* mem;
    const u8* p;
    int i, n;
    stage = load_file("VOLTINA:STAGE.BIN", FILE_HEADER + PALETTE_BYTES + 3 * PLANE_BYTES, 0);
    fighters = load_file("VOLTINA:FIGHTERS.BIN", FILE_HEADER + PALETTE_BYTES + 28 * FIGHTER_FRAME_BYTES, 0);
    sprite_file = load_file("VOLTINA:SPRITES.BIN", 8, &sprite_size);
    if (!stage || !fighters || !sprite_file) return 0;
    if (kv_memcmp(stage, "VSTG", 4) || kv_memcmp(fighters, "VFGT", 4) || kv_memcmp(sprite_file, "VSPR", 4)) return 0;

    /* The sprite images, each checked against the file's end. */
    n = rd16(sprite_file + 4);
    if (n < SPR_IMAGES) return 0;
    p = sprite_file + 8;
    for (i = 0; i < SPR_IMAGES; ++i) {
        const int lines = rd16(p);
        if (lines < 1 || lines > 60 || (u32)(p - sprite_file) + 16 + 4 * (u32)lines > sprite_size) return 0;
        sprite_image[i] = p;
        p += 16 + 4 * lines;
    }

    mem = (u8*)AllocMem(2 * 3 * PLANE_BYTES + 2 * COPPER_BYTES + 4 * SPRITE_BYTES, MEMF_CHIP | MEMF_CLEAR);
    if (!mem) return 0;
    pf2[0] = mem;
    pf2[1] = mem + 3 * PLANE_BYTES;
    copper[0] = (u16*)(mem + 6 * PLANE_BYTES);
    copper[1] = (u16*)(mem + 6 * PLANE_BYTES + COPPER_BYTES);
    for (i = 0; i < 4; ++i) sprite_list[i] = (u16*)(mem + 6 * PLANE_BYTES + 2 * COPPER_BYTES + SPRITE_BYTES * (u32)i);

    for (i = 0; i < 8; ++i) set_colour(i, rd32(stage + FILE_HEADER + 4 * i));
    for (i = 1; i < 8; ++i) set_colour(8 + i, rd32(fighters + FILE_HEADER + 4 * i));
    sprite_colours(17, sprite_image[SPR_SUN]);
    sprite_colours(21, sprite_image[SPR_SPARK_A]);
    sprite_colours(25, sprite_image[SPR_SPARK_A]);

    place_sprite(sprite_list[0], sprite_image[SPR_SUN], 252, 104);
    video_spark(0, 0, 0, -1);
    video_spark(1, 0, 0, -1);
    build_copper(0);
    build_copper(1);

    CUSTOM(0x096) = 0x7FFF; /* everything off while the pointers change */
    CUSTOM(0x080) = (u16)((u32)copper[0] >> 16);
    CUSTOM(0x082) = (u16)(u32)copper[0];
    CUSTOM(0x088) = 0;
    CUSTOM(0x096) = 0x87E0; /* DMAEN, BPLEN, COPEN, BLTEN, SPREN, blitter priority */
    back = 1;
    return 1;
}

void video_spark(int n, int x, int y, int frame) {
    u16* list = sprite_list[1 + (n & 1)];
    if (frame < 0) {
        list[0] = list[1] = 0;
        return;
    }
    place_sprite(list, sprite_image[frame & 1 ? SPR_SPARK_B : SPR_SPARK_A], x - 8, y - 8);
}

void video_begin_frame(void) {
    WaitBlit();
    CUSTOM(0x040) = 0x0100; /* D only: clear */
    CUSTOM(0x042) = 0;
    CUSTOM(0x066) = 0;
    CUSTOM(0x054) = (u16)((u32)pf2[back] >> 16);
    CUSTOM(0x056) = (u16)(u32)pf2[back];
    CUSTOM(0x058) = (u16)((3 * SCREEN_H) << 6 | (ROW_BYTES / 2));
}

void video_end_frame(void) {
    WaitBlit();
    CUSTOM(0x080) = (u16)((u32)copper[back] >> 16);
    CUSTOM(0x082) = (u16)(u32)copper[back];
    WaitTOF();
    back ^= 1;
}

void video_fighter(int who, int facing, int pose, int x, int y) {
    const u8* frame = fighters + FILE_HEADER + PALETTE_BYTES +
                      FIGHTER_FRAME_BYTES * (u32)((who * 2 + facing) * POSES + pose);
    int p;
    u16 shift;
    if (x < 0) x = 0;
    if (x > SCREEN_W - 16 * FIGHTER_WORDS) x = SCREEN_W - 16 * FIGHTER_WORDS;
    if (y < 0) y = 0;
    if (y > SCREEN_H - FIGHTER_H) y = SCREEN_H - FIGHTER_H;
    shift = (u16)((x & 15) << 12);
    for (p = 0; p < 3; ++p) {
        u8* dest = pf2[back] + PLANE_BYTES * p + (u32)(y * ROW_BYTES + (x >> 4) * 2);
        const u8* src = frame + FIGHTER_PLANE_BYTES * (u32)(p + 1);
        WaitBlit();
        CUSTOM(0x040) = (u16)(shift | 0x0FCA); /* A mask, B image, C background: AB + (not A)C */
        CUSTOM(0x042) = shift;
        CUSTOM(0x044) = 0xFFFF;
        CUSTOM(0x046) = 0xFFFF;
        CUSTOM(0x064) = 0;
        CUSTOM(0x062) = 0;
        CUSTOM(0x060) = (u16)(ROW_BYTES - 2 * FIGHTER_WORDS);
        CUSTOM(0x066) = (u16)(ROW_BYTES - 2 * FIGHTER_WORDS);
        CUSTOM(0x050) = (u16)((u32)frame >> 16);
        CUSTOM(0x052) = (u16)(u32)frame;
        CUSTOM(0x04C) = (u16)((u32)src >> 16);
        CUSTOM(0x04E) = (u16)(u32)src;
        CUSTOM(0x048) = (u16)((u32)dest >> 16);
        CUSTOM(0x04A) = (u16)(u32)dest;
        CUSTOM(0x054) = (u16)((u32)dest >> 16);
        CUSTOM(0x056) = (u16)(u32)dest;
        CUSTOM(0x058) = (u16)(FIGHTER_H << 6 | FIGHTER_WORDS);
    }
}

/* ---- texts ---- */
int text_length(const char* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

/* A glyph row (5 pixels, bit 4 leftmost) widened to `scale` pixels each, in
   the top bits of a long, one blank pixel column before it. */
static u32 widen(u32 row, int scale) {
    u32 out = 0;
    int c, k, bit = 31 - scale;
    for (c = 4; c >= 0; --c)
        for (k = 0; k < scale; ++k, --bit)
            if (row >> c & 1) out |= 1UL << bit;
    return out;
}

static void put_byte(u8* planes, int y, int col, u8 glyph, u8 halo, int colour) {
    const u8 edge = (u8)(halo & ~glyph);
    int p;
    if (y < 0 || y >= SCREEN_H || col < 0 || col >= ROW_BYTES || !(glyph | edge)) return;
    for (p = 0; p < 3; ++p) {
        u8* d = planes + PLANE_BYTES * p + y * ROW_BYTES + col;
        u8 v = (u8)(*d & ~(glyph | edge));
        if (colour >> p & 1) v |= glyph;
        if (INK >> p & 1) v |= edge;
        *d = v;
    }
}

void video_text(int col, int y, const char* s, int scale, int colour) {
    u8* planes = pf2[back];
    u32 rows[7 * 3 + 2];
    if (scale < 1) scale = 1;
    if (scale > 3) scale = 3;
    for (; *s; ++s, col += scale) {
        const u8* g = font_glyph(*s);
        const int h = 7 * scale;
        int r, k, b;
        if (!g) continue;
        rows[0] = rows[h + 1] = 0;
        for (r = 0; r < 7; ++r)
            for (k = 0; k < scale; ++k) rows[1 + r * scale + k] = widen(g[r], scale);
        /* Each output row: the glyph and a one-pixel dark halo around it. */
        for (r = 0; r < h + 2; ++r) {
            u32 near = rows[r];
            u32 halo;
            if (r > 0) near |= rows[r - 1];
            if (r < h + 1) near |= rows[r + 1];
            halo = near | near << 1 | near >> 1;
            for (b = 0; b < scale; ++b)
                put_byte(planes, y - 1 + r, col + b, (u8)(rows[r] >> (24 - 8 * b)), (u8)(halo >> (24 - 8 * b)), colour);
        }
    }
}

void video_text_centred(int y, const char* s, int scale, int colour) {
    const int col = (ROW_BYTES - text_length(s) * scale) / 2;
    video_text(col < 0 ? 0 : col, y, s, scale, colour);
}

/* ---- the bars, drawn into the stage's planes ---- */
static void stage_run(int x0, int x1, int y, int colour) {
    u8* planes = stage + FILE_HEADER + PALETTE_BYTES;
    int x, p;
    for (x = x0; x <= x1; ++x) {
        const u8 bit = (u8)(0x80 >> (x & 7));
        for (p = 0; p < 3; ++p) {
            u8* d = planes + PLANE_BYTES * p + y * ROW_BYTES + (x >> 3);
            if (colour >> p & 1) *d |= bit;
            else *d &= (u8)~bit;
        }
    }
}

static void draw_bar(int x, int fill, int from_right) {
    int y;
    if (fill < 0) { /* no bar: the sky shows through */
        for (y = BAR_TOP - 1; y <= BAR_TOP + BAR_ROWS; ++y) stage_run(x - 1, x + BAR_MAX, y, 0);
        return;
    }
    if (fill > BAR_MAX) fill = BAR_MAX;
    for (y = BAR_TOP - 1; y <= BAR_TOP + BAR_ROWS; ++y) {
        if (y == BAR_TOP - 1 || y == BAR_TOP + BAR_ROWS) {
            stage_run(x - 1, x + BAR_MAX, y, 5);
            continue;
        }
        stage_run(x - 1, x - 1, y, 5);
        stage_run(x + BAR_MAX, x + BAR_MAX, y, 5);
        if (from_right) {
            if (fill < BAR_MAX) stage_run(x, x + BAR_MAX - 1 - fill, y, 1);
            if (fill) stage_run(x + BAR_MAX - fill, x + BAR_MAX - 1, y, 7);
        } else {
            if (fill) stage_run(x, x + fill - 1, y, 7);
            if (fill < BAR_MAX) stage_run(x + fill, x + BAR_MAX - 1, y, 1);
        }
    }
}

void video_bars(int left, int right) {
    static int shown_left = -1, shown_right = -1;
    if (left != shown_left) draw_bar(BAR_LEFT_X, left, 1);
    if (right != shown_right) draw_bar(BAR_RIGHT_X, right, 0);
    shown_left = left;
    shown_right = right;
}

/* Round wins as small lamps under the bars, drawn on playfield 2. */
void video_round_marks(int left_won, int right_won) {
    int i;
    for (i = 0; i < 2; ++i) {
        video_text(BAR_LEFT_X / 8 + BAR_MAX / 8 - 1 - i, BAR_TOP + BAR_ROWS + 4, i < left_won ? "*" : ".", 1,
                   i < left_won ? AMBER : BRASS);
        video_text(BAR_RIGHT_X / 8 + i, BAR_TOP + BAR_ROWS + 4, i < right_won ? "*" : ".", 1,
                   i < right_won ? AMBER : BRASS);
    }
}
