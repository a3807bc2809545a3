// The installer's screen, painted whole on every pass: the form while idle,
// the progress bar and message afterwards. Buttons run their actions here.
#include <algorithm>
#include <cstring>
#include <string>

#include "lang/lang.h"
#include "setup/setup.h"

namespace setup {

namespace {

constexpr const char* kHelp =
    "Foto o scansioni tue della copertina e del disco (PNG o JPG) e il manuale in PDF o in "
    "immagine. Un clic su un pulsante gia' scelto lo toglie. Si vedono nella scheda EXTRA del "
    "menu F1.";

// Accepts both separators on every platform. A path ending in one gives an empty name.
const char* base_name(const char* path) {
    const char* b = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') b = p + 1;
    return b;
}

void heading(int y, const char* number, const char* label) {
    text(title(26), 54, y, number, FIRE);
    text(title(26), 80, y, label, BLUE);
}

// The right and bottom edges are outside, so neighbouring areas never share a pixel.
bool over(int x, int y, int w, int h) { return mx >= x && mx < x + w && my >= y && my < y + h; }

}  // namespace

// Painting and input are one step: a button that reports a press runs its action at once, and what
// is painted after it already shows the change. Returns true when the window is to close.
bool draw() {
    bool leave = false;

    // Window thread's copy of what the worker writes.
    int st;
    double prog;
    char message[700];
    SDL_LockMutex(mtx);
    st = state;
    prog = progress;
    // Both sources fit: fail_msg has 700 bytes, lastline 600. Copying under the lock keeps the
    // text matched to the state read with it.
    std::strcpy(message, st == STATE_FAILED ? fail_msg : lastline);
    SDL_UnlockMutex(mtx);
    // Tells setup_main which state this picture shows, since the worker may move on before the
    // pass ends.
    shown_state = st;
    // Switches off the form's controls during an install, which is what lets the worker read the
    // form without the lock.
    const bool idle = st == STATE_IDLE;

    if (bg) SDL_RenderCopy(ren, bg, nullptr, nullptr);
    frame(14, 14, 932, 732, BRONZE, 3);
    frame(21, 21, 918, 718, BLUE, 1);

    if (logo_tex && logo_h > 0) {
        // Scales to a height of 136 with the proportions kept: a 400 by 200 logo becomes 272 wide.
        const int w = logo_w * 136 / logo_h;
        const SDL_Rect to{(WIN_W - w) / 2, 18, w, 136};
        SDL_RenderCopy(ren, logo_tex, nullptr, &to);
    }

    if (button(786, 34, 120, 32, ui_lang == 0 ? "English" : "Italiano", idle, false)) act_ui_lang();

    heading(156, "1", "La tua immagine del CD");
    heading(272, "2", "Dove installarlo");
    heading(362, "3", "Opzioni");
    heading(492, "4", "Copertina, disco e manuale (facoltativo)");

    // 1: the disc image.
    field(194, src, "trascina qui il file .cue dell'immagine BIN/CUE del CD32");
    if (button(751, 194, 155, 36, "Scegli...", idle, false)) act_pick_source();
    // set_source clears both texts and fills one at most, so one line serves for either.
    if (src_err[0])
        text_fit(body(18), 56, 237, 852, src_err, ERRC);
    else
        text_fit(body(18), 56, 237, 852, src_info, OKC);

    // 2: the destination.
    field(310, dest, nullptr);
    if (button(751, 310, 155, 36, "Cambia...", idle, false)) act_pick_dest();

    // 3: options.
    text(body(18), 54, 404, "Lingua del gioco", WHITE);
    fill(294, 398, 260, 32, rgb(6, 8, 20, 225));
    frame(294, 398, 260, 32, BRONZE_D, 1);
    {
        Font* f = body(18);
        const char* name = lang_names[std::size_t(lang % 3)];
        text(f, 294 + (260 - text_w(f, name)) / 2, 398 - 1 + (32 - 18) / 2, name, GOLD);
    }
    // Two steps forward in a ring of three are one step back, so lang never goes negative.
    if (button(254, 398, 32, 32, "<", idle, false)) act_game_lang(2);
    if (button(562, 398, 32, 32, ">", idle, false)) act_game_lang(1);

    fill(54, 448, 22, 22, rgb(6, 8, 20));
    frame(54, 448, 22, 22, idle ? BRONZE : BRONZE_D, 1);
    if (shortcut) fill(59, 453, 12, 12, idle ? rgb(240, 96, 30) : rgb(175, 150, 140));
    {
        Font* f = body(18);
        const int label_w = text_w(f, "Collegamento sul desktop");
        // Box and label both react, and the label's area follows its measured width.
        const bool hot = over(54, 448, 22, 22) || over(86, 449, label_w, 22);
        text(f, 86, 449, "Collegamento sul desktop", !idle ? GREY : hot ? rgb(255, 206, 110) : WHITE);
        if (idle && hot && clicked) act_toggle_shortcut();
    }

    // 4: the player's own pictures.
    for (int k = 0; k < 4; ++k) {
        // The four start at 54, 227, 400 and 573; the last ends at 736, short of the help button
        // at 756.
        const int x = 54 + 173 * k;
        if (button(x, 530, 163, 36, lab[std::size_t(k)], idle, false)) act_extra(k);
        if (exf[k][0]) fill(x + 8, 544, 8, 8, rgb(150, 220, 150));
    }
    if (button(756, 530, 150, 36, "Aiuto", true, false)) act_help();
    {
        std::string chosen;
        for (int k = 0; k < 4; ++k) {
            // Empty slots are left out, so the gap of spaces only comes between two names.
            if (!exf[k][0]) continue;
            if (!chosen.empty()) chosen += "    ";
            chosen += tr(lab[std::size_t(k)]);
            chosen += ": ";
            chosen += base_name(exf[k]);
        }
        text_fit(body(16), 56, 574, 852, chosen.c_str(), OKC);
    }

    // The bottom area follows the state.
    if (st == STATE_IDLE) {
        text_wrap(body(16), 54, 600, 852, kHelp, GREY, 19);
        if (button(330, 656, 300, 58, "INSTALLA", src_ok && dest[0], true)) act_install();
    } else {
        fill(54, 656, 852, 16, rgb(6, 8, 20));
        // Half done gives 426 of 852 pixels. The clamp keeps the bar inside its frame.
        const int filled = int(std::clamp(prog, 0.0, 1.0) * 852);
        fill(54, 656, filled, 16, st == STATE_FAILED ? rgb(140, 40, 30) : rgb(230, 120, 30));
        frame(54, 656, 852, 16, BRONZE_D, 1);
        const uint32_t colour = st == STATE_DONE ? OKC : st == STATE_FAILED ? ERRC : WHITE;
        text_wrap(body(18), 54, 682, 522, message, colour, 22);
        if (st == STATE_FAILED && button(756, 684, 150, 46, "Indietro", true, false)) act_back();
        if (st == STATE_DONE) {
            if (button(596, 684, 150, 46, "Gioca", true, false)) {
                act_play();
                leave = true;
            }
            if (button(756, 684, 150, 46, "Chiudi", true, false)) leave = true;
        }
    }
    return leave;
}

}  // namespace setup
