/* Voltina: two wind-up toys duel on a rooftop at dusk.  Shared declarations
   of the game's modules.  Integer arithmetic only. */
#ifndef VOLTINA_GAME_H
#define VOLTINA_GAME_H

#include "kv_amiga.h"

typedef signed char s8;

#define CUSTOM(off) (*(volatile u16*)(0xDFF000 + (off)))

/* ---- screen ---- */
#define SCREEN_W 320
#define SCREEN_H 256
#define ROW_BYTES 40
#define PLANE_BYTES (ROW_BYTES * SCREEN_H)

#define FIGHTER_W 48
#define FIGHTER_H 64
#define FIGHTER_WORDS 4
#define POSES 7
enum { POSE_IDLE, POSE_WALK1, POSE_WALK2, POSE_JUMP, POSE_STRIKE, POSE_HURT, POSE_DOWN };

/* Playfield-2 colours (0 transparent). */
enum { INK = 1, BRASS = 2, TEAL = 3, ICE = 4, COPPER = 5, AMBER = 6, WHITE = 7 };

/* ---- video.c ---- */
int video_init(void);          /* loads the pictures through dos and builds the display; 0 on failure */
void video_begin_frame(void);  /* clears the hidden playfield-2 buffer */
void video_end_frame(void);    /* shows it from the next frame on and waits for that frame */
void video_fighter(int who, int facing, int pose, int x_left, int y_top);
/* Text at byte column col (8 pixels each), row y, scale 1-3, playfield-2 colour. */
void video_text(int col, int y, const char* s, int scale, int colour);
void video_text_centred(int y, const char* s, int scale, int colour);
int text_length(const char* s);
/* Energy bars of both players, 0..BAR_MAX each (-1: no bar), drawn into the stage. */
#define BAR_MAX 120
void video_bars(int left, int right);
void video_round_marks(int left_won, int right_won);
/* Spark n (0 or 1) at screen position x, y, frame 0/1, or hidden when frame < 0. */
void video_spark(int n, int x, int y, int frame);

/* ---- sound.c ---- */
void sound_init(void);
void sound_frame(void);  /* once per frame: starts queued effects */
enum { SFX_SWING, SFX_HIT, SFX_BLOCK, SFX_KO, SFX_COUNT };
void sound_play(int channel, int effect);
void music_init(void);
void music_frame(void);  /* keeps the tune looping */
void music_pause(int paused);

/* ---- texts.c ---- */
enum {
    TX_PRESS_PLAY, TX_CONTROLS, TX_WINS, TX_ROUND, TX_FIGHT, TX_PAUSE, TX_KO, TX_TIME,
    TX_WINNER, TX_DRAW, TX_SUBTITLE, TX_COUNT
};
void texts_init(void); /* picks the language lowlevel reports */
const char* text(int id);
int texts_language(void); /* 0 English, 1 Italian, 2 German */

/* ---- font.c ---- */
const u8* font_glyph(char c); /* 7 rows of 5 pixels, bit 4 leftmost */

/* ---- small helpers ---- */
char* fmt_uint(char* out, u32 v);         /* decimal, returns the end */
char* str_copy(char* out, const char* s); /* returns the end */

#endif
