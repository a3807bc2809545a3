// The first start: when the data folder holds no installed game, or a .cue
// file is given, the game is installed from the player's disc image in a
// small progress window, and a desktop shortcut is made.
#include "frontend/first_run.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/fe_internal.h"
#include "frontend/frontend.h"
#include "install/install.h"
#include "lang/lang.h"
#include "platform/platform.h"
#include "platform/shortcut_text.h"
#include "platform/files/host_file.h"

// Gets a playable data folder before the game starts. first_run looks for the marker file and a
// .cue argument, asks for a disc image if it needs one, and passes progress to install_from_cue,
// which calls it back with the stage and the share done. The window and renderer are shared
// through two globals that may stay null; the installation then runs without a picture. After a
// success the shortcut is made, and its failure does not undo the installation.
SDL_Window* frontend::install_window = nullptr;
SDL_Renderer* frontend::install_renderer = nullptr;

// Returns nothing, so a caller cannot tell a box that was shown from one refused twice. Each
// refusal costs 200 ms, at most 400 ms in all.
void fe_message_box(Uint32 flags, const char* title, const char* text, SDL_Window* parent) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (SDL_ShowSimpleMessageBox(flags, title, text, parent) == 0) return;
        std::fprintf(stderr, "[video] finestra di messaggio non mostrata: %s\n", SDL_GetError());
        SDL_Delay(200);
    }
}

namespace {

constexpr const char* kBoxTitle = "Kelvaro CD32";
constexpr int kShortcutWaitMs = 15000;
// The stage now in the window title; progress compares against it so the title is set only when
// the stage changes. close_window empties it for a later window.
char stage_seen[256];

// The text is logged before the box opens, so it can still be read on stderr when the display
// refuses the box.
void message_box(Uint32 flags, const char* title, const char* text) {
    std::fprintf(stderr, "[installa] %s: %s\n", title, text);
    fe_message_box(flags, title, text, frontend::install_window);
}

// The renderer goes before the window it draws into. Nulling both pointers lets progress and
// message_box run afterwards without touching destroyed objects.
void close_window() {
    if (frontend::install_renderer) SDL_DestroyRenderer(frontend::install_renderer);
    if (frontend::install_window) SDL_DestroyWindow(frontend::install_window);
    frontend::install_renderer = nullptr;
    frontend::install_window = nullptr;
    stage_seen[0] = 0;
}

// Reads the renderer's picture back (before it is presented) into a BMP.
void save_window_picture(const char* path, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    // The surface has the same pixel format as the one asked for here, so the rows can be saved as
    // they are. Only a picture both read and written is logged.
    if (SDL_RenderReadPixels(frontend::install_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0 &&
        SDL_SaveBMP(s, path) == 0)
        std::fprintf(stderr, "[installa] immagine della finestra in %s\n", path);
    SDL_FreeSurface(s);
}

// Only the marker's presence counts, not its content. The folder has at most 1,023 characters, so
// the path always fits in 1,200.
bool installed(const char* folder) {
    char marker[1200];
    std::snprintf(marker, sizeof marker, "%s/installed.ok", folder);
    FILE* f = host_open_regular(marker);
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

const char* first_run_cue_argument(int argc, char** argv) {
    const char* cue = nullptr;
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strlen(argv[i]) > 4 && is_ext(argv[i], ".cue")) cue = argv[i];
    return cue;
}

// Also empties the event queue, because no other loop here handles events while install_from_cue
// runs. A null stage leaves the title alone.
void progress(const char* stage, double fraction) {
    if (stage && std::strcmp(stage, stage_seen) != 0) {
        std::snprintf(stage_seen, sizeof stage_seen, "%s", stage);
        char title[300];
        // The translated text is itself the format string, so every translation must keep exactly
        // one %s.
        std::snprintf(title, sizeof title, tr("Kelvaro - installazione: %s"), tr(stage));
        if (frontend::install_window) SDL_SetWindowTitle(frontend::install_window, title);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            std::fprintf(stderr, "[installa] finestra chiusa: installazione interrotta\n");
            // This leaves from inside the installer's callback: install_from_cue does not return,
            // and neither the shortcut nor close_window is reached.
            std::exit(0);
        }
    }
    if (!frontend::install_renderer) return;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(frontend::install_renderer, &w, &h) != 0) return;
    // Clamped before the conversion to int below, which is undefined for NaN, and so that the bar
    // cannot run out of its track.
    if (!(fraction >= 0)) fraction = 0;  // NaN as well
    if (fraction > 1) fraction = 1;
    SDL_SetRenderDrawColor(frontend::install_renderer, 10, 14, 34, 255);
    SDL_RenderClear(frontend::install_renderer);
    // In a 720 x 240 output the track is 540 x 32 at (90, 104) and the frame 548 x 40 at (86,
    // 100). Drawing the track over the frame leaves a border of 4 pixels; a fraction of 0.5 gives
    // a bar of 270.
    const SDL_Rect frame = {w / 8 - 4, h / 2 - 20, (3 * w) / 4 + 8, 40};
    const SDL_Rect track = {w / 8, h / 2 - 16, (3 * w) / 4, 32};
    const SDL_Rect bar = {track.x, track.y, static_cast<int>(track.w * fraction), 32};
    SDL_SetRenderDrawColor(frontend::install_renderer, 214, 158, 82, 255);
    SDL_RenderFillRect(frontend::install_renderer, &frame);
    SDL_SetRenderDrawColor(frontend::install_renderer, 20, 28, 60, 255);
    SDL_RenderFillRect(frontend::install_renderer, &track);
    SDL_SetRenderDrawColor(frontend::install_renderer, 70, 140, 255, 255);
    if (bar.w > 0) SDL_RenderFillRect(frontend::install_renderer, &bar);  // an empty rectangle still draws a column
    // KV_INSTALL_SHOT: a picture of the finished window, for automated runs.
    if (fraction >= 1) {
        if (const char* shot = std::getenv("KV_INSTALL_SHOT")) save_window_picture(shot, w, h);
    }
    SDL_RenderPresent(frontend::install_renderer);
}

void first_run_shortcut() {
    char program[1024];
    if (!plat_program_path(program, sizeof program)) {
        std::fprintf(stderr, "[collegamento] percorso del programma sconosciuto: collegamento non creato\n");
        return;
    }
    const std::string folder = program_folder_of(program);
    // The shortcut's command holds each quoted path in a fixed space; a path
    // cut to fit would point the shortcut somewhere else, so none is made.
    std::string quoted;
    // The quoted text is not used afterwards: the two calls only test that program and folder fit.
    // plat_make_shortcut gets the plain paths.
    if (!ps_single_quote(program, kShortcutPathMax, quoted) ||
        !ps_single_quote(folder.c_str(), kShortcutPathMax, quoted)) {
        std::fprintf(stderr, "[collegamento] percorso del programma troppo lungo: collegamento non creato\n");
        return;
    }
    if (plat_make_shortcut(program, folder.c_str(), kShortcutWaitMs))
        std::fprintf(stderr, "[collegamento] collegamento Kelvaro CD32 creato\n");
    else
        std::fprintf(stderr, "[collegamento] non sono riuscito a creare il collegamento\n");
}

int first_run(int argc, char** argv) {
    const char* cue = first_run_cue_argument(argc, argv);
    // A .cue on the command line installs again even over a finished installation.
    if (installed(frontend::runner.data_folder) && !cue) return 1;

    frontend::install_window = SDL_CreateWindow(tr("Kelvaro CD32 - installazione"), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            720, 240, 0);
    if (frontend::install_window) frontend::install_renderer = SDL_CreateRenderer(frontend::install_window, -1, 0);
    if (!frontend::install_window) std::fprintf(stderr, "[installa] finestra non disponibile: %s\n", SDL_GetError());
    progress(nullptr, 0);  // drawn at once, not left blank behind the boxes

    // Declared outside the block below because cue points into it until install_from_cue has
    // returned.
    char chosen[1024];
    if (!cue) {
        message_box(SDL_MESSAGEBOX_INFORMATION, kBoxTitle,
                    tr("Prima esecuzione: scegli il file .cue della tua immagine CD di Kelvaro (CD32).\n"
                       "I file del gioco vengono copiati nella cartella Kelvaro_data accanto al programma."));
        const PlatFilter filters[2] = {{"Immagine CD (*.cue)", "*.cue"}, {"Tutti i file", "*.*"}};
        const int picked =
            plat_pick_file(chosen, sizeof chosen, tr("Scegli il file .cue di Kelvaro (CD32)"), filters, 2);
        // Negative means that no file dialog could be opened, so the text explains how to pass the
        // path instead; 0 means that the player chose nothing.
        if (picked < 0) {
            message_box(SDL_MESSAGEBOX_ERROR, kBoxTitle,
                        tr("Non trovo una finestra per scegliere i file (zenity o kdialog).\n"
                           "Avvia il programma con il percorso del file .cue, per esempio:\n"
                           "Kelvaro /percorso/Kelvaro.cue\n"
                           "oppure trascina il .cue sull'eseguibile."));
            close_window();
            return 0;
        }
        if (picked == 0) {
            message_box(SDL_MESSAGEBOX_ERROR, kBoxTitle,
                        tr("Serve l'immagine CD (.cue) per installare il gioco.\n"
                           "Puoi anche trascinare il .cue sull'eseguibile."));
            close_window();
            return 0;
        }
        cue = chosen;
    }

    std::fprintf(stderr, "[installa] installo da %s in %s\n", cue, frontend::runner.data_folder);
    install_translate = tr;
    // Null is success, anything else the error's text. The box comes before close_window because
    // the installation window is its parent.
    if (const char* err = install_from_cue(cue, frontend::runner.data_folder, progress)) {
        message_box(SDL_MESSAGEBOX_ERROR, tr("Kelvaro CD32 - installazione"), tr(err));
        close_window();
        return 0;
    }
    first_run_shortcut();
    close_window();
    return 1;
}
