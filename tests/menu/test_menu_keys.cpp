// The menu's key rules, as tables of key sequences and what they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "standin_host.h"
#include "lang/lang.h"
#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "menu_test.h"
#include "settings/settings.h"

using menu::state;

namespace {

// The names are shortened so that a key sequence fits on one table line. All of them are
// scancodes, which is what menu_key takes as its first argument; the second argument is Shift, 0
// or 1.
constexpr int RET = SC_RETURN, ESC = SC_ESCAPE, BKSP = SC_BACKSPACE, TAB = SC_TAB, F1 = SC_F1, PGUP = SC_PAGEUP,
              PGDN = SC_PAGEDOWN, RIGHT = SC_RIGHT, LEFT = SC_LEFT, DOWN = SC_DOWN, UP = SC_UP, KPENT = SC_KP_ENTER;

// A fresh menu: defaults, closed, on the given tab, then opened.
void open_on(int t) {
  // The order matters: opening the menu copies the slot out of the settings, so the defaults must
  // be in place before reopen_menu runs. Resetting them afterwards would leave state.slot_choice
  // from the previous case.
  standin_reset();
  settings::current = Settings{};
  reopen_menu(t);
}

// Selects the row with this label on the current tab.
void select(const char* label) {
  // Sets the row directly instead of pressing Down until it is reached, so no key handling runs
  // and messages or armed actions stay as they were. The match is byte for byte against the label
  // stored in the table, which is the Italian text whatever language is shown; rewording a label
  // means changing it here as well.
  const MenuTab& t = menu::tabs[state.tab];
  for (int i = 0; i < t.count; ++i)
    if (std::strcmp(t.items[i].label, label) == 0) {
      state.selected_row = i;
      return;
    }
  // FAIL returns from select only. The caller carries on with the row that was selected before, so
  // a missing label can bring further failures after this one; the first is the one to read.
  FAIL() << "no row " << label;
}

// selected_row equal to the tab's count means that nothing can be selected, as in an empty
// gallery. The bounds test keeps that value from indexing past the end of the items.
const char* sel_label() { return state.selected_row < menu::tabs[state.tab].count ? menu::tabs[state.tab].items[state.selected_row].label : "(none)"; }

// Appends n pictures that have a name but no pixels, which is enough for key tests because they
// depend only on how many there are. Call it after open_on, whose reset comes first.
void pictures(int n) {
  for (int i = 0; i < n; ++i) fe.pictures.push_back({"p" + std::to_string(i), {}, 0, 0});
}

// One row of a key table. The members are used in the order setup, row, keys, check; setup and row
// may be null, but check is called without a test and must be given.
struct KeyCase {
  const char* what;
  int tab;
  const char* row;  // selected before the keys; null keeps first_selectable's choice
  std::function<void()> setup;
  // Every key here is pressed without Shift and must be taken by the menu. A key that closes the
  // menu therefore has to be the last, since a closed menu returns 0.
  std::vector<int> keys;
  std::function<void()> check;
};

// Each case starts from its own freshly opened menu, so cases in a table do not depend on each
// other's order. The trace puts the case's text into every failure message, which is needed
// because the failing line is often shared.
void run(const std::vector<KeyCase>& cases) {
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.what);
    open_on(k.tab);
    // Runs with the menu already open, so a setting changed here is not seen by the code that runs
    // on opening; cases that need that close and reopen the menu themselves. It comes before
    // select because it may press keys that change the tab.
    if (k.setup) k.setup();
    if (k.row) select(k.row);
    for (int key : k.keys) EXPECT_EQ(menu_key(key, 0), 1);
    k.check();
  }
}

}  // namespace

// A changed value reaches the host once, after the interface language was
// set from it; moving between rows changes nothing.
TEST(MenuKeys, EveryChangeTellsTheHost) {
  Lang keep(0);
  open_on(TAB_SYSTEM);
  select("Lingua dell'interfaccia");
  // Down then Up ends on the same row, so the Right below still acts on the language.
  EXPECT_EQ(menu_key(DOWN, 0), 1);
  EXPECT_EQ(menu_key(UP, 0), 1);
  EXPECT_EQ(fe.settings_changes, 0);
  // The starting value is read rather than assumed. With the two languages numbered 0 and 1, one
  // step gives 1 - lang, and Left then brings the first one back.
  const int lang = settings::current.ui_language;
  EXPECT_EQ(menu_key(RIGHT, 0), 1);
  EXPECT_EQ(fe.settings_changes, 1);
  EXPECT_EQ(fe.ui_lang_seen, 1 - lang);
  EXPECT_EQ(menu_key(LEFT, 0), 1);
  EXPECT_EQ(fe.settings_changes, 2);
  EXPECT_EQ(fe.ui_lang_seen, lang);
}

TEST(MenuKeys, ChoicesWrapNumbersClamp) {
  // Choices wrap at both ends, while numeric rows stop at their limits. Filtro starts at its
  // default 1, so two Enters give 2, then 3. Music goes from 130 to 140 to 150, and the third
  // Right changes nothing. A stored filter of 9 matches no choice and is treated as 0, so Right
  // gives 1.
  run({
      {"Right on Modalita at 1 wraps to 0", 0, "Modalità", [] { settings::current.fullscreen = 1; }, {RIGHT},
       [] { EXPECT_EQ(settings::current.fullscreen, 0); }},
      {"Left on Proporzioni at 0 wraps to 2", 0, "Proporzioni", nullptr, {LEFT}, [] { EXPECT_EQ(settings::current.aspect, 2); }},
      {"Return and keypad Enter step a choice forward", 0, "Filtro", nullptr, {RET, KPENT},
       [] { EXPECT_EQ(settings::current.filter, 3); }},
      {"Left on scanlines at 0 stays 0", 0, "Intensità scanline", [] { settings::current.scanlines = 0; }, {LEFT},
       [] { EXPECT_EQ(settings::current.scanlines, 0); }},
      {"Return on curvature at 100 stays 100", 0, "Curvatura (CRT)", [] { settings::current.curvature = 100; }, {RET},
       [] { EXPECT_EQ(settings::current.curvature, 100); }},
      {"music steps by 10 up to 150", 2, "Musica (CD)", [] { settings::current.music = 130; }, {RIGHT, RIGHT, RIGHT},
       [] { EXPECT_EQ(settings::current.music, 150); }},
      {"an out-of-range choice counts as the first", 0, "Filtro", [] { settings::current.filter = 9; }, {RIGHT},
       [] { EXPECT_EQ(settings::current.filter, 1); }},
      {"Left and Right on an action do nothing", TAB_SYSTEM, "Esci dal gioco", nullptr, {LEFT, RIGHT},
       [] {
         // Neither arming nor quitting may happen: an action answers to Enter, not to the keys
         // that step a value.
         EXPECT_EQ(state.quit_armed, 0);
         EXPECT_EQ(fe.quits, 0);
       }},
  });
}

TEST(MenuKeys, SelectionSkipsHeadingsAndWrapsAround) {
  run({
      {"opening on SISTEMA selects Slot", TAB_SYSTEM, nullptr, nullptr, {}, [] { EXPECT_STREQ(sel_label(), "Slot"); }},
      {"Down from the last row wraps to the first selectable", 0, "Vignettatura (CRT)", nullptr, {DOWN},
       [] { EXPECT_STREQ(sel_label(), "Modalità"); }},
      {"Up from the first wraps to the last", 0, "Modalità", nullptr, {UP},
       [] { EXPECT_STREQ(sel_label(), "Vignettatura (CRT)"); }},
      {"Down passes over a heading", 0, "Sincronizzazione verticale", nullptr, {DOWN},
       [] { EXPECT_STREQ(sel_label(), "Filtro"); }},
      {"info rows are skipped too", 3, "Il secondo pad comanda", nullptr, {DOWN},
       [] { EXPECT_STREQ(sel_label(), "Grilletto sinistro (LT)"); }},
      {"Tab goes on, Shift+Tab back, and both wrap", MENU_TABS - 1, nullptr, [] { menu_key(TAB, 0); }, {},
       [] {
         // Setup has already pressed Tab on the last tab, which wrapped to 0. Shift+Tab is pressed
         // here because the key list cannot carry a Shift.
         EXPECT_EQ(state.tab, 0);
         menu_key(TAB, 1);
         EXPECT_EQ(state.tab, MENU_TABS - 1);
         EXPECT_STREQ(sel_label(), "Slot");
       }},
      {"Page Down and Page Up change tabs", 0, nullptr, nullptr, {PGDN, PGDN, PGUP},
       [] {
         // The tab goes 0, 1, 2 and back to 1.
         EXPECT_EQ(state.tab, 1);
         EXPECT_STREQ(sel_label(), "Immagine (F2)");
       }},
      {"an empty gallery has no row to select; Up and Down keep the menu alive", 5, nullptr, nullptr, {UP, DOWN, RET},
       [] {
         // The count itself, one past the last index, stands for no selection. Code that reads the
         // selected item has to check for it first, as Enter on this tab shows.
         EXPECT_EQ(state.selected_row, menu::tabs[5].count);
         EXPECT_EQ(state.open, 1);
       }},
      {"Tab leaves the empty gallery for ONLINE", 5, nullptr, nullptr, {TAB}, [] { EXPECT_EQ(state.tab, TAB_ONLINE); }},
  });
}

TEST(MenuKeys, WidescreenAndPanelsAreNeverBothTurnedOn) {
  // The link between the two rows works in one direction only: switching one on clears the other,
  // but switching one off does not bring the other back. The defaults are panels on and widescreen
  // off, so the cases that need the opposite start set both values by hand.
  run({
      {"widescreen on turns the panels off", 1, "Widescreen (sperimentale, spegne i pannelli)", nullptr, {RIGHT},
       [] {
         EXPECT_EQ(settings::current.widescreen, 1);
         EXPECT_EQ(settings::current.panels, 0);
       }},
      {"panels on turns widescreen off", 1, "Pannelli delle mosse ai lati (finestra larga)",
       [] {
         settings::current.panels = 0;
         settings::current.widescreen = 1;
       },
       {RIGHT},
       [] {
         EXPECT_EQ(settings::current.panels, 1);
         EXPECT_EQ(settings::current.widescreen, 0);
       }},
      {"widescreen off leaves the panels alone", 1, "Widescreen (sperimentale, spegne i pannelli)",
       [] {
         settings::current.widescreen = 1;
         settings::current.panels = 0;
       },
       {LEFT},
       [] {
         EXPECT_EQ(settings::current.widescreen, 0);
         EXPECT_EQ(settings::current.panels, 0);
       }},
      {"panels off leaves widescreen alone", 1, "Pannelli delle mosse ai lati (finestra larga)", nullptr, {LEFT},
       [] {
         EXPECT_EQ(settings::current.panels, 0);
         EXPECT_EQ(settings::current.widescreen, 0);
       }},
  });
}

TEST(MenuKeys, QuitAndRestartNeedTwoEntersInARow) {
  // The first Enter arms the action and shows a message, and the second one in a row carries it
  // out. Any of the other keys pressed in between disarms it, even when the selection ends on the
  // same row.
  run({
      {"one Return arms quit and says so", TAB_SYSTEM, "Esci dal gioco", nullptr, {RET},
       [] {
         EXPECT_EQ(state.quit_armed, 1);
         EXPECT_EQ(fe.quits, 0);
         EXPECT_STREQ(state.message, "Premi di nuovo Invio per uscire");
       }},
      {"a second Return quits", TAB_SYSTEM, "Esci dal gioco", nullptr, {RET, RET}, [] { EXPECT_EQ(fe.quits, 1); }},
      {"keypad Enter confirms too", TAB_SYSTEM, "Esci dal gioco", nullptr, {RET, KPENT}, [] { EXPECT_EQ(fe.quits, 1); }},
      {"Up and Down between disarm", TAB_SYSTEM, "Esci dal gioco", nullptr, {RET, UP, DOWN, RET},
       [] {
         // The last Enter counts as a first one again: Up disarmed the action, so this Enter arms
         // it anew instead of quitting.
         EXPECT_EQ(fe.quits, 0);
         EXPECT_EQ(state.quit_armed, 1);
       }},
      {"restart asks first, then restarts", TAB_SYSTEM, "Riavvia il gioco", nullptr, {RET},
       [] {
         EXPECT_STREQ(state.message, "Premi di nuovo Invio per riavviare il gioco dal principio");
         EXPECT_EQ(fe.restarts, 0);
         // The second Enter is pressed inside the check so that the message and the zero restart
         // count can be looked at between the two.
         menu_key(RET, 0);
         EXPECT_EQ(fe.restarts, 1);
         EXPECT_EQ(state.restart_armed, 0);
       }},
      {"the next key clears the message", TAB_SYSTEM, "Esci dal gioco", nullptr, {RET, SC_F1 + 100},
       [] {
         // The key sent after Enter is none of those with a rule in these tables, yet it is taken,
         // clears the message and disarms. Clearing therefore belongs to every key press, not to
         // moving the selection.
         EXPECT_STREQ(state.message, "");
         EXPECT_EQ(state.quit_armed, 0);
       }},
  });
}

TEST(MenuKeys, DefaultsKeepScreenCheatsLanguagesMovesAndSlot) {
  run({{"defaults", TAB_SYSTEM, "Ripristina le impostazioni predefinite",
        [] {
          // Starts from the defaults, so a setting not changed below could not show whether the
          // reset touched it. A new setting needs a value here and a line in one of the two groups
          // of the check.
          Settings odd;
          // Pointers to members let one loop write many int settings; the check uses the same form
          // to compare them with a default Settings.
          for (int Settings::*f : {&Settings::filter, &Settings::curvature, &Settings::mask, &Settings::glow,
                                   &Settings::vignette, &Settings::vsync, &Settings::music, &Settings::sound,
                                   &Settings::stereo, &Settings::amiga_filter, &Settings::skip_waits,
                                   &Settings::fast_load, &Settings::panels, &Settings::pad1, &Settings::pad2})
            odd.*f = 0;
          odd.classic = odd.skip_intro = 1;
          odd.fullscreen = 1;
          odd.widescreen = 1;
          odd.crop = 1;
          odd.tribute = 1;
          odd.move_lt = 4;
          odd.move_rt = 3;
          odd.move_lb = 2;
          odd.move_rb = 1;
          odd.move_keys = 0;
          odd.ui_language = 0;
          odd.language = 2;
          odd.cheat_super = odd.cheat_mx_lunar = odd.cheat_plank = 1;
          odd.slot = 3;
          odd.aspect = 2;
          odd.scanlines = 5;
          settings::current = odd;
        },
        {RET},
        [] {
          // Settings that must be restored are compared with this untouched object, so changing a
          // default needs no change here. Those that must be kept are compared with the numbers
          // written in setup.
          Settings d;
          const Settings& c = settings::current;
          EXPECT_EQ(c.widescreen, 1);
          EXPECT_EQ(c.panels, 1);
          EXPECT_EQ(c.fullscreen, 1);
          EXPECT_EQ(c.crop, 1);
          EXPECT_EQ(c.tribute, 1);
          EXPECT_EQ(c.move_lt, 4);
          EXPECT_EQ(c.move_rt, 3);
          EXPECT_EQ(c.move_lb, 2);
          EXPECT_EQ(c.move_rb, 1);
          EXPECT_EQ(c.move_keys, 0);
          EXPECT_EQ(c.ui_language, 0);
          EXPECT_EQ(c.language, 2);
          // Each of the three was set to 1, so losing a single one would already bring the sum
          // down to 2.
          EXPECT_EQ(c.cheat_super + c.cheat_mx_lunar + c.cheat_plank, 3);
          EXPECT_EQ(c.slot, 3);
          // Everything else is back at its default.
          for (int Settings::*f : {&Settings::aspect, &Settings::filter, &Settings::scanlines, &Settings::curvature,
                                   &Settings::mask, &Settings::glow, &Settings::vignette, &Settings::vsync,
                                   &Settings::classic, &Settings::music, &Settings::sound, &Settings::stereo,
                                   &Settings::amiga_filter, &Settings::skip_intro, &Settings::skip_waits,
                                   &Settings::fast_load, &Settings::pad1, &Settings::pad2})
            EXPECT_EQ(c.*f, d.*f);
          EXPECT_STREQ(state.message, "Impostazioni predefinite ripristinate (trucchi, lingua e schermo restano come sono)");
        }}});
}

TEST(MenuKeys, SlotChangesAreStoredAtOnceAndActionsUseThem) {
  // The setting and the host count slots from 1 to 4, while state.slot_choice counts from 0.
  // Starting at slot 1, one Right gives slot 2, Down reaches the save row and Enter saves to 2;
  // the load row is one further down.
  run({
      {"slot 3 is stored at once", TAB_SYSTEM, "Slot", nullptr, {RIGHT, RIGHT}, [] { EXPECT_EQ(settings::current.slot, 3); }},
      {"Left from slot 1 wraps to 4", TAB_SYSTEM, "Slot", nullptr, {LEFT}, [] { EXPECT_EQ(settings::current.slot, 4); }},
      {"save goes to the chosen slot", TAB_SYSTEM, "Slot", nullptr, {RIGHT, DOWN, RET},
       [] { EXPECT_EQ(fe.saved, std::vector<int>{2}); }},
      {"load too", TAB_SYSTEM, "Slot", nullptr, {RIGHT, RIGHT, RIGHT, DOWN, DOWN, RET},
       [] { EXPECT_EQ(fe.loaded, std::vector<int>{4}); }},
      {"opening takes the slot from the settings", TAB_SYSTEM, nullptr,
       [] {
         // The menu is already open, so the first toggle closes it and the second opens it again.
         // Only opening reads the slot: a setting of 2 becomes choice 1.
         menu_toggle();
         settings::current.slot = 2;
         menu_toggle();
       },
       {}, [] { EXPECT_EQ(state.slot_choice, 1); }},
      {"a slot out of range opens as slot 1", TAB_SYSTEM, nullptr,
       [] {
         // 7 lies outside 1 to 4, and opening falls back to choice 0 instead of keeping an index
         // with no slot behind it.
         menu_toggle();
         settings::current.slot = 7;
         menu_toggle();
       },
       {}, [] { EXPECT_EQ(state.slot_choice, 0); }},
  });
}

TEST(MenuKeys, EscAndF1CloseAndTheTabIsKept) {
  run({{"Esc closes on the same tab", 3, nullptr, nullptr, {ESC},
        [] {
          EXPECT_EQ(state.open, 0);
          EXPECT_EQ(menu_key(DOWN, 0), 0);  // a closed menu takes no key
          menu_toggle();
          EXPECT_EQ(state.tab, 3);
        }},
       {"F1 closes", 0, nullptr, nullptr, {F1}, [] { EXPECT_EQ(state.open, 0); }}});
}

TEST(MenuKeys, GalleryGridMovesWithoutWrapping) {
  // The grid is six pictures wide. Down from index 2 would be 8, past the last index 7, so it
  // stops at 7; Up gives 7 - 6 = 1, and another Up has no row to go to and stays.
  run({
      {"Down from the 3rd of 8 clamps to the 8th, Up goes back 6", 5, nullptr,
       [] {
         pictures(8);
         state.gallery.selected = 2;
       },
       {DOWN},
       [] {
         EXPECT_EQ(state.gallery.selected, 7);
         menu_key(UP, 0);
         EXPECT_EQ(state.gallery.selected, 1);
         menu_key(UP, 0);
         EXPECT_EQ(state.gallery.selected, 1);
       }},
      {"Right stops at the last, Left at the first", 5, nullptr, [] { pictures(3); }, {LEFT, RIGHT, RIGHT, RIGHT},
       [] {
         // Left at 0 stays, then the three Rights give 1, 2 and 2.
         EXPECT_EQ(state.gallery.selected, 2);
         for (int i = 0; i < 5; ++i) menu_key(LEFT, 0);
         EXPECT_EQ(state.gallery.selected, 0);
       }},
      {"Return opens the full view unzoomed", 5, nullptr, [] { pictures(3); state.gallery.zoomed = 1; }, {RET},
       [] {
         // Setup left zoomed at 1, so this shows that opening a picture resets it.
         EXPECT_EQ(state.gallery.full_view, 1);
         EXPECT_EQ(state.gallery.zoomed, 0);
       }},
      {"Tab still changes tabs on the grid", 5, nullptr, [] { pictures(3); }, {TAB}, [] { EXPECT_EQ(state.tab, TAB_ONLINE); }},
  });
}

// The replay list above the grid: the EXTRA tab opens on it when there are
// replays; Enter plays the chosen one and closes the menu, or keeps it open
// with the reason when the replay is refused.
TEST(MenuKeys, ReplayListPlaysTheChosenOneAndHandsOverToTheGrid) {
  // Builds a setup function for a given number of replays and pictures. The counts are captured by
  // value because the returned function runs after this call has ended.
  auto with = [](int replays_n, int pictures_n) {
    return [=] {
      for (int i = 0; i < replays_n; ++i) fe.replays.push_back("replay " + std::to_string(i));
      pictures(pictures_n);
      // The menu was opened while both lists were empty, so the starting place has to be chosen
      // again now that they are filled.
      first_selectable();
    };
  };
  run({
      {"Enter on the third plays it and closes the menu", 5, nullptr, with(3, 2), {DOWN, DOWN, RET},
       [] {
         EXPECT_EQ(fe.played, std::vector<int>{2});
         EXPECT_EQ(state.open, 0);
       }},
      {"a refused replay keeps the menu open and says why", 5, nullptr,
       [&] {
         // Fills the lists at once, then makes the host refuse replay 0.
         with(2, 0)();
         fe.refused = 0;
       },
       {RET},
       [] {
         // The request is recorded although it was refused, so the menu did ask the host; what
         // differs is that it stays open, with the list still holding the keys.
         EXPECT_EQ(fe.played, std::vector<int>{0});
         EXPECT_EQ(state.open, 1);
         EXPECT_NE(std::strstr(state.message, "rifiutato"), nullptr) << state.message;
         EXPECT_EQ(state.gallery.on_replays, 1);
       }},
      {"Down past the last replay reaches the pictures, Up from their first row comes back", 5, nullptr, with(2, 8),
       {DOWN, DOWN, RIGHT},
       [] {
         // The first Down goes to replay 1, the second leaves the list for picture 0, and Right
         // moves to picture 1. Up from any picture of the top row returns to the last replay, not
         // the first.
         EXPECT_EQ(state.gallery.on_replays, 0);
         EXPECT_EQ(state.gallery.selected, 1);
         menu_key(UP, 0);
         EXPECT_EQ(state.gallery.on_replays, 1);
         EXPECT_EQ(state.gallery.replay, 1);
         EXPECT_TRUE(fe.played.empty());
       }},
      {"without pictures the list stops at its ends", 5, nullptr, with(2, 0), {DOWN, DOWN, DOWN, UP, UP, UP},
       [] {
         EXPECT_EQ(state.gallery.on_replays, 1);
         EXPECT_EQ(state.gallery.replay, 0);
       }},
      {"without replays the grid has the keys and Enter opens a picture", 5, nullptr, with(0, 3), {RIGHT, RET},
       [] {
         EXPECT_EQ(state.gallery.on_replays, 0);
         EXPECT_EQ(state.gallery.full_view, 1);
         EXPECT_TRUE(fe.played.empty());
       }},
      {"Tab still changes tabs on the list", 5, nullptr, with(2, 0), {TAB}, [] { EXPECT_EQ(state.tab, 6); }},
  });
}

TEST(MenuKeys, GalleryFullViewZoomsPansAndHoldsOtherKeys) {
  run({
      {"seven Rights from the centre reach 1.0 and stop", 5, nullptr, [] { pictures(2); }, {RET, RET},
       [] {
         // The first Enter opened the full view and the second zoomed in. While zoomed, the arrows
         // move the view and no longer change the picture, which is why selected stays 0 below.
         EXPECT_EQ(state.gallery.zoomed, 1);
         for (int i = 0; i < 7; ++i) menu_key(RIGHT, 0);
         EXPECT_DOUBLE_EQ(state.gallery.pan_x, 1.0);
         EXPECT_EQ(state.gallery.selected, 0);
         for (int i = 0; i < 3; ++i) menu_key(DOWN, 0);
         // Three steps of 0.1 do not add up to exactly 0.3 in floating point, hence the tolerance.
         EXPECT_NEAR(state.gallery.pan_y, 0.3, 1e-9);
         menu_key(UP, 0);
         EXPECT_NEAR(state.gallery.pan_y, 0.2, 1e-9);
         // Nine presses must cover the whole range from 1.0 to 0.0, so a horizontal step has to be
         // larger than the vertical 0.1.
         for (int i = 0; i < 9; ++i) menu_key(LEFT, 0);
         EXPECT_DOUBLE_EQ(state.gallery.pan_x, 0.0);
         menu_key(RET, 0);  // zoom out: the pan goes back to the centre top
         EXPECT_EQ(state.gallery.zoomed, 0);
         EXPECT_DOUBLE_EQ(state.gallery.pan_x, 0.5);
         EXPECT_DOUBLE_EQ(state.gallery.pan_y, 0.0);
       }},
      {"unzoomed, Left and Right wrap through the pictures; Up and Down do nothing", 5, nullptr,
       [] { pictures(3); }, {RET, LEFT},
       [] {
         // Unlike on the grid, Left from the first picture wraps to the last, and Right from the
         // last wraps to the first.
         EXPECT_EQ(state.gallery.selected, 2);
         menu_key(RIGHT, 0);
         EXPECT_EQ(state.gallery.selected, 0);
         menu_key(DOWN, 0);
         EXPECT_EQ(state.gallery.selected, 0);
         EXPECT_DOUBLE_EQ(state.gallery.pan_y, 0.0);
       }},
      {"F1 and Tab do nothing in the full view; Esc goes back, a second Esc closes", 5, nullptr,
       [] { pictures(2); }, {RET, F1, TAB},
       [] {
         // F1 and Tab were still reported as taken, as run requires; the full view holds them
         // without acting on them.
         EXPECT_EQ(state.open, 1);
         EXPECT_EQ(state.tab, 5);
         EXPECT_EQ(state.gallery.full_view, 1);
         menu_key(ESC, 0);
         EXPECT_EQ(state.gallery.full_view, 0);
         EXPECT_EQ(state.open, 1);
         menu_key(ESC, 0);
         EXPECT_EQ(state.open, 0);
       }},
      {"Backspace goes back to the grid too", 5, nullptr, [] { pictures(2); }, {RET, BKSP},
       [] { EXPECT_EQ(state.gallery.full_view, 0); }},
  });
}

TEST(MenuKeys, KeysThatChangeNothingDoNotAskForARepaint) {
  open_on(0);
  // Cleared by hand so that a request left over from opening cannot be mistaken for one made by
  // the keys below.
  state.needs_repaint = 0;
  EXPECT_EQ(menu_key(4 /* A */, 0), 1);
  EXPECT_EQ(state.needs_repaint, 0);
  EXPECT_EQ(menu_key(DOWN, 0), 1);
  EXPECT_EQ(state.needs_repaint, 1);
}

TEST(MenuMessage, IsCutTo255Bytes) {
  // The limit is counted in bytes without the terminating zero; 400 one-byte letters are well past
  // it.
  std::string longer(400, 'm');
  menu_message(longer.c_str());
  EXPECT_EQ(std::strlen(state.message), 255u);
  EXPECT_EQ(state.needs_repaint, 1);
}

// The ONLINE tab: typed text reaches only the selected field and only in
// the characters an address or a port can have; Left/Right on the address
// goes through the remembered ones; the actions hand the host what was
// typed, and refuse what no session could use.
TEST(MenuKeys, OnlineTabTypesAddressesAndPortsAndStartsMatches) {
  // The address text and the remembered addresses are not part of the Settings that open_on
  // resets, so they would carry over from an earlier case.
  auto fresh_online = [] {
    state.address_text[0] = 0;
    settings::recent = RecentAddresses{};
  };
  run({
      {"typed text, filtered, then Enter joins", TAB_ONLINE, "Indirizzo di chi ospita", fresh_online, {},
       [] {
         EXPECT_EQ(menu_text("127.0.0.1"), 1);
         // The return value says that the selected field takes text, not that a character was
         // added. Text typed on a row that is no text field returns 0 instead.
         EXPECT_EQ(menu_text(" è;/"), 1);  // nothing of it is an address character
         EXPECT_EQ(menu_text(":7846"), 1);
         EXPECT_STREQ(state.address_text, "127.0.0.1:7846");
         EXPECT_EQ(menu_key(BKSP, 0), 1);
         EXPECT_EQ(menu_key(RET, 0), 1);
         ASSERT_EQ(fe.joined.size(), 1u);
         // Backspace removed the final 6 before Enter joined, so the host receives the edited
         // text, port included.
         EXPECT_EQ(fe.joined[0], "127.0.0.1:784");
       }},
      {"an empty address is not joined", TAB_ONLINE, "Unisciti", fresh_online, {RET},
       [] {
         EXPECT_TRUE(fe.joined.empty());
         EXPECT_NE(std::string(state.message), "");
       }},
      {"Left and Right go through the remembered addresses", TAB_ONLINE, "Indirizzo di chi ospita",
       [&] {
         fresh_online();
         // The address remembered last comes first in the list: one Right shows a.example, the
         // second b.example.
         settings_remember_address("b.example");
         settings_remember_address("a.example");
       },
       {RIGHT, RIGHT},
       [] { EXPECT_STREQ(state.address_text, "b.example"); }},
      {"text typed on another row goes nowhere", TAB_ONLINE, "Ospita una partita", fresh_online, {},
       [] {
         EXPECT_EQ(menu_text("abc"), 0);
         EXPECT_STREQ(state.address_text, "");
       }},
      {"the port takes digits only and the host gets it", TAB_ONLINE, "Porta UDP (da aprire sul router)", nullptr,
       {BKSP, BKSP, BKSP, BKSP},
       [] {
         // The four Backspaces have emptied the default port. Of the text only 9, 0 and 1 are
         // digits, which leaves 901; Right adds one, and Enter both hosts on 902 and stores it in
         // the settings.
         EXPECT_EQ(menu_text("9x0a1"), 1);
         EXPECT_STREQ(state.port_text, "901");
         EXPECT_EQ(menu_key(RIGHT, 0), 1);
         EXPECT_EQ(menu_key(RET, 0), 1);
         ASSERT_EQ(fe.hosted.size(), 1u);
         EXPECT_EQ(fe.hosted[0], 902);
         EXPECT_EQ(settings::current.net_port, 902);
       }},
      {"a port past 65535 is refused", TAB_ONLINE, "Porta UDP (da aprire sul router)", nullptr, {},
       [] {
         // Written straight into the buffer, past the typing rules, so that the range check made
         // on Enter is what gets tested. The key is still taken, but no match is hosted.
         std::strcpy(state.port_text, "70000");
         EXPECT_EQ(menu_key(RET, 0), 1);
         EXPECT_TRUE(fe.hosted.empty());
       }},
      {"the delay row stores auto as -1, then frames", TAB_ONLINE, "Ritardo dei comandi (fotogrammi)", nullptr, {RIGHT, RIGHT},
       [] { EXPECT_EQ(settings::current.net_delay, 1); }},
      {"leaving asks the host", TAB_ONLINE, "Lascia la partita", nullptr, {RET}, [] { EXPECT_EQ(fe.leaves, 1); }},
  });
}
