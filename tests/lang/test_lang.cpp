/*
 * Checks the table of Italian and English texts, the lookup tr() that reads it, and the choice of
 * a default language from the preferred locales. Tests that depend on the language set the global
 * ui_lang through a scope guard: 0 leaves the texts in Italian, 1 turns them into English. The
 * table tests walk lang::rows directly and tie it to other data, such as installer messages,
 * biographies and move notes. Two helpers pull out printf placeholders and check UTF-8, so both
 * columns of a row can be compared without formatting anything.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "data/kv_moves.h"
#include "install/install.h"
#include "lang/lang.h"

namespace {

// Scope guard for ui_lang: the old value is kept before the new one is written and comes back in
// the destructor, even when an ASSERT leaves the test early.
struct UiLang {
  explicit UiLang(int lang) : saved(ui_lang) { ui_lang = lang; }
  ~UiLang() { ui_lang = saved; }
  int saved;
};

// The printf conversions of a text, in order ("%d", "%s", "%H" ...).
std::vector<std::string> conversions(const char* s) {
  std::vector<std::string> out;
  for (const char* p = s; *p; ++p) {
    if (*p != '%') continue;
    // "%%" prints a percent sign and takes no argument, so both characters are skipped; otherwise
    // the second one would start a false conversion.
    if (p[1] == '%') { ++p; continue; }
    // Flags, width, precision and the length letters stay in the token, so "%5d" and "%d" count as
    // different. The terminator is tested before strchr, which would also find it.
    std::string c = "%";
    while (*++p && std::strchr("-+ #0123456789.lh", *p)) c += *p;
    // A text that ends inside a conversion adds nothing, and leaving here keeps the outer ++p from
    // stepping past the terminator.
    if (!*p) break;
    c += *p;
    out.push_back(c);
  }
  return out;
}

// The lead byte tells how many continuation bytes must follow. For "ì", C3 AC, the lead C3 asks
// for one and AC has the required form 10xxxxxx.
bool valid_utf8(const char* s) {
  auto u = reinterpret_cast<const unsigned char*>(s);
  while (*u) {
    int extra = *u < 0x80 ? 0 : (*u & 0xE0) == 0xC0 ? 1 : (*u & 0xF0) == 0xE0 ? 2 : (*u & 0xF8) == 0xF0 ? 3 : -1;
    // A stray continuation byte or a lead from F8 up gives -1; C0 and C1 could only begin overlong
    // forms of ASCII.
    if (extra < 0 || (extra == 1 && *u < 0xC2)) return false;
    ++u;
    // A text cut inside a character fails at its terminator, which is no continuation byte, so the
    // scan does not read beyond it.
    for (int i = 0; i < extra; ++i, ++u)
      if ((*u & 0xC0) != 0x80) return false;
  }
  return true;
}

}  // namespace

TEST(Tr, EnglishLooksUpExactKeysOnly) {
  UiLang en(1);
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"COMANDI", "CONTROLS"},
      {"VIDEO", "VIDEO"},            // no row: unchanged
      {"Comandi", "Comandi"},        // case matters
      {"COMANDI ", "COMANDI "},      // so does a trailing blank
      {"CONTROLS", "CONTROLS"},      // already translated
      {"Sì", "Yes"},
      {"Lingua del setup e del menu", "Setup and menu language"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(tr(c.in), c.out) << c.in;
  EXPECT_EQ(tr(nullptr), nullptr);
  const char* unknown = "VIDEO";
  EXPECT_EQ(tr(unknown), unknown) << "a text without a row comes back as the same pointer";
}

TEST(Tr, ItalianReturnsEveryTextUnchanged) {
  UiLang it(0);
  for (const TrRow& row : lang::rows) EXPECT_EQ(tr(row.it), row.it);
  EXPECT_EQ(tr(nullptr), nullptr);
}

TEST(Tr, FormatsAreTranslatedBeforeFormatting) {
  UiLang en(1);
  char buf[128];
  // The raw format string is the key, so tr() has to run first; with the 3 already filled in, the
  // text would match no row.
  std::snprintf(buf, sizeof buf, tr("Stato salvato nello slot %d"), 3);
  EXPECT_STREQ(buf, "State saved in slot 3");
  std::snprintf(buf, sizeof buf, tr("Trovato: immagine del CD con %d tracce (1 dati, %d audio) in %d file."), 12, 11,
                2);
  EXPECT_STREQ(buf, "Found: CD image with 12 tracks (1 data, 11 audio) in 2 files.");
}

TEST(TrTable, KeysAreUniqueAndNoEnglishTextIsAKey) {
  UiLang en(1);
  std::set<std::string> keys;
  for (const TrRow& row : lang::rows) {
    // These stop the test at once because building a std::string from a null pointer is undefined.
    ASSERT_NE(row.it, nullptr);
    ASSERT_NE(row.en, nullptr);
    EXPECT_TRUE(keys.insert(row.it).second) << "duplicate key: " << row.it;
  }
  // A second pass is needed because an English text could equal a key further down, so the set
  // must be complete first.
  for (const TrRow& row : lang::rows) {
    EXPECT_EQ(keys.count(row.en), 0u) << "English text is also a key: " << row.en;
    EXPECT_STREQ(tr(tr(row.it)), row.en) << "translating twice changes the text: " << row.it;
  }
}

TEST(TrTable, RowsAreWellFormed) {
  for (const TrRow& row : lang::rows) {
    EXPECT_GT(std::strlen(row.it), 0u);
    EXPECT_GT(std::strlen(row.en), 0u) << row.it;
    EXPECT_TRUE(valid_utf8(row.it)) << row.it;
    EXPECT_TRUE(valid_utf8(row.en)) << row.en;
    // Order counts as well as kind, since both languages receive the same argument list.
    EXPECT_EQ(conversions(row.it), conversions(row.en)) << "placeholders differ: " << row.it;
  }
}

// Pins chosen rows to fixed positions, so a row inserted or removed above them shows up as a
// mismatch. Positions count from 1: row 117 is index 116.
TEST(TrTable, RowsSitWhereTheirGroupsBegin) {
  struct Case {
    int row;  // 1-based
    const char* it;
    const char* en;
  } cases[] = {
      {1, "COMANDI", "CONTROLS"},
      {8, "Sì", "Yes"},
      {60, "Pad CD32 (imposta \"PLY CONTROL\" su CD32 nelle opzioni del gioco)",
       "CD32 pad (set \"PLY CONTROL\" to CD32 in the game options)"},
      {90, "salvato il %d/%m alle %H:%M", "saved on %d/%m at %H:%M"},
      {91, "Nessuna immagine nella cartella Kelvaro_data\\extra.", "No pictures in the Kelvaro_data\\extra folder."},
      {93, "cerca le scansioni e il manuale della versione CD32",
       "look for the scans and the manual of the CD32 version"},
      {109, kv_tip_secret.it, kv_tip_secret.en},
      {116, "in salto", "while jumping"},
      {117, "si guida: F avanti, 8+F su, 2+F giu", "steer it: F forward, 8+F up, 2+F down"},
      {130, "Stato salvato nello slot %d", "State saved in slot %d"},
      {142,
       "Prima esecuzione: scegli il file .cue della tua immagine CD di Kelvaro (CD32).\nI file del gioco vengono "
       "copiati nella cartella Kelvaro_data accanto al programma.",
       "First start: pick the .cue file of your Kelvaro (CD32) CD image.\nThe game files are copied into the "
       "Kelvaro_data folder next to the program."},
      {155, "La tua immagine del CD", "Your CD image"},
      {172, "Lingua del setup e del menu", "Setup and menu language"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(lang::rows[c.row - 1].it, c.it) << "row " << c.row;
    EXPECT_STREQ(lang::rows[c.row - 1].en, c.en) << "row " << c.row;
  }
}

TEST(TrTable, InstallerErrorsHaveEnglishTexts) {
  UiLang en(1);
  // tr() hands back its argument when there is no row, so an unchanged text reveals a missing
  // translation.
  for (const char* text : {kInstallErrDiskFull, kInstallErrWrite, kInstallErrImageRead, kInstallErrCutSector,
                           kInstallErrShortTrack1, kInstallErrPastEnd, kInstallErrTrackMissing, kInstallErrPregap,
                           kInstallErrTooBig})
    EXPECT_STRNE(tr(text), text) << "untranslated installer error: " << text;
}

TEST(TrTable, BiographiesFollowTheRoster) {
  UiLang en(1);
  for (int i = 0; i < KV_FIGHTERS; ++i) {
    // Biographies fill one run from index 117, right after the steering note pinned as row 117, in
    // the order of kv_moves.
    EXPECT_STREQ(lang::rows[117 + i].it, kv_moves[i].bio) << "fighter " << i;
    EXPECT_STRNE(tr(kv_moves[i].bio), kv_moves[i].bio) << "untranslated biography of fighter " << i;
  }
  // Notes are optional; a null one must be skipped, as EXPECT_STRNE treats two null pointers as
  // equal and would fail.
  for (const KvFighter& f : kv_moves)
    for (const KvMove& m : f.moves)
      if (m.note) {
        EXPECT_STRNE(tr(m.note), m.note) << "untranslated note of " << m.name;
      }
}

TEST(TrTable, SecretFighterTipNamesTheSameTwoFightersInBothLanguages) {
  // "Menu Trucchi: Super Kelvaro con A e B." / "Cheats menu: Super Kelvaro with A and B."
  char a[64], b[64], a_en[64], b_en[64];
  // The second name is read up to the full stop and may contain blanks. A result of 2 does not
  // prove that the full stop itself matched, hence the check of tip.back() below.
  ASSERT_EQ(std::sscanf(kv_tip_secret.it, "Menu Trucchi: Super Kelvaro con %63s e %63[^.].", a, b), 2);
  ASSERT_EQ(std::sscanf(kv_tip_secret.en, "Cheats menu: Super Kelvaro with %63s and %63[^.].", a_en, b_en), 2);
  EXPECT_STREQ(a, a_en);
  EXPECT_STREQ(b, b_en);
  std::string tip = kv_tip_secret.it;
  EXPECT_EQ(tip.back(), '.');
  int found = 0;
  // strstr returning the start of full_name means a prefix match, so a fighter's full name may go
  // on after the name in the tip.
  for (const KvFighter& f : kv_moves)
    if (std::strstr(f.full_name, a) == f.full_name || std::strstr(f.full_name, b) == f.full_name) ++found;
  EXPECT_EQ(found, 2) << "the two secret fighters are in the roster";
}

TEST(LangDefault, FirstPreferredLocaleDecides) {
  struct Case {
    const char* locales;
    int expected;
  } cases[] = {
      {"it_IT", 0},       {"it", 0},           {"IT_ch,en_US", 0}, {"iT_IT,de_DE", 0},
      {"en_US,it_IT", 1}, {"de_DE", 1},        {"", 1},            {"fr_FR,it_IT,it_CH", 1},
  };
  for (const Case& c : cases) {
    // The hint overrides the system's locale list, so the result does not depend on the machine.
    // With "en_US,it_IT" the answer is 1, although Italian comes second.
    SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, c.locales);
    EXPECT_EQ(lang_default(), c.expected) << "locales \"" << c.locales << "\"";
  }
  // Drops the override again, so it does not reach later tests in the same process.
  SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, nullptr);
}
