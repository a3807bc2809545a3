// The settings menu: its seven tabs, its state and its keys.
#include <cstdio>
#include <cstring>

#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "settings/settings.h"

using menu::state;

namespace {

// Used when Left or Right is pressed on a port field that holds no valid port; a valid one is
// stepped by one instead.
constexpr int DEFAULT_PORT_TEXT = 7845;

const char* no_slot_info(int) { return nullptr; }
void no_slot_action(int) {}
void no_action() {}
int no_extras() { return 0; }
const char* no_extra_name(int) { return ""; }
// Leaves the two sizes unwritten; extra_picture starts them at 0 and tests the pointer first.
const uint32_t* no_extra_image(int, int*, int*) { return nullptr; }
int no_replays() { return 0; }
const char* no_replay_text(int) { return ""; }
// 0 says that no replay was started, so replay_key leaves the menu open.
int no_replay_play(int) { return 0; }

void no_host(int) {}
void no_join(const char*) {}
const char* no_status() { return ""; }

// The values are positional and must follow the member order of MenuHost. Several members share a
// type, such as the two slot actions, so swapping them would still compile.
constexpr MenuHost idle_host{no_slot_info,  no_slot_action, no_slot_action, no_action,      no_action, no_extras,
                             no_extra_name, no_extra_image, no_action,      no_replays,     no_replay_text,
                             no_replay_play, no_host,       no_join,        no_action,      no_status};

}  // namespace

namespace menu {
// The one State that the key handling here and the painting in menu_render share. It starts out
// with the idle host, so keys and painting work even before menu_init has run.
State state = [] {
  State s;
  s.host = idle_host;
  return s;
}();
}  // namespace menu

void menu_init(const MenuHost& host) {
  state.host.slot_info = host.slot_info ? host.slot_info : no_slot_info;
  state.host.save_state = host.save_state ? host.save_state : no_slot_action;
  state.host.load_state = host.load_state ? host.load_state : no_slot_action;
  state.host.restart = host.restart ? host.restart : no_action;
  state.host.quit = host.quit ? host.quit : no_action;
  state.host.extra_count = host.extra_count ? host.extra_count : no_extras;
  state.host.extra_name = host.extra_name ? host.extra_name : no_extra_name;
  state.host.extra_image = host.extra_image ? host.extra_image : no_extra_image;
  state.host.settings_changed = host.settings_changed ? host.settings_changed : no_action;
  state.host.replay_count = host.replay_count ? host.replay_count : no_replays;
  state.host.replay_text = host.replay_text ? host.replay_text : no_replay_text;
  state.host.play_replay = host.play_replay ? host.play_replay : no_replay_play;
  state.host.online_host = host.online_host ? host.online_host : no_host;
  state.host.online_join = host.online_join ? host.online_join : no_join;
  state.host.online_leave = host.online_leave ? host.online_leave : no_action;
  state.host.online_status = host.online_status ? host.online_status : no_status;
}

namespace {

// In these lists the position of a text is the number stored in the field: a filter of 1 is
// "Morbido". Inserting or reordering entries changes what values already stored mean.
constexpr const char* c_screen[] = {"Finestra", "Schermo intero"};
constexpr const char* c_aspect[] = {"4:3", "4:3 multipli interi", "Adatta alla finestra"};
constexpr const char* c_noyes[] = {"No", "Sì"};
constexpr const char* c_filter[] = {"Nitido", "Morbido", "Scanline", "CRT"};
constexpr const char* c_picture[] = {"Rimasterizzata", "Classica (1996)"};
constexpr const char* c_tribute[] = {"Kelvaro (originale)", "Vantrosk (tributo)"};
constexpr const char* c_led[] = {"Spento", "Automatico (come il CD32)"};
constexpr const char* c_player[] = {"Nessuno", "Giocatore 1", "Giocatore 2"};
constexpr const char* c_move[] = {"Spento", "Mossa 1", "Mossa 2", "Mossa 3", "Mossa 4"};
// Differs from c_move in entry 0 only, so the numbers 1 to 4 mean the same move in both lists.
constexpr const char* c_move_lr[] = {"Tasto L / R del CD32", "Mossa 1", "Mossa 2", "Mossa 3", "Mossa 4"};
// Positions run from 0 and slots from 1: position 0 is slot 1.
constexpr const char* c_slot[] = {"1", "2", "3", "4"};
constexpr const char* c_uilang[] = {"Italiano", "English"};
constexpr const char* c_lang[] = {"English", "Italiano", "Deutsch"};
// One ahead of the setting: position 0, "auto", is a net_delay of -1, and position 3, "2", is a
// net_delay of 2.
constexpr const char* c_delay[] = {"auto", "0", "1", "2", "3", "4"};

// The count comes from the array's own length, so it can't drift from the list. The row keeps the
// field's address, and menu_key writes the new value straight through it.
template <std::size_t N>
constexpr MenuItem choice(const char* label, int* field, const char* const (&list)[N]) {
  return {ITEM_CHOICE, label, field, list, int(N), nullptr, 0, 0, 0, nullptr};
}
constexpr MenuItem heading(const char* label) {
  return {ITEM_HEADING, label, nullptr, nullptr, 0, nullptr, 0, 0, 0, nullptr};
}
// The unit travels in the info member, which row_value prints right after the number. An empty
// string gives a bare number.
constexpr MenuItem number(const char* label, int* field, int min, int max, int step, const char* unit = "%") {
  return {ITEM_NUMBER, label, field, nullptr, 0, nullptr, min, max, step, unit};
}
constexpr MenuItem action(const char* label, void (*fn)()) {
  return {ITEM_ACTION, label, nullptr, nullptr, 0, fn, 0, 0, 0, nullptr};
}
constexpr MenuItem info(const char* label, const char* text) {
  return {ITEM_INFO, label, nullptr, nullptr, 0, nullptr, 0, 0, 0, text};
}
// The buffer's length, closing zero included, becomes the limit that menu_text keeps to. With
// digits set the field takes 0 to 9 only, and Left and Right step a port instead of going through
// addresses.
template <std::size_t N>
constexpr MenuItem text_field(const char* label, char (&buffer)[N], int digits) {
  return {ITEM_TEXT, label, nullptr, nullptr, 0, nullptr, 0, 0, 0, nullptr, buffer, int(N), digits};
}
// Carries no text of its own: row_list asks the host for it at each painting.
constexpr MenuItem status(const char* label) {
  return {ITEM_STATUS, label, nullptr, nullptr, 0, nullptr, 0, 0, 0, nullptr};
}

const MenuItem items_video[] = {
    heading("Schermo"),
    choice("Modalità", &settings::current.fullscreen, c_screen),
    choice("Proporzioni", &settings::current.aspect, c_aspect),
    number("Anticipo input (run-ahead)", &settings::current.runahead, 0, 3, 1, ""),
    choice("Sincronizzazione verticale", &settings::current.vsync, c_noyes),
    heading("Filtro ed effetti CRT"),
    choice("Filtro", &settings::current.filter, c_filter),
    number("Intensità scanline", &settings::current.scanlines, 0, 100, 5),
    number("Curvatura (CRT)", &settings::current.curvature, 0, 100, 5),
    choice("Maschera fosfori (CRT)", &settings::current.mask, c_noyes),
    choice("Bagliore (CRT)", &settings::current.glow, c_noyes),
    choice("Vignettatura (CRT)", &settings::current.vignette, c_noyes),
};

// The rows for the side panels and for widescreen exclude each other; menu_key turns one off when
// the other is turned on.
const MenuItem items_remaster[] = {
    heading("Immagine"),
    choice("Immagine (F2)", &settings::current.classic, c_picture),
    choice("Logo del titolo", &settings::current.tribute, c_tribute),
    heading("Incontri"),
    choice("Pannelli delle mosse ai lati (finestra larga)", &settings::current.panels, c_noyes),
    choice("Widescreen (sperimentale, spegne i pannelli)", &settings::current.widescreen, c_noyes),
    choice("Ritaglia il bordo nero sopra l'HUD", &settings::current.crop, c_noyes),
    heading("Tempi"),
    choice("Salta loghi e introduzione", &settings::current.skip_intro, c_noyes),
    choice("Un tasto salta le attese sulla musica", &settings::current.skip_waits, c_noyes),
    choice("Caricamenti veloci (schermo blu prima dell'incontro)", &settings::current.fast_load, c_noyes),
};

const MenuItem items_audio[] = {
    heading("Volume"),
    number("Musica (CD)", &settings::current.music, 0, 150, 10),
    number("Effetti e voci", &settings::current.sound, 0, 150, 10),
    heading("Paula"),
    number("Separazione stereo", &settings::current.stereo, 0, 100, 10),
    choice("Filtro audio Amiga", &settings::current.amiga_filter, c_led),
};

const MenuItem items_controls[] = {
    heading("Joypad"),
    choice("Il primo pad comanda", &settings::current.pad1, c_player),
    choice("Il secondo pad comanda", &settings::current.pad2, c_player),
    heading("Pad CD32 (imposta \"PLY CONTROL\" su CD32 nelle opzioni del gioco)"),
    info("Rosso / Blu / Giallo / Verde", "pad A B X Y   -   tastiera Z X C V   |   1 2 3 4"),
    info("L / R / Play", "pad LB RB Start   -   tastiera A S Invio   |   5 6 Backspace"),
    info("Direzioni", "croce o levetta   -   frecce   |   I J K L"),
    info("Menu delle impostazioni", "F1   -   pad Back + Start o click levetta destra"),
    heading("Mosse speciali con un tasto (le 4 del pannello)"),
    choice("Grilletto sinistro (LT)", &settings::current.move_lt, c_move),
    choice("Grilletto destro (RT)", &settings::current.move_rt, c_move),
    choice("Dorsale sinistro (LB)", &settings::current.move_lb, c_move_lr),
    choice("Dorsale destro (RB)", &settings::current.move_rb, c_move_lr),
    choice("Tastiera: Q W E R  |  7 8 9 0", &settings::current.move_keys, c_noyes),
    heading("Tasti del tempo"),
    info("F3 / F4 (tenuti premuti)", "riavvolge / avanti veloce fino a 8x"),
    info("P / F6", "pausa / un fotogramma avanti in pausa"),
    info("F7 / F8", "comandi a schermo / registra un replay"),
};

const MenuItem items_cheats[] = {
    heading("Trucchi del gioco (codici della classifica)"),
    choice("Super Kelvaro (RAPID MOTH)", &settings::current.cheat_super, c_noyes),
    choice("Super Luna (MX LUNAR)", &settings::current.cheat_mx_lunar, c_noyes),
    choice("Codice PLANK", &settings::current.cheat_plank, c_noyes),
    info("Quando si attivano", "nei menu; per spegnerli serve un riavvio"),
};

// One blank row that can't be selected. The EXTRA tab is painted by gallery and driven by
// gallery_key, so nothing is read from here, but tab_of needs an array with at least one entry.
const MenuItem items_extra[] = {
    info("", ""),
};

// The slot row edits state.slot_choice, which counts from 0, and menu_key then copies it into
// settings::current.slot, which counts from 1.
const MenuItem items_system[] = {
    heading("Salvataggi istantanei"),
    choice("Slot", &state.slot_choice, c_slot),
    action("Salva lo stato (F5)", act_save),
    action("Carica lo stato (F9)", act_load),
    heading("Lingua"),
    choice("Lingua dell'interfaccia", &settings::current.ui_language, c_uilang),
    choice("Lingua del gioco (al prossimo avvio)", &settings::current.language, c_lang),
    heading("Generale"),
    action("Ripristina le impostazioni predefinite", act_defaults),
    action("Riavvia il gioco", act_restart),
    action("Esci dal gioco", act_quit),
    heading("Riavvolgimento e replay"),
    number("Riavvolgimento (secondi, F3)", &settings::current.rewind, 0, 120, 10, " s"),
};

// Text rows have no action of their own. Enter on the address joins and Enter on the port hosts,
// as text_key decides, so the action rows beneath them do the same thing.
const MenuItem items_online[] = {
    heading("Ospitare"),
    text_field("Porta UDP (da aprire sul router)", state.port_text, 1),
    action("Ospita una partita", act_host),
    heading("Unirsi a chi ospita"),
    text_field("Indirizzo di chi ospita", state.address_text, 0),
    action("Unisciti", act_join),
    heading("La partita"),
    choice("Ritardo dei comandi (fotogrammi)", &state.delay_choice, c_delay),
    status("Stato"),
    action("Lascia la partita", act_leave),
    info("Chi ospita / chi si unisce", "giocatore 1 / giocatore 2"),
    info("P / F10", "pausa per tutti e due / riga di stato"),
};

template <std::size_t N>
constexpr MenuTab tab_of(const MenuItem (&items)[N]) {
  return {items, int(N)};
}

// Headings, info rows and the status row are passed over when the selection moves.
bool selectable(const MenuItem& it) {
  return it.kind == ITEM_CHOICE || it.kind == ITEM_NUMBER || it.kind == ITEM_ACTION || it.kind == ITEM_TEXT;
}

// The online rows' values from the settings, when the menu opens.
void online_fields_from_settings() {
  std::snprintf(state.port_text, sizeof state.port_text, "%d", settings::current.net_port);
  // Any negative delay means auto, position 0; a delay of 2 becomes position 3.
  state.delay_choice = settings::current.net_delay < 0 ? 0 : settings::current.net_delay + 1;
  // An address typed earlier stays; only an empty field is filled with the first remembered one.
  if (!state.address_text[0]) std::snprintf(state.address_text, sizeof state.address_text, "%s", settings::recent[0].data());
  // -1 means that the field isn't standing on a remembered address, so the next Left or Right
  // starts at an end of the list.
  state.recent_at = -1;
}

// The typed port, 0 when it is no port.
int typed_port() {
  // Doesn't test the characters: it relies on menu_text letting only digits into this field.
  // "07845" gives 7845, while "0", "70000" and an empty field give 0.
  int v = 0;
  for (const char* p = state.port_text; *p; ++p) v = v * 10 + (*p - '0');
  return state.port_text[0] && v >= 1 && v <= 65535 ? v : 0;
}

// Takes ASCII letters and digits, and the signs found in host names, in IP addresses and before a
// port. The square brackets are for IPv6 addresses written with a port.
bool address_char(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == ':' ||
         c == '-' || c == '_' || c == '[' || c == ']';
}

void show(const char* text) { menu_message(text); }

}  // namespace

// state.tab indexes both this array and tab_names, so the two must keep the same order, and the
// place of items_extra must agree with TAB_EXTRA.
const MenuTab menu::tabs[MENU_TABS] = {tab_of(items_video),    tab_of(items_remaster), tab_of(items_audio),
                                 tab_of(items_controls), tab_of(items_cheats),   tab_of(items_extra),
                                 tab_of(items_online), tab_of(items_system)};
const char* const menu::tab_names[MENU_TABS] = {"VIDEO",   "REMASTER", "AUDIO",  "COMANDI",
                                          "TRUCCHI", "EXTRA",    "ONLINE", "SISTEMA"};

// Puts the selection on the tab's first row that can be selected and scrolls back to the top.
// change_tab and menu_toggle call it, so a row number from one tab isn't carried over to another.
void first_selectable() {
  const MenuTab& t = menu::tabs[state.tab];
  // The EXTRA tab opens on its replays when there are any, the newest chosen.
  if (state.tab == TAB_EXTRA) {
    state.gallery.on_replays = state.host.replay_count() > 0;
    state.gallery.replay = state.gallery.first_replay = 0;
  }
  state.first_row = 0;
  // One past the last row stands for "no row". It stays so on a tab with nothing to select, and
  // menu_key, menu_text and the painting test for it.
  state.selected_row = t.count;
  for (int i = 0; i < t.count; ++i)
    if (selectable(t.items[i])) {
      state.selected_row = i;
      return;
    }
}

// Opens or closes the menu. Both ways drop the message and disarm quit and restart, so a
// confirmation half given doesn't outlast the menu.
void menu_toggle() {
  state.message[0] = 0;
  state.needs_repaint = 1;
  state.quit_armed = state.restart_armed = 0;
  state.open = !state.open;
  // Slots 1 to 4 become positions 0 to 3; any other stored value falls back to the first slot.
  state.slot_choice = settings::current.slot >= 1 && settings::current.slot <= 4 ? settings::current.slot - 1 : 0;
  if (state.open) {
    first_selectable();
    online_fields_from_settings();
  } else {
    // Changes take effect as they are made, through settings_apply; closing the menu is where they
    // are saved.
    settings_save();
  }
}

// Shows a text in place of the key hints until the next key, typed text or toggle clears it. Null
// counts as empty, which brings the hints back.
void menu_message(const char* text) {
  if (!text) text = "";
  std::strncpy(state.message, text, sizeof state.message - 1);
  // strncpy writes no closing zero when the text fills the space, so it is set by hand.
  state.message[sizeof state.message - 1] = 0;
  state.needs_repaint = 1;
}

// For changes the menu can't notice by itself: without this flag menu_render skips painting as
// long as the size stays the same.
void menu_invalidate() { state.needs_repaint = 1; }

int menu_is_open() { return state.open; }

// The slot is written to the settings before the host is called, so the slot used last is the one
// selected when the menu opens again.
void act_save() {
  settings::current.slot = state.slot_choice + 1;
  state.host.save_state(settings::current.slot);
}

void act_load() {
  settings::current.slot = state.slot_choice + 1;
  state.host.load_state(settings::current.slot);
}

// Writes the fields only. The new values take effect because menu_key calls settings_apply after
// an action, so a call from elsewhere must do that itself. Fields not listed here keep their
// value, the slot and the port among them.
void act_defaults() {
  settings::current.aspect = 0;
  settings::current.filter = 1;
  settings::current.scanlines = 50;
  settings::current.curvature = 30;
  settings::current.mask = 1;
  settings::current.glow = 1;
  settings::current.vignette = 1;
  settings::current.vsync = 1;
  settings::current.runahead = 0;
  settings::current.rewind = 30;
  settings::current.classic = 0;
  settings::current.music = 80;
  settings::current.sound = 100;
  settings::current.stereo = 70;
  settings::current.amiga_filter = 1;
  settings::current.skip_intro = 0;
  settings::current.skip_waits = 1;
  settings::current.fast_load = 1;
  settings::current.panels = 1;
  settings::current.pad1 = 1;
  settings::current.pad2 = 2;
  show("Impostazioni predefinite ripristinate (trucchi, lingua e schermo restano come sono)");
}

// Needs two presses of Enter in a row: the first arms and asks, the second acts. menu_key disarms
// on any other key, so moving away and coming back starts over.
void act_restart() {
  if (!state.restart_armed) {
    state.restart_armed = 1;
    show("Premi di nuovo Invio per riavviare il gioco dal principio");
    return;
  }
  // Disarmed before the host is called, so that a later restart asks again.
  state.restart_armed = 0;
  settings_save();
  state.host.restart();
}

void act_quit() {
  if (!state.quit_armed) {
    state.quit_armed = 1;
    show("Premi di nuovo Invio per uscire");
    return;
  }
  // Saved first, as the host's quit may not come back here.
  settings_save();
  state.host.quit();
}

// Takes the port from the field as typed. Only a valid one reaches the settings and the host;
// otherwise a message is shown and nothing changes.
void act_host() {
  const int port = typed_port();
  if (!port) {
    show("La porta va da 1 a 65535");
    return;
  }
  settings::current.net_port = port;
  settings_save();
  state.host.online_host(port);
}

void act_join() {
  // The check comes before the host is asked, so an address that fails it starts no connection and
  // the field stays as it was for correcting.
  if (!settings_address_ok(state.address_text)) {
    show("Scrivi l'indirizzo di chi ospita (nome o IP, :porta se non è 7845)");
    return;
  }
  state.host.online_join(state.address_text);
}

void act_leave() { state.host.online_leave(); }

// Adds typed text to the selected text field. Returns 1 whenever such a field is selected, even if
// every character was left out, and 0 when the text isn't for the menu.
int menu_text(const char* utf8) {
  if (!state.open || !utf8) return 0;
  const MenuTab& t = menu::tabs[state.tab];
  if (state.selected_row < 0 || state.selected_row >= t.count) return 0;
  const MenuItem& it = t.items[state.selected_row];
  // Below 2 there is no room for one character and its closing zero.
  if (it.kind != ITEM_TEXT || !it.text || it.text_cap < 2) return 0;
  // Only the characters a field takes; anything else (accents, spaces) is
  // left out rather than making an address no system reads.
  size_t n = std::strlen(it.text);
  // Goes byte by byte. The bytes of a character outside ASCII are all 0x80 or above, so such a
  // character is dropped whole.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p; ++p) {
    const bool ok = it.digits ? (*p >= '0' && *p <= '9') : address_char(*p);
    // Keeps one place for the closing zero: with a text_cap of 6 the fifth character goes to place
    // 4, the zero to place 5, and a sixth character is left out.
    if (ok && n + 1 < size_t(it.text_cap)) {
      it.text[n++] = char(*p);
      it.text[n] = 0;
    }
  }
  // The text is no longer the remembered address it may have come from.
  if (it.text == state.address_text) state.recent_at = -1;
  state.message[0] = 0;
  state.needs_repaint = 1;
  return 1;
}

namespace {

// The replay list's keys; 1 when the key was taken.  Down from its last row
// goes on to the pictures, Up from their first row comes back.
int replay_key(int sc, int pictures) {
  // Asked anew at each key, since the list may have changed in the meantime; the chosen row is
  // then pulled back into it.
  const int n = state.host.replay_count();
  if (n <= 0) {
    // With no replays the keys go back to gallery_key, which tries the pictures.
    state.gallery.on_replays = 0;
    return 0;
  }
  menu::Gallery& g = state.gallery;
  if (g.replay >= n) g.replay = n - 1;
  if (g.replay < 0) g.replay = 0;
  switch (sc) {
    case SC_RETURN:
    case SC_KP_ENTER:
      // state.open is tested after the call: if the host has already closed the menu while
      // starting the replay, another toggle would open it again.
      if (state.host.play_replay(g.replay) && state.open) menu_toggle();
      return 1;
    case SC_DOWN:
      if (g.replay < n - 1) {
        ++g.replay;
      } else if (pictures > 0) {
        g.on_replays = 0;
        g.selected = 0;
      }
      return 1;
    case SC_UP:
      // On the first row Up is still taken, but does nothing.
      if (g.replay > 0) --g.replay;
      return 1;
    case SC_LEFT:
    case SC_RIGHT:
      // Taken without effect; otherwise gallery_key would go on and move the selection among the
      // pictures while the replays have the keys.
      return 1;
    default:
      return 0;
  }
}

// A text field's own keys: Backspace, Left/Right (the port by one, the
// address through the remembered ones) and Enter (its action). 1 when taken.
int text_key(const MenuItem& it, int sc) {
  if (sc == SC_BACKSPACE) {
    // Removes one byte, which is one character because menu_text lets in ASCII only.
    const size_t n = std::strlen(it.text);
    if (n) it.text[n - 1] = 0;
    if (it.text == state.address_text) state.recent_at = -1;
  } else if ((sc == SC_LEFT || sc == SC_RIGHT) && it.digits) {
    int port = typed_port();
    // Wraps round at both ends: Right from 65535 gives 1 and Left from 1 gives 65535. An empty or
    // invalid field starts at the default port.
    port = port ? port + (sc == SC_RIGHT ? 1 : -1) : DEFAULT_PORT_TEXT;
    if (port < 1) port = 65535;
    if (port > 65535) port = 1;
    std::snprintf(it.text, size_t(it.text_cap), "%d", port);
  } else if (sc == SC_LEFT || sc == SC_RIGHT) {
    // Counts up to the first empty entry, so the remembered addresses must stand together at the
    // front of the list.
    int count = 0;
    while (count < RECENT_ADDRESSES && settings::recent[size_t(count)][0]) ++count;
    if (!count) {
      show("Nessun indirizzo ricordato: scrivilo");
      return 1;
    }
    const int d = sc == SC_RIGHT ? 1 : -1;
    // From -1, Right takes the first address and Left the last. After that it goes round: with
    // three, Left from 0 gives -1 % 3 = -1, plus 3 is 2. Without the added count the index would
    // stay negative.
    state.recent_at = state.recent_at < 0 ? (d > 0 ? 0 : count - 1) : ((state.recent_at + d) % count + count) % count;
    std::snprintf(it.text, size_t(it.text_cap), "%s", settings::recent[size_t(state.recent_at)].data());
  } else if (sc == SC_RETURN || sc == SC_KP_ENTER) {
    if (it.text == state.address_text) act_join();
    else act_host();
  } else {
    // Up, Down, Tab, Escape and the rest go back to menu_key, so the selection can leave the
    // field.
    return 0;
  }
  state.needs_repaint = 1;
  return 1;
}

// The gallery's own keys; 1 when the key was taken.
int gallery_key(int sc) {
  // Three states share the keys: the replay list, the grid of pictures and one picture in full
  // view. Full view comes before the other two; with no pictures the replay list is tried first.
  int n = state.host.extra_count();
  if (!state.gallery.full_view && (state.gallery.on_replays || n <= 0)) {
    state.gallery.on_replays = 1;
    if (replay_key(sc, n)) return 1;
  }
  if (state.gallery.full_view) {
    // The pictures went away while one was open: the view closes, and returning here keeps the % n
    // below from dividing by zero.
    if (n <= 0) {
      state.gallery.full_view = 0;
      return 1;
    }
    switch (sc) {
      case SC_RETURN:
      case SC_KP_ENTER:
        state.gallery.zoomed = !state.gallery.zoomed;
        // Each change of zoom starts at the middle across and at the top. Both values are
        // fractions from 0 to 1 of the part that doesn't fit, as full_view uses them.
        state.gallery.pan_x = 0.5;
        state.gallery.pan_y = 0.0;
        break;
      case SC_ESCAPE:
      case SC_BACKSPACE:
        state.gallery.full_view = 0;
        break;
      // Zoomed, the arrows move over the picture and stop at its edge; at normal size Left and
      // Right change the picture and go round from the last to the first.
      case SC_RIGHT:
        if (state.gallery.zoomed)
          state.gallery.pan_x = state.gallery.pan_x + 0.12 > 1.0 ? 1.0 : state.gallery.pan_x + 0.12;
        else
          state.gallery.selected = (state.gallery.selected + 1) % n;
        break;
      case SC_LEFT:
        if (state.gallery.zoomed)
          state.gallery.pan_x = state.gallery.pan_x - 0.12 < 0.0 ? 0.0 : state.gallery.pan_x - 0.12;
        else
          state.gallery.selected = (state.gallery.selected + n - 1) % n;
        break;
      case SC_DOWN:
        if (state.gallery.zoomed) state.gallery.pan_y = state.gallery.pan_y + 0.1 > 1.0 ? 1.0 : state.gallery.pan_y + 0.1;
        break;
      case SC_UP:
        if (state.gallery.zoomed) state.gallery.pan_y = state.gallery.pan_y - 0.1 < 0.0 ? 0.0 : state.gallery.pan_y - 0.1;
        break;
      default:
        break;
    }
    // Full view takes every key, Tab and F1 included, so it has to be left before the tab can
    // change or the menu close by key.
    return 1;
  }
  if (n <= 0) return 0;
  if (state.gallery.selected >= n) state.gallery.selected = n - 1;
  if (state.gallery.selected < 0) state.gallery.selected = 0;
  switch (sc) {
    case SC_RETURN:
    case SC_KP_ENTER:
      state.gallery.full_view = 1;
      state.gallery.zoomed = 0;
      return 1;
    case SC_RIGHT:
      if (state.gallery.selected < n - 1) ++state.gallery.selected;
      return 1;
    case SC_LEFT:
      if (state.gallery.selected > 0) --state.gallery.selected;
      return 1;
    case SC_DOWN:
      // One row down is six pictures on, and 6 must match the columns that gallery paints. Where
      // there is none, the last picture is chosen: of 10, picture 2 goes to 8, but 5 goes to 9.
      state.gallery.selected = state.gallery.selected + 6 < n - 1 ? state.gallery.selected + 6 : n - 1;
      return 1;
    case SC_UP:
      // From the top row Up goes back to the replay list if it has any rows.
      if (state.gallery.selected >= 6)
        state.gallery.selected -= 6;
      else if (state.host.replay_count() > 0)
        state.gallery.on_replays = 1;
      return 1;
    default:
      return 0;
  }
}

// Moves by d and goes round. MENU_TABS is added before the remainder so that -1 from the first tab
// gives the last one and not a negative index.
void change_tab(int d) {
  state.tab = (state.tab + d + MENU_TABS) % MENU_TABS;
  first_selectable();
  state.needs_repaint = 1;
}

}  // namespace

// Offers a key to the gallery first, then to a selected text field, then to the rows and tabs.
// While the menu is open every key counts as taken; 0 is returned only when it is closed.
int menu_key(int sc, int shift) {
  if (!state.open) return 0;
  bool enter = sc == SC_RETURN || sc == SC_KP_ENTER;
  // Quit and restart stay armed through Enter alone. The old message goes before the key is
  // handled, so one that an action shows now survives.
  if (!enter) state.quit_armed = state.restart_armed = 0;
  state.message[0] = 0;
  if (state.tab == TAB_EXTRA && gallery_key(sc)) {
    state.needs_repaint = 1;
    return 1;
  }
  const MenuTab& t = menu::tabs[state.tab];
  const MenuItem* it = state.selected_row >= 0 && state.selected_row < t.count ? &t.items[state.selected_row] : nullptr;
  if (it && it->kind == ITEM_TEXT && it->text && text_key(*it, sc)) return 1;
  if (enter || sc == SC_RIGHT || sc == SC_LEFT) {
    if (!it) return 1;
    // Enter works as Right on choices and numbers.
    int d = sc == SC_LEFT ? -1 : 1;
    if (it->kind == ITEM_CHOICE && it->field && it->count > 0) {
      // Goes round in both directions: with four choices, Left from 0 gives -1 % 4 = -1, plus 4 is
      // 3.
      int v = *it->field;
      if (v < 0 || v >= it->count) v = 0;  // out of range shows as the first choice
      *it->field = ((v + d) % it->count + it->count) % it->count;
    } else if (it->kind == ITEM_NUMBER && it->field) {
      // Numbers stop at their ends and don't go round; a stored value outside the range is pulled
      // back in at the first press.
      int v = *it->field + d * it->step;
      *it->field = v < it->min ? it->min : v > it->max ? it->max : v;
    } else if (it->kind == ITEM_ACTION && enter) {
      if (it->action) it->action();
    } else {
      // Left or Right on an action lands here, so only Enter can run it, and nothing is applied.
      return 1;
    }
    // Rows are told apart by the address they write to. The two that edit the menu's own state are
    // copied to the settings here, turned back into the setting's numbering.
    if (it->field == &state.slot_choice) settings::current.slot = state.slot_choice + 1;
    if (it->field == &state.delay_choice) settings::current.net_delay = state.delay_choice - 1;
    // Turning on widescreen turns the panels off, and the other way round; both may be off.
    if (it->field == &settings::current.widescreen && settings::current.widescreen == 1) settings::current.panels = 0;
    if (it->field == &settings::current.panels && settings::current.panels == 1) settings::current.widescreen = 0;
    // Runs after actions too, which is what makes the values from act_defaults take effect.
    settings_apply(state.host.settings_changed);
    state.needs_repaint = 1;
    return 1;
  }
  switch (sc) {
    case SC_DOWN:
    case SC_UP: {
      int d = sc == SC_DOWN ? 1 : -1;
      if (t.count > 0) {
        // With no row selected the search starts just outside the list: Down begins at the last
        // row and steps to the first, Up the other way round.
        int start = state.selected_row >= 0 && state.selected_row < t.count ? state.selected_row : (d > 0 ? t.count - 1 : 0);
        int i = start;
        // At most one full round, so a tab without a selectable row ends the loop and keeps its
        // selection.
        for (int k = 0; k < t.count; ++k) {
          i = (i + d + t.count) % t.count;
          if (selectable(t.items[i])) {
            state.selected_row = i;
            break;
          }
        }
      }
      state.needs_repaint = 1;
      return 1;
    }
    case SC_TAB:
      change_tab(shift ? -1 : 1);
      return 1;
    case SC_PAGEDOWN:
      change_tab(1);
      return 1;
    case SC_PAGEUP:
      change_tab(-1);
      return 1;
    case SC_ESCAPE:
    case SC_F1:
      menu_toggle();
      return 1;
    default:
      // Keys without a meaning here are taken as well.
      return 1;
  }
}
