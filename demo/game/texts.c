/* The game's texts in the three languages of the console's setting, which
   lowlevel.library reports: 2 English, 6 Italian, 3 German. */
#include "game.h"

/* Rows are picked by language and columns by TX_ id, so a new text goes at the same position in
   all three rows. */
static const char* const table[3][TX_COUNT] = {
    {"PRESS PLAY", "RED STRIKES - BLUE JUMPS", "WINS", "ROUND ", "FIGHT!", "PAUSE", "KO!", "TIME!",
     " WINS!", "DRAW", "- A ROOFTOP DUEL -"},
    {"PREMI PLAY", "ROSSO COLPISCE - BLU SALTA", "VITTORIE", "RIPRESA ", "VIA!", "PAUSA", "KO!", "TEMPO!",
     " VINCE!", "PAREGGIO", "- DUELLO SUI TETTI -"},
    {"PLAY DRUECKEN", "ROT SCHLAEGT - BLAU SPRINGT", "SIEGE", "RUNDE ", "KAMPF!", "PAUSE", "KO!", "ZEIT!",
     " GEWINNT!", "UNENTSCHIEDEN", "- DUELL AUF DEM DACH -"},
};

/* Row of table; 0, English, until texts_init runs. */
static int language;

void texts_init(void) {
    switch (GetLanguageSelection()) {
    case 6: language = 1; break;
    case 3: language = 2; break;
    default: language = 0; break;
    }
}

int texts_language(void) { return language; }

const char* text(int id) { return id >= 0 && id < TX_COUNT ? table[language][id] : ""; }

/* Returns the address of the terminating zero, so the next call can append there; the caller
   provides the room. */
char* str_copy(char* out, const char* s) {
    while (*s) *out++ = *s++;
    *out = 0;
    return out;
}

char* fmt_uint(char* out, u32 v) {
    /* Ten digits hold the largest u32, 4294967295. */
    char tmp[10];
    int n = 0;
    /* Digits come out lowest first, 205 as 5, 0, 2, and are copied back reversed; v = 0 still
       yields "0". */
    do {
        tmp[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v && n < 10);
    while (n) *out++ = tmp[--n];
    *out = 0;
    return out;
}
