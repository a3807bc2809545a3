/* Sound: short effects on Paula, made here at start-up, and the music, the
   disc's audio track played through cd.device and started again whenever it
   comes back finished. */
#include "game.h"

#define IO_COMMAND 28
#define IO_ERROR 31
#define IO_LENGTH 36
#define IO_OFFSET 44
#define CD_PLAYTRACK 37
#define CD_PAUSE 40
#define MUSIC_TRACK 2

#define PAULA_PERIOD 322 /* about 11 kHz */

struct effect {
    s8* data;
    u16 words;
    u16 volume;
};

static struct effect effects[SFX_COUNT];
static s8* silence;
static int pending[4] = {-1, -1, -1, -1}; /* effect waiting to start per channel */
static int started[4];                    /* frames since the channel was started */

static u32 noise_state = 0x1234567;
static int noise(void) {
    noise_state ^= noise_state << 13;
    noise_state ^= noise_state >> 17;
    noise_state ^= noise_state << 5;
    return (int)(noise_state & 0xFF) - 128;
}

/* A decaying mix of noise and a square tone whose period sweeps. */
static void make(struct effect* e, int bytes, int noise_amount, int tone_period, int sweep, int volume) {
    int i, phase = 0, period = tone_period << 8;
    e->data = (s8*)AllocMem((u32)bytes, MEMF_CHIP | MEMF_CLEAR);
    e->words = (u16)(bytes / 2);
    e->volume = (u16)volume;
    if (!e->data) return;
    for (i = 0; i < bytes; ++i) {
        const int env = 256 - i * 256 / bytes;     /* linear decay */
        int tone = 0, v;
        if (tone_period) {
            phase += 256;
            if (phase >= period) phase -= period;
            tone = phase < period / 2 ? 100 : -100;
            period += sweep;
            if (period < 512) period = 512;
        }
        v = (noise() * noise_amount + tone * (256 - noise_amount)) / 256;
        v = v * env / 256;
        if (v > 127) v = 127;
        if (v < -128) v = -128;
        e->data[i] = (s8)v;
    }
}

void sound_init(void) {
    silence = (s8*)AllocMem(4, MEMF_CHIP | MEMF_CLEAR);
    make(&effects[SFX_SWING], 1400, 200, 0, 0, 34);
    make(&effects[SFX_HIT], 2600, 150, 14, 6, 64);
    make(&effects[SFX_BLOCK], 1200, 40, 5, 0, 48);
    make(&effects[SFX_KO], 9000, 60, 10, 5, 64);
}

void sound_play(int channel, int effect) {
    if (channel >= 0 && channel < 4 && effect >= 0 && effect < SFX_COUNT && effects[effect].data)
        pending[channel] = effect;
}

/* A channel plays its effect once: after the start the chip is told to loop
   a silent word, which it takes up when the effect's pass ends.  A channel
   still running is stopped for a frame before the new effect starts. */
void sound_frame(void) {
    int ch;
    for (ch = 0; ch < 4; ++ch) {
        volatile u16* reg = (volatile u16*)(0xDFF0A0 + 16 * ch);
        if (started[ch] && ++started[ch] == 2) {
            reg[0] = (u16)((u32)silence >> 16);
            reg[1] = (u16)(u32)silence;
            reg[2] = 2;
        }
        if (pending[ch] < 0) continue;
        if (started[ch]) {
            CUSTOM(0x096) = (u16)(1 << ch);
            started[ch] = 0;
            continue;
        }
        {
            const struct effect* e = &effects[pending[ch]];
            reg[0] = (u16)((u32)e->data >> 16);
            reg[1] = (u16)(u32)e->data;
            reg[2] = e->words;
            reg[3] = PAULA_PERIOD;
            reg[4] = e->volume;
            CUSTOM(0x096) = (u16)(0x8200 | 1 << ch);
            started[ch] = 1;
            pending[ch] = -1;
        }
    }
}

/* ---- music ---- */
static void* cd_port;
static u8* play_req;
static u8* pause_req;
static int music_sent, music_paused;

#define REQ16(r, off) (*(volatile u16*)((r) + (off)))
#define REQ32(r, off) (*(volatile u32*)((r) + (off)))

static void send_play(void) {
    REQ16(play_req, IO_COMMAND) = CD_PLAYTRACK;
    REQ32(play_req, IO_OFFSET) = MUSIC_TRACK;
    REQ32(play_req, IO_LENGTH) = 1;
    SendIO(play_req);
    music_sent = 1;
}

void music_init(void) {
    cd_port = CreateMsgPort();
    play_req = (u8*)CreateIORequest(cd_port, 48);
    pause_req = (u8*)CreateIORequest(cd_port, 48);
    if (!play_req || !pause_req) return;
    if (OpenDevice("cd.device", 0, play_req, 0) != 0 || OpenDevice("cd.device", 0, pause_req, 0) != 0) {
        play_req = 0;
        return;
    }
    send_play();
}

void music_frame(void) {
    if (!play_req || music_paused || !music_sent) return;
    if (CheckIO(play_req)) { /* the track has ended: from the top */
        WaitIO(play_req);
        send_play();
    }
}

/* Pausing the drive ends the play request; on resuming the tune starts again. */
void music_pause(int paused) {
    if (!play_req || paused == music_paused) return;
    music_paused = paused;
    if (paused) {
        REQ16(pause_req, IO_COMMAND) = CD_PAUSE;
        REQ32(pause_req, IO_LENGTH) = 1;
        DoIO(pause_req);
    } else {
        WaitIO(play_req);
        send_play();
    }
}
