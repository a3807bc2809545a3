// The settings menu: its seven tabs, its state and its keys.
#include <cstring>

#include "menu/menu.h"
#include "menu/menu_internal.h"
#include "settings/settings.h"

int menu_open = 0;
int tab = 0, sel = 0, top = 0;
char msg[256] = "";
int dirty = 1;
int quit_armed = 0, restart_armed = 0;
int slot_idx = 0;
int ex_view = 0, ex_sel = 0, ex_zoom = 0, ex_top = 0;
double ex_px = 0.5, ex_py = 0.0;

namespace {

const char* no_slot_info(int) { return nullptr; }
void no_slot_action(int) {}
void no_action() {}
int no_extras() { return 0; }
const char* no_extra_name(int) { return ""; }
const uint32_t* no_extra_image(int, int*, int*) { return nullptr; }

}  // namespace

MenuHost menu_host{no_slot_info, no_slot_action, no_slot_action, no_action, no_action,
                   no_extras,    no_extra_name,  no_extra_image, no_action};

void menu_init(const MenuHost& host) {
  menu_host.slot_info = host.slot_info ? host.slot_info : no_slot_info;
  menu_host.save_state = host.save_state ? host.save_state : no_slot_action;
  menu_host.load_state = host.load_state ? host.load_state : no_slot_action;
  menu_host.restart = host.restart ? host.restart : no_action;
  menu_host.quit = host.quit ? host.quit : no_action;
  menu_host.extra_count = host.extra_count ? host.extra_count : no_extras;
  menu_host.extra_name = host.extra_name ? host.extra_name : no_extra_name;
  menu_host.extra_image = host.extra_image ? host.extra_image : no_extra_image;
  menu_host.settings_changed = host.settings_changed ? host.settings_changed : no_action;
}

namespace {

constexpr const char* c_screen[] = {"Finestra", "Schermo intero"};
constexpr const char* c_aspect[] = {"4:3", "4:3 multipli interi", "Adatta alla finestra"};
constexpr const char* c_noyes[] = {"No", "Sì"};
constexpr const char* c_filter[] = {"Nitido", "Morbido", "Scanline", "CRT"};
constexpr const char* c_picture[] = {"Rimasterizzata", "Classica (1996)"};
constexpr const char* c_tribute[] = {"Kelvaro (originale)", "Vantrosk (tributo)"};
constexpr const char* c_led[] = {"Spento", "Automatico (come il CD32)"};
constexpr const char* c_player[] = {"Nessuno", "Giocatore 1", "Giocatore 2"};
constexpr const char* c_move[] = {"Spento", "Mossa 1", "Mossa 2", "Mossa 3", "Mossa 4"};
constexpr const char* c_move_lr[] = {"Tasto L / R del CD32", "Mossa 1", "Mossa 2", "Mossa 3", "Mossa 4"};
constexpr const char* c_slot[] = {"1", "2", "3", "4"};
constexpr const char* c_uilang[] = {"Italiano", "English"};
constexpr const char* c_lang[] = {"English", "Italiano", "Deutsch"};

template <std::size_t N>
constexpr MenuItem choice(const char* label, int* field, const char* const (&list)[N]) {
  return {ITEM_CHOICE, label, field, list, int(N), nullptr, 0, 0, 0, nullptr};
}
constexpr MenuItem heading(const char* label) {
  return {ITEM_HEADING, label, nullptr, nullptr, 0, nullptr, 0, 0, 0, nullptr};
}
constexpr MenuItem number(const char* label, int* field, int min, int max, int step) {
  return {ITEM_NUMBER, label, field, nullptr, 0, nullptr, min, max, step, nullptr};
}
constexpr MenuItem action(const char* label, void (*fn)()) {
  return {ITEM_ACTION, label, nullptr, nullptr, 0, fn, 0, 0, 0, nullptr};
}
constexpr MenuItem info(const char* label, const char* text) {
  return {ITEM_INFO, label, nullptr, nullptr, 0, nullptr, 0, 0, 0, text};
}

const MenuItem items_video[] = {
    heading("Schermo"),
    choice("Modalità", &cfg.fullscreen, c_screen),
    choice("Proporzioni", &cfg.aspect, c_aspect),
    choice("Sincronizzazione verticale", &cfg.vsync, c_noyes),
    heading("Filtro ed effetti CRT"),
    choice("Filtro", &cfg.filter, c_filter),
    number("Intensità scanline", &cfg.scanlines, 0, 100, 5),
    number("Curvatura (CRT)", &cfg.curvature, 0, 100, 5),
    choice("Maschera fosfori (CRT)", &cfg.mask, c_noyes),
    choice("Bagliore (CRT)", &cfg.glow, c_noyes),
    choice("Vignettatura (CRT)", &cfg.vignette, c_noyes),
};

const MenuItem items_remaster[] = {
    heading("Immagine"),
    choice("Immagine (F2)", &cfg.classic, c_picture),
    choice("Logo del titolo", &cfg.tribute, c_tribute),
    heading("Incontri"),
    choice("Pannelli delle mosse ai lati (finestra larga)", &cfg.panels, c_noyes),
    choice("Widescreen (sperimentale, spegne i pannelli)", &cfg.widescreen, c_noyes),
    choice("Ritaglia il bordo nero sopra l'HUD", &cfg.crop, c_noyes),
    heading("Tempi"),
    choice("Salta loghi e introduzione", &cfg.skip_intro, c_noyes),
    choice("Un tasto salta le attese sulla musica", &cfg.skip_waits, c_noyes),
    choice("Caricamenti veloci (schermo blu prima dell'incontro)", &cfg.fast_load, c_noyes),
};

const MenuItem items_audio[] = {
    heading("Volume"),
    number("Musica (CD)", &cfg.music, 0, 150, 10),
    number("Effetti e voci", &cfg.sound, 0, 150, 10),
    heading("Paula"),
    number("Separazione stereo", &cfg.stereo, 0, 100, 10),
    choice("Filtro audio Amiga", &cfg.amiga_filter, c_led),
};

const MenuItem items_controls[] = {
    heading("Joypad"),
    choice("Il primo pad comanda", &cfg.pad1, c_player),
    choice("Il secondo pad comanda", &cfg.pad2, c_player),
    heading("Pad CD32 (imposta \"PLY CONTROL\" su CD32 nelle opzioni del gioco)"),
    info("Rosso / Blu / Giallo / Verde", "pad A B X Y   -   tastiera Z X C V   |   1 2 3 4"),
    info("L / R / Play", "pad LB RB Start   -   tastiera A S Invio   |   5 6 Backspace"),
    info("Direzioni", "croce o levetta   -   frecce   |   I J K L"),
    info("Menu delle impostazioni", "F1   -   pad Back + Start o click levetta destra"),
    heading("Mosse speciali con un tasto (le 4 del pannello)"),
    choice("Grilletto sinistro (LT)", &cfg.move_lt, c_move),
    choice("Grilletto destro (RT)", &cfg.move_rt, c_move),
    choice("Dorsale sinistro (LB)", &cfg.move_lb, c_move_lr),
    choice("Dorsale destro (RB)", &cfg.move_rb, c_move_lr),
    choice("Tastiera: Q W E R  |  7 8 9 0", &cfg.move_keys, c_noyes),
};

const MenuItem items_cheats[] = {
    heading("Trucchi del gioco (codici della classifica)"),
    choice("Super Kelvaro (RAPID MOTH)", &cfg.cheat_super, c_noyes),
    choice("Super Luna (MX LUNAR)", &cfg.cheat_mx_lunar, c_noyes),
    choice("Codice PLANK", &cfg.cheat_plank, c_noyes),
    info("Quando si attivano", "nei menu; per spegnerli serve un riavvio"),
};

const MenuItem items_extra[] = {
    info("", ""),
};

const MenuItem items_system[] = {
    heading("Salvataggi istantanei"),
    choice("Slot", &slot_idx, c_slot),
    action("Salva lo stato (F5)", act_save),
    action("Carica lo stato (F9)", act_load),
    heading("Lingua"),
    choice("Lingua dell'interfaccia", &cfg.ui_language, c_uilang),
    choice("Lingua del gioco (al prossimo avvio)", &cfg.language, c_lang),
    heading("Generale"),
    action("Ripristina le impostazioni predefinite", act_defaults),
    action("Riavvia il gioco", act_restart),
    action("Esci dal gioco", act_quit),
};

template <std::size_t N>
constexpr MenuTab tab_of(const MenuItem (&items)[N]) {
  return {items, int(N)};
}

bool selectable(const MenuItem& it) {
  return it.kind == ITEM_CHOICE || it.kind == ITEM_NUMBER || it.kind == ITEM_ACTION;
}

void show(const char* text) { menu_message(text); }

}  // namespace

const MenuTab tabs[MENU_TABS] = {tab_of(items_video),    tab_of(items_remaster), tab_of(items_audio),
                                 tab_of(items_controls), tab_of(items_cheats),   tab_of(items_extra),
                                 tab_of(items_system)};
const char* const tab_names[MENU_TABS] = {"VIDEO",   "REMASTER", "AUDIO",  "COMANDI",
                                          "TRUCCHI", "EXTRA",    "SISTEMA"};

void first_selectable() {
  const MenuTab& t = tabs[tab];
  top = 0;
  sel = t.count;
  for (int i = 0; i < t.count; ++i)
    if (selectable(t.items[i])) {
      sel = i;
      return;
    }
}

void menu_toggle() {
  msg[0] = 0;
  dirty = 1;
  quit_armed = restart_armed = 0;
  menu_open = !menu_open;
  slot_idx = cfg.slot >= 1 && cfg.slot <= 4 ? cfg.slot - 1 : 0;
  if (menu_open)
    first_selectable();
  else
    settings_save();
}

void menu_message(const char* text) {
  if (!text) text = "";
  std::strncpy(msg, text, sizeof msg - 1);
  msg[sizeof msg - 1] = 0;
  dirty = 1;
}

void menu_invalidate() { dirty = 1; }

void act_save() {
  cfg.slot = slot_idx + 1;
  menu_host.save_state(cfg.slot);
}

void act_load() {
  cfg.slot = slot_idx + 1;
  menu_host.load_state(cfg.slot);
}

void act_defaults() {
  cfg.aspect = 0;
  cfg.filter = 1;
  cfg.scanlines = 50;
  cfg.curvature = 30;
  cfg.mask = 1;
  cfg.glow = 1;
  cfg.vignette = 1;
  cfg.vsync = 1;
  cfg.classic = 0;
  cfg.music = 80;
  cfg.sound = 100;
  cfg.stereo = 70;
  cfg.amiga_filter = 1;
  cfg.skip_intro = 0;
  cfg.skip_waits = 1;
  cfg.fast_load = 1;
  cfg.panels = 1;
  cfg.pad1 = 1;
  cfg.pad2 = 2;
  show("Impostazioni predefinite ripristinate (trucchi, lingua e schermo restano come sono)");
}

void act_restart() {
  if (!restart_armed) {
    restart_armed = 1;
    show("Premi di nuovo Invio per riavviare il gioco dal principio");
    return;
  }
  restart_armed = 0;
  settings_save();
  menu_host.restart();
}

void act_quit() {
  if (!quit_armed) {
    quit_armed = 1;
    show("Premi di nuovo Invio per uscire");
    return;
  }
  settings_save();
  menu_host.quit();
}

namespace {

// The gallery's own keys; 1 when the key was taken.
int gallery_key(int sc) {
  int n = menu_host.extra_count();
  if (ex_view) {
    if (n <= 0) {
      ex_view = 0;
      return 1;
    }
    switch (sc) {
      case SC_RETURN:
      case SC_KP_ENTER:
        ex_zoom = !ex_zoom;
        ex_px = 0.5;
        ex_py = 0.0;
        break;
      case SC_ESCAPE:
      case SC_BACKSPACE:
        ex_view = 0;
        break;
      case SC_RIGHT:
        if (ex_zoom)
          ex_px = ex_px + 0.12 > 1.0 ? 1.0 : ex_px + 0.12;
        else
          ex_sel = (ex_sel + 1) % n;
        break;
      case SC_LEFT:
        if (ex_zoom)
          ex_px = ex_px - 0.12 < 0.0 ? 0.0 : ex_px - 0.12;
        else
          ex_sel = (ex_sel + n - 1) % n;
        break;
      case SC_DOWN:
        if (ex_zoom) ex_py = ex_py + 0.1 > 1.0 ? 1.0 : ex_py + 0.1;
        break;
      case SC_UP:
        if (ex_zoom) ex_py = ex_py - 0.1 < 0.0 ? 0.0 : ex_py - 0.1;
        break;
      default:
        break;
    }
    return 1;
  }
  if (n <= 0) return 0;
  if (ex_sel >= n) ex_sel = n - 1;
  if (ex_sel < 0) ex_sel = 0;
  switch (sc) {
    case SC_RETURN:
    case SC_KP_ENTER:
      ex_view = 1;
      ex_zoom = 0;
      return 1;
    case SC_RIGHT:
      if (ex_sel < n - 1) ++ex_sel;
      return 1;
    case SC_LEFT:
      if (ex_sel > 0) --ex_sel;
      return 1;
    case SC_DOWN:
      ex_sel = ex_sel + 6 < n - 1 ? ex_sel + 6 : n - 1;
      return 1;
    case SC_UP:
      if (ex_sel >= 6) ex_sel -= 6;
      return 1;
    default:
      return 0;
  }
}

void change_tab(int d) {
  tab = (tab + d + MENU_TABS) % MENU_TABS;
  first_selectable();
  dirty = 1;
}

}  // namespace

int menu_key(int sc, int shift) {
  if (!menu_open) return 0;
  bool enter = sc == SC_RETURN || sc == SC_KP_ENTER;
  if (!enter) quit_armed = restart_armed = 0;
  msg[0] = 0;
  if (tab == TAB_EXTRA && gallery_key(sc)) {
    dirty = 1;
    return 1;
  }
  const MenuTab& t = tabs[tab];
  const MenuItem* it = sel >= 0 && sel < t.count ? &t.items[sel] : nullptr;
  if (enter || sc == SC_RIGHT || sc == SC_LEFT) {
    if (!it) return 1;
    int d = sc == SC_LEFT ? -1 : 1;
    if (it->kind == ITEM_CHOICE && it->field && it->count > 0) {
      int v = *it->field;
      if (v < 0 || v >= it->count) v = 0;  // out of range shows as the first choice
      *it->field = ((v + d) % it->count + it->count) % it->count;
    } else if (it->kind == ITEM_NUMBER && it->field) {
      int v = *it->field + d * it->step;
      *it->field = v < it->min ? it->min : v > it->max ? it->max : v;
    } else if (it->kind == ITEM_ACTION && enter) {
      if (it->action) it->action();
    } else {
      return 1;
    }
    if (it->field == &slot_idx) cfg.slot = slot_idx + 1;
    if (it->field == &cfg.widescreen && cfg.widescreen == 1) cfg.panels = 0;
    if (it->field == &cfg.panels && cfg.panels == 1) cfg.widescreen = 0;
    settings_apply(menu_host.settings_changed);
    dirty = 1;
    return 1;
  }
  switch (sc) {
    case SC_DOWN:
    case SC_UP: {
      int d = sc == SC_DOWN ? 1 : -1;
      if (t.count > 0) {
        int start = sel >= 0 && sel < t.count ? sel : (d > 0 ? t.count - 1 : 0);
        int i = start;
        for (int k = 0; k < t.count; ++k) {
          i = (i + d + t.count) % t.count;
          if (selectable(t.items[i])) {
            sel = i;
            break;
          }
        }
      }
      dirty = 1;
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
      return 1;
  }
}
