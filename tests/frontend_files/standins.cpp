// Stand-ins for the runner's globals and screens, the overlay's calls and the
// artwork, so the front end's file features are tested on their own.
#include "standins.h"

#include "chipset/display.h"
#include "data/art.h"
#include "frontend/frontend.h"
#include "menu/menu.h"
#include "settings/settings.h"

frontend::Runner frontend::runner;

namespace standin {
int title_screen, select_screen, follow_copper, toggles, menu_shown;
std::vector<std::string> messages;
Art art[12];
Logo logo;
void reset() {
    title_screen = select_screen = follow_copper = toggles = 0;
    messages.clear();
    for (auto& a : art) a = Art{};
    logo = Logo{};
    menu_shown = 0;
    frontend::runner.quit_requested = 0;
}
}  // namespace standin

int screen_title() { return standin::follow_copper ? chipset_cop1_bpl1pt() == 0x782D8 : standin::title_screen; }
int screen_select() { return standin::follow_copper ? chipset_cop1_bpl1pt() == 0x95DE8 : standin::select_screen; }
int screen_match() { return 0; }
void present() {}
// No replay or rewind here: the slots' host writes are never held.
void tc_settle_host_writes() {}

int menu_is_open() { return standin::menu_shown; }
void menu_toggle() {
    standin::menu_shown = !standin::menu_shown;
    ++standin::toggles;
}
void menu_message(const char* text) { standin::messages.emplace_back(text); }
void menu_invalidate() {}
void menu_set_logo(const uint32_t* pixels, int w, int h) {
    standin::logo.px = pixels;
    standin::logo.w = w;
    standin::logo.h = h;
    ++standin::logo.calls;
}
void panels_set_art(int index, const uint32_t* portrait, int pw, int ph, const uint32_t* plate, int lw, int lh) {
    if (index < 0 || index > 11) return;
    auto& a = standin::art[index];
    a.portrait = portrait;
    a.pw = pw;
    a.ph = ph;
    a.plate = plate;
    a.lw = lw;
    a.lh = lh;
    ++a.calls;
}

// Artwork: a logo that does not decode (the menu then has none), an icon of
// recognisable bytes, and a tribute picture of palette entry 0 only.
const unsigned char art_logo[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
const std::size_t art_logo_size = sizeof art_logo;
const unsigned char art_icon[] = {0x89, 'P', 'N', 'G', 'i', 'c', 'o', 'n'};
const std::size_t art_icon_size = sizeof art_icon;
const uint8_t tribute_px[TRIBUTE_W * TRIBUTE_H] = {};
const uint32_t tribute_pal[32] = {0x102030, 0x112233, 0x445566};

// No online session here: slots and restarts are always allowed.
int online_refuses_machine_change() { return 0; }
void online_machine_replaced() {}
const char* online_pause_text() { return nullptr; }
