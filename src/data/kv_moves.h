#pragma once
// The fighter roster: names, biographies and the four special moves of each
// fighter, indexed by the fighter number the game uses (0-11).
//
// Move inputs are read left to right:
//   1-9     a direction in numeric-keypad layout for a fighter facing right
//           (1 down-left ... 5 neutral ... 9 up-right)
//   Dh d    direction D held for d seconds (50 x d + 4 frames) instead of 3
//   F       the fire (Red) button with the most recent direction
//   J       a jump
//   + and blanks join and separate symbols and do nothing by themselves
//
// Texts are Italian and translated on display; the English biographies, the
// notes and the secret-fighter tip live in the interface translation table,
// which takes them from the constants below so both stay in step.
#include <array>

struct KvMove {
  const char* name;   // shown as written in both languages
  const char* input;  // in the notation above
  const char* note;   // null when absent
};

struct KvFighter {
  const char* short_name;  // capitals, the panel heading
  const char* full_name;
  const char* bio;         // one line, Italian
  std::array<KvMove, 4> moves;
};

struct KvText {
  const char* it;
  const char* en;
};

inline constexpr int KV_FIGHTERS = 12;

// Notes under a move.
inline constexpr KvText kv_note_jump{"in salto", "while jumping"};
inline constexpr KvText kv_note_steer{"si guida: F avanti, 8+F su, 2+F giu",
                                      "steer it: F forward, 8+F up, 2+F down"};

// One-line biographies, in roster order.
inline constexpr std::array<KvText, KV_FIGHTERS> kv_bios{{
    {"Guardiano del faro di Scoglio Nero: fa roteare la catena della lanterna come una frusta.",
     "Keeper of the Black Reef lighthouse: he whirls his lantern chain like a whip."},
    {"Cartografa delle nebbie del nord, disegna mappe che nessuno ha mai chiesto.",
     "Cartographer of the northern mists, she draws maps nobody ever asked for."},
    {"Fabbro dei ghiacciai: tempra le lame nella neve e i rivali nel gelo.",
     "Glacier smith: he tempers blades in the snow and rivals in the frost."},
    {"Acrobata di un circo ambulante, cade sempre in piedi, di solito su qualcuno.",
     "Acrobat of a travelling circus, she always lands on her feet, usually on someone."},
    {"Ex postino in monociclo: consegna ogni colpo a domicilio, anche senza francobollo.",
     "Former unicycle postman: he delivers every blow to the door, stamp or no stamp."},
    {"Apicoltrice delle colline elettriche: le sue api ronzano a trecento volt.",
     "Beekeeper of the electric hills: her bees buzz at three hundred volts."},
    {"Pastore gigante delle alte valli, conta le capre e i denti dei rivali.",
     "Giant shepherd of the high valleys, he counts his goats and his rivals' teeth."},
    {"Orologiaia di una torre senza ore: ferma il tempo per un secondo, poi colpisce.",
     "Clockmaker of a tower with no hours: she stops time for a second, then strikes."},
    {"Giardiniere di serre abbandonate, lega i nemici con rampicanti testardi.",
     "Gardener of abandoned greenhouses, he ties up enemies with stubborn creepers."},
    {"Pilota di dirigibili da corsa: ha perso tre gare e vinto tutte le risse dopo.",
     "Racing airship pilot: she lost three races and won every brawl afterwards."},
    {"Custode segreta della luna bassa: appare solo a chi conosce il codice giusto.",
     "Secret keeper of the low moon: she appears only to those who know the right code."},
    {"Colosso di pietra della cava proibita, si sveglia ogni cento anni di cattivo umore.",
     "Stone colossus of the forbidden quarry, he wakes every hundred years in a bad mood."},
}};

// The fourth tip of the side panels: the two secret fighters (the last two of
// the roster) that the Super Kelvaro cheat brings in.
inline constexpr KvText kv_tip_secret{"Menu Trucchi: Super Kelvaro con Noctira e Gravello.",
                                      "Cheats menu: Super Kelvaro with Noctira and Gravello."};

extern const std::array<KvFighter, KV_FIGHTERS> kv_moves;
