// Notices: the outcome of what the player started (a save, a load, a
// screenshot, a switch of picture, the runner's pause), told in the window
// title and, for a few seconds, over the picture, so it is seen in full
// screen too where there is no title.
#include <SDL.h>

#include <cstdio>

#include "frontend/fe_internal.h"
#include "frontend/online.h"
#include "lang/lang.h"
#include "menu/menu.h"

uint32_t (*notice_ticks)() = SDL_GetTicks;

namespace {

char notice_text[200];
char last_title[240];
uint32_t notice_at;
uint32_t notice_serial;
bool notice_on;

constexpr uint32_t PAUSE_ID = 0xFFFFFFFFu;

}  // namespace

void fe_notice(const char* title, const char* text) {
    if (title) std::snprintf(last_title, sizeof last_title, "%s", title);
    if (frontend::runner.window && title) SDL_SetWindowTitle(frontend::runner.window, title);
    std::fprintf(stderr, "[avviso] %s\n", text ? text : title ? title : "");
    // With the menu open its own message line tells the outcome.
    if (!text || !*text || menu_is_open()) return;
    std::snprintf(notice_text, sizeof notice_text, "%s", text);
    notice_at = notice_ticks();
    notice_on = true;
    if (++notice_serial >= PAUSE_ID - 1 || notice_serial == 0) notice_serial = 1;
}

const char* fe_notice_now(uint32_t* id) {
    if (notice_on && notice_ticks() - notice_at >= NOTICE_MS) notice_on = false;
    if (notice_on) {
        *id = notice_serial;
        return notice_text;
    }
    if (const char* peer = online_pause_text()) {
        *id = PAUSE_ID - 1;
        return peer;
    }
    if (frontend::runner.paused) {
        *id = PAUSE_ID;
        return tr("In pausa - P per continuare");
    }
    *id = 0;
    return nullptr;
}

const char* fe_notice_title() { return last_title; }
