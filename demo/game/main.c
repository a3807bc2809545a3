/* Voltina: the game's flow.  A title that waits for Play; rounds of sixty
   seconds, two won rounds take the match; Play pauses.  Player 1 is game
   port 1, player 2 game port 0, both read through lowlevel's ReadJoyPort.
   The match wins of each fighter are kept in nonvolatile storage. */
#include "game.h"

/* ReadJoyPort bits. */
#define JP_RIGHT (1UL << 0)
#define JP_LEFT (1UL << 1)
#define JP_DOWN (1UL << 2)
#define JP_UP (1UL << 3)
#define JP_PLAY (1UL << 17)
#define JP_RED (1UL << 22)
#define JP_BLUE (1UL << 23)

/* Positions in sixteenths of a pixel. */
#define SUB 16
#define FLOOR_Y 236 /* the feet's row on screen */
/* A figure is 48 pixels wide and centred on x, so 28 and 292 keep its columns between 4 and 316,
   inside the 320 of the screen. */
#define X_MIN (28 * SUB)
#define X_MAX (292 * SUB)
/* In sixteenths of a pixel per frame: 28 is 1.75 pixels. */
#define WALK_SPEED 28
#define JUMP_SPEED 138
#define GRAVITY 7
#define BODY_GAP (30 * SUB)

#define STRIKE_FRAMES 18
#define STRIKE_ACTIVE 11 /* the strike lands when its timer reaches this */
#define HURT_FRAMES 16
/* Out of an energy of 120, ten strikes from the floor, eight from the air or sixty blocked ones
   bring a fighter down. */
#define DAMAGE 12
#define AIR_DAMAGE 15
#define BLOCK_DAMAGE 2
#define ROUND_SECONDS 60
#define ROUNDS_TO_WIN 2
/* A drawn round gives nobody a mark, so without this limit a match of draws would not end. */
#define MAX_ROUNDS 5

static const char* const names[2] = {"PIP", "BRASCA"};

/* strike, hurt and spark are countdowns in frames, 0 meaning idle. down stays set until
   place_fighters clears it. */
struct fighter {
    s32 x, y, vx, vy; /* y: height above the floor */
    int facing;       /* 0 right, 1 left */
    int strike, hurt, spark, spark_x, spark_y;
    int energy;
    int rounds;
    /* Counts frames of movement on the floor; pose_of takes the walking step from it. */
    int walk;
    int guard;
    int down;
    u32 pad, prev_pad;
};

static struct fighter f[2];

enum { ST_TITLE, ST_INTRO, ST_FIGHT, ST_ROUND_END, ST_MATCH_END };
/* state_timer counts the frames of the current state, round_frames those of the fight alone. Both
   stand still during a pause. */
static int state, state_timer, round_no, round_frames, paused;
/* In ST_MATCH_END it holds the winner of the match instead. */
static int round_winner; /* 0, 1, or -1 for none */
static u32 frame_count;

/* ---- the win count in nonvolatile storage ---- */
struct save {
    u8 magic[2];
    u16 wins[2];
    u16 check;
    u8 spare[2];
}; /* 10 bytes: one unit of StoreNV */

static struct save save;
static const char nv_app[] = "VOLTINA";
static const char nv_item[] = "WINS";

/* Multiplication binds tighter than ^, and the result is cut to 16 bits. Wins of 1 and 2 give
   0x5A17 ^ 31 ^ 14 = 0x5A06. */
static u16 save_check(const struct save* s) { return (u16)(0x5A17 ^ s->wins[0] * 31 ^ s->wins[1] * 7); }

/* Starts from zero wins and takes over the stored ones only if both the tag letters and the
   checksum match, so a missing or damaged item counts as 0 and 0. GetCopyNV hands over a copy that
   must be freed, whether it was accepted or not. */
static void save_load(void) {
    const struct save* stored = (const struct save*)GetCopyNV(nv_app, nv_item, 1);
    kv_memset(&save, 0, sizeof save);
    save.magic[0] = 'V';
    save.magic[1] = 'W';
    if (stored) {
        if (stored->magic[0] == 'V' && stored->magic[1] == 'W' && stored->check == save_check(stored)) {
            save.wins[0] = stored->wins[0];
            save.wins[1] = stored->wins[1];
        }
        FreeNVData((void*)stored);
    }
    save.check = save_check(&save);
}

static void save_store(void) {
    save.check = save_check(&save);
    /* StoreNV takes the length in units of ten bytes, so struct save must stay within 10 bytes
       while this says 1. The last argument keeps system requesters from appearing. */
    StoreNV(nv_app, nv_item, &save, 1, 1);
}

/* ---- fighters ---- */
static void place_fighters(void) {
    int i;
    for (i = 0; i < 2; ++i) {
        f[i].x = (i ? 230 : 90) * SUB;
        f[i].y = f[i].vx = f[i].vy = 0;
        f[i].facing = i;
        /* rounds and the pads are left alone: the marks must outlast a round, and a button still
           held must not look newly pressed. */
        f[i].strike = f[i].hurt = f[i].spark = f[i].walk = f[i].guard = f[i].down = 0;
        f[i].energy = BAR_MAX;
        /* The spark timers were just zeroed, so fighter_move would no longer hide a spark that was
           showing. */
        video_spark(i, 0, 0, -1);
    }
}

/* True only in the frame the button goes down. This relies on game_frame moving pad to prev_pad
   exactly once per frame. */
static int pressed(const struct fighter* p, u32 bit) { return (p->pad & bit) && !(p->prev_pad & bit); }

/* The fist is 24 pixels ahead of the striker's centre and 34 above the feet. It lands within 15
   pixels of the other's centre and 4 to 56 above the other's feet. Two fighters kept 30 pixels
   apart by separate are in reach, as the fist is then 6 pixels from the centre. */
static void hit_check(int i) {
    struct fighter* a = &f[i];
    struct fighter* b = &f[1 - i];
    const s32 fist_x = a->x + (a->facing ? -24 : 24) * SUB;
    const s32 fist_y = a->y + 34 * SUB;
    s32 dx = fist_x - b->x;
    if (dx < 0) dx = -dx;
    if (b->down || dx > 15 * SUB || fist_y < b->y + 4 * SUB || fist_y > b->y + 56 * SUB) return;
    if (b->guard) {
        b->energy -= BLOCK_DAMAGE;
        b->vx = a->facing ? -20 : 20;
        sound_play(1 - i, SFX_BLOCK);
    } else {
        b->energy -= a->y > 0 ? AIR_DAMAGE : DAMAGE;
        b->hurt = HURT_FRAMES;
        /* A hit cancels the other's strike. Fighter 0 moves first, so if both strikes would land
           in the same frame, only that of fighter 0 does. */
        b->strike = 0;
        b->vx = a->facing ? -56 : 56;
        sound_play(i, SFX_HIT);
    }
    a->spark = 10;
    a->spark_x = (int)(fist_x / SUB);
    /* Heights grow upwards and screen rows downwards: a strike from the floor puts the spark at
       row 236 - 34 = 202. */
    a->spark_y = FLOOR_Y - (int)(fist_y / SUB);
    if (b->energy <= 0) {
        b->energy = 0;
        b->down = 1;
        b->hurt = 0;
        sound_play(2, SFX_KO);
    }
}

/* With controlled 0 the pad is ignored, but timers, sliding and falling go on, so a jump begun in
   the fight still comes down after the round ends. */
static void fighter_move(int i, int controlled) {
    struct fighter* p = &f[i];
    const struct fighter* o = &f[1 - i];
    /* Taken once, before a jump can start, so the frame of take-off still counts as on the floor
       below. */
    const int on_floor = p->y == 0 && p->vy == 0;
    u32 pad = controlled ? p->pad : 0;

    p->guard = 0;
    if (p->down) pad = 0;
    if (p->hurt) {
        --p->hurt;
        pad = 0;
    }
    if (on_floor) {
        /* Facing is frozen during a strike, so the fist stays on the side where it started. */
        if (!p->strike && !p->down) p->facing = o->x < p->x;
        if (p->hurt || p->down) {
            /* The knockback fades by an eighth a frame, rounded towards zero: 56, 49, 42, 36. In
               the air the speed is kept. */
            p->vx = p->vx * 7 / 8;
        } else if (pad & JP_LEFT) {
            p->vx = -WALK_SPEED;
        } else if (pad & JP_RIGHT) {
            p->vx = WALK_SPEED;
        } else {
            p->vx = 0;
        }
        if (p->strike) p->vx = 0;
        /* Walking away from the other fighter guards. */
        p->guard = !p->strike && ((p->facing && (pad & JP_RIGHT)) || (!p->facing && (pad & JP_LEFT)));
        /* This tests the button held, not newly pressed, so holding it jumps again after landing.
           A strike needs a new press. */
        if (!p->strike && (pad & (JP_UP | JP_BLUE)) && controlled && !p->down && !p->hurt) {
            p->vy = JUMP_SPEED;
            sound_play(i, SFX_SWING);
        }
        if (controlled && pressed(p, JP_RED) && !p->strike && !p->hurt && !p->down) {
            p->strike = STRIKE_FRAMES;
            sound_play(i, SFX_SWING);
        }
    } else if (controlled && pressed(p, JP_RED) && !p->strike && !p->hurt && !p->down) {
        p->strike = STRIKE_FRAMES;
        sound_play(i, SFX_SWING);
    }

    if (p->strike) {
        /* The timer is set to 18 and already counts down in the same frame, so it passes 11 in the
           seventh frame. Testing for equality gives each strike one single check. */
        if (--p->strike == STRIKE_ACTIVE) hit_check(i);
    }
    if (p->spark) {
        --p->spark;
        /* A spark set to 10 by the hit above is 9 by now. The picture then changes every two
           frames, and at 0 the -1 hides it. */
        video_spark(i, p->spark_x, p->spark_y, p->spark ? (p->spark >> 1) & 1 : -1);
    }

    p->x += p->vx;
    if (p->vy || p->y > 0) {
        /* The height changes before gravity acts. A jump adds 138, 131, 124 and so on, peaks after
           20 frames at 1430 sixteenths, about 89 pixels, and lands in the 41st. */
        p->y += p->vy;
        p->vy -= GRAVITY;
        if (p->y <= 0) {
            p->y = 0;
            p->vy = 0;
        }
    }
    if (p->x < X_MIN) p->x = X_MIN;
    if (p->x > X_MAX) p->x = X_MAX;
    if (on_floor && p->vx) p->walk += 1;
}

/* The two bodies never overlap on the floor. */
static void separate(void) {
    s32 d = f[1].x - f[0].x;
    s32 need;
    /* A fighter more than 20 pixels up may pass over the other, and one lying down does not push. */
    if (f[0].y > 20 * SUB || f[1].y > 20 * SUB || f[0].down || f[1].down) return;
    need = BODY_GAP - (d < 0 ? -d : d);
    if (need <= 0) return;
    if (d >= 0) {
        f[0].x -= need / 2;
        /* Taking the remainder keeps an odd amount whole: 79 is split into 39 and 40. */
        f[1].x += need - need / 2;
    } else {
        f[0].x += need / 2;
        f[1].x -= need - need / 2;
    }
    /* What one fighter would go past the edge is given to the other, so the gap holds at the wall.
       Pushed to 408 with a minimum of 448, fighter 0 returns to 448 and fighter 1 moves 40 further
       right. The other must be moved first, while the overshoot can still be read from x. */
    if (f[0].x < X_MIN) f[1].x += X_MIN - f[0].x, f[0].x = X_MIN;
    if (f[1].x < X_MIN) f[0].x += X_MIN - f[1].x, f[1].x = X_MIN;
    if (f[0].x > X_MAX) f[1].x -= f[0].x - X_MAX, f[0].x = X_MAX;
    if (f[1].x > X_MAX) f[0].x -= f[1].x - X_MAX, f[1].x = X_MAX;
}

/* The order is the priority: a hurt fighter in the air shows the hurt pose, not the jump. */
static int pose_of(const struct fighter* p) {
    if (p->down) return POSE_DOWN;
    if (p->hurt) return POSE_HURT;
    if (p->strike) return POSE_STRIKE;
    if (p->y > 0) return POSE_JUMP;
    /* Bit 3 of walk swaps the two steps every eight frames. */
    if (p->vx) return (p->walk >> 3) & 1 ? POSE_WALK2 : POSE_WALK1;
    return POSE_IDLE;
}

static void draw_fighters(void) {
    int i;
    /* The one who strikes is drawn last, in front. */
    const int first = f[1].strike && !f[0].strike ? 0 : 1;
    for (i = 0; i < 2; ++i) {
        const struct fighter* p = &f[i ^ first ^ 1];
        const int who = i ^ first ^ 1;
        const int x = (int)(p->x / SUB) - FIGHTER_W / 2;
        /* Top row of the picture; on the floor it is 236 - 64 = 172. */
        const int y = FLOOR_Y - FIGHTER_H - (int)(p->y / SUB);
        video_fighter(who, p->facing, pose_of(p), x, y);
    }
}

static void draw_hud(void) {
    char buf[8];
    /* The division rounds down, so 60 stays up for the first 50 frames and 0 is reached at frame
       3000. */
    const int seconds = ROUND_SECONDS - round_frames / 50;
    video_bars(f[0].energy, f[1].energy);
    video_text(2, 3, names[0], 1, WHITE);
    video_text(38 - text_length(names[1]), 3, names[1], 1, WHITE);
    fmt_uint(buf, (u32)(seconds < 0 ? 0 : seconds));
    /* Pads a single digit to two places, 7 to 07. The digit must be copied to buf[1] before buf[0]
       is overwritten. */
    if (buf[1] == 0) buf[1] = buf[0], buf[0] = '0', buf[2] = 0;
    video_text(18, 9, buf, 2, AMBER);
    video_round_marks(f[0].rounds, f[1].rounds);
}

static void start_round(void) {
    place_fighters();
    /* Counted up here, so the 0 set by start_match becomes round 1. */
    ++round_no;
    round_frames = 0;
    state = ST_INTRO;
    state_timer = 0;
}

static void start_match(void) {
    f[0].rounds = f[1].rounds = 0;
    round_no = 0;
    start_round();
}

/* The higher energy takes the round, by knockout or by time; equal energies leave -1 and nobody
   gets a mark. */
static void end_round(void) {
    round_winner = -1;
    if (f[0].energy > f[1].energy) round_winner = 0;
    if (f[1].energy > f[0].energy) round_winner = 1;
    if (round_winner >= 0) ++f[round_winner].rounds;
    state = ST_ROUND_END;
    state_timer = 0;
}

static void title_frame(void) {
    char line[40];
    char* e;
    int i;
    video_bars(-1, -1);
    video_text_centred(44, "VOLTINA", 3, AMBER);
    video_text_centred(72, text(TX_SUBTITLE), 1, ICE);
    /* Bit 5 of the frame count makes the line blink, 32 frames on and 32 off. */
    if (!((frame_count >> 5) & 1)) video_text_centred(104, text(TX_PRESS_PLAY), 1, WHITE);
    e = str_copy(line, text(TX_WINS));
    e = str_copy(e, ":  ");
    for (i = 0; i < 2; ++i) {
        e = str_copy(e, names[i]);
        e = str_copy(e, " ");
        e = fmt_uint(e, save.wins[i]);
        if (!i) e = str_copy(e, "   ");
    }
    video_text_centred(124, line, 1, WHITE);
    video_text_centred(140, text(TX_CONTROLS), 1, ICE);
    draw_fighters();
    /* The pause test in game_frame has already run for this frame, and in the next one Play is no
       longer newly pressed, so the press that starts the match does not also pause it. */
    if (pressed(&f[0], JP_PLAY) || pressed(&f[1], JP_PLAY)) start_match();
}

/* Both fighters move before separate corrects them and before anything is drawn. Only ST_FIGHT
   lets the pads steer. */
static void fight_frame(void) {
    int i;
    for (i = 0; i < 2; ++i) fighter_move(i, state == ST_FIGHT);
    separate();
    draw_hud();
    draw_fighters();
}

static void game_frame(void) {
    char line[32];
    int i;
    for (i = 0; i < 2; ++i) {
        /* The pads are read during a pause too, otherwise Play could not end it. */
        f[i].prev_pad = f[i].pad;
        f[i].pad = ReadJoyPort(i == 0 ? 1 : 0);
    }

    if (state != ST_TITLE && (pressed(&f[0], JP_PLAY) || pressed(&f[1], JP_PLAY))) {
        paused = !paused;
        music_pause(paused);
    }
    video_begin_frame();
    /* Returns before any timer advances, yet draws the whole scene, because the hidden buffer was
       just cleared. */
    if (paused) {
        draw_hud();
        draw_fighters();
        video_text_centred(100, text(TX_PAUSE), 2, WHITE);
        return;
    }

    ++state_timer;
    switch (state) {
    case ST_TITLE:
        title_frame();
        break;
    case ST_INTRO:
        fight_frame();
        if (state_timer < 60) {
            char* e = str_copy(line, text(TX_ROUND));
            fmt_uint(e, (u32)round_no);
            video_text_centred(90, line, 2, WHITE);
        } else {
            video_text_centred(90, text(TX_FIGHT), 2, AMBER);
        }
        /* The timer is raised before the switch, so the intro sees 1 to 90: the round number up to
           59, then the call to fight. */
        if (state_timer >= 90) state = ST_FIGHT, state_timer = 0;
        break;
    case ST_FIGHT:
        ++round_frames;
        fight_frame();
        if (f[0].down || f[1].down || round_frames >= ROUND_SECONDS * 50) end_round();
        break;
    case ST_ROUND_END:
        fight_frame();
        video_text_centred(90, f[0].down || f[1].down ? text(TX_KO) : text(TX_TIME), 3, AMBER);
        if (state_timer >= 150) {
            if (f[0].rounds >= ROUNDS_TO_WIN || f[1].rounds >= ROUNDS_TO_WIN || round_no >= MAX_ROUNDS) {
                state = ST_MATCH_END;
                state_timer = 0;
                /* After five rounds the marks may be level, for example one each and three draws;
                   then it is -1 and no win is stored. */
                round_winner = f[0].rounds > f[1].rounds ? 0 : f[1].rounds > f[0].rounds ? 1 : -1;
                if (round_winner >= 0) {
                    /* The state has already changed, so the win is counted and stored once per
                       match. */
                    ++save.wins[round_winner];
                    save_store();
                }
            } else {
                start_round();
            }
        }
        break;
    case ST_MATCH_END:
        fight_frame();
        if (round_winner >= 0) {
            char* e = str_copy(line, names[round_winner]);
            str_copy(e, text(TX_WINNER));
            video_text_centred(90, line, 2, AMBER);
        } else {
            video_text_centred(90, text(TX_DRAW), 2, AMBER);
        }
        if (state_timer >= 250) {
            state = ST_TITLE;
            state_timer = 0;
            /* The title draws the fighters as well, so they are put back on their feet and in
               their places. */
            place_fighters();
        }
        break;
    }
}

int main(void) {
    DOSBase = OpenLibrary("dos.library", 0);
    GfxBase = OpenLibrary("graphics.library", 0);
    LowLevelBase = OpenLibrary("lowlevel.library", 0);
    NVBase = OpenLibrary("nonvolatile.library", 0);
    /* texts_init and save_load use these libraries, so nothing is started until all four are open. */
    if (!DOSBase || !GfxBase || !LowLevelBase || !NVBase) return 20;

    texts_init();
    save_load();
    /* Keeps the blitter for the game alone; it is not handed back, as the loop below does not end. */
    OwnBlitter();
    if (!video_init()) return 21;
    sound_init();
    music_init();
    place_fighters();
    state = ST_TITLE;

    for (;;) {
        game_frame();
        /* Waits for the next displayed frame and so sets the pace of the loop; sound_frame then
           starts the effects that game_frame queued. */
        video_end_frame();
        sound_frame();
        music_frame();
        ++frame_count;
    }
    return 0;
}
