// The installer's flow: start-up, the event loop, the form's actions and the
// quick check of the chosen cue sheet.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lang/lang.h"
#include "platform/display_check.h"
#include "platform/platform.h"
#include "setup/setup.h"
#include "version/version.h"

namespace setup {

#ifdef _WIN32
const char* const PROGRAM_NAME = "Kelvaro.exe";
constexpr ProgramFile kFiles[] = {
    {"Kelvaro.exe",
     "Non trovo il programma del gioco accanto al setup, oppure non posso scrivere nella cartella scelta."},
    {"SDL2.dll", "Manca un file accanto al setup (SDL2.dll o l'icona)."},
    {"LEGGIMI.txt", nullptr},
    {"README.txt", nullptr},
    {"OFL-Anton.txt", nullptr},
    {"OFL-Barlow.txt", nullptr},
    {"THIRD-PARTY.txt", nullptr},
};
#else
// The system's own SDL2 serves the runner here, so only the program is required.
const char* const PROGRAM_NAME = "Kelvaro";
constexpr ProgramFile kFiles[] = {
    {"Kelvaro",
     "Non trovo il programma del gioco accanto al setup, oppure non posso scrivere nella cartella scelta."},
    {"LEGGIMI.txt", nullptr},
    {"README.txt", nullptr},
    {"OFL-Anton.txt", nullptr},
    {"OFL-Barlow.txt", nullptr},
};
#endif
// The tables differ in length by platform; the span gives the other code one type for both.
const std::span<const ProgramFile> files{kFiles};
// The order is that of the slots in exf. Slot 3 is the manual, for which act_extra asks for other
// file types.
const std::array<const char*, 4> lab = {"Copertina fronte", "Copertina retro", "Disco", "Manuale (PDF)"};
const std::array<const char*, 4> nm = {"01_Copertina_fronte", "02_Copertina_retro", "03_Disco", "10_Manuale"};
// Indexed by lang, so the order is fixed: 0 English, 1 Italian, 2 German.
const std::array<const char*, 3> lang_names = {"English", "Italiano", "Deutsch"};

char here[PATH_MAX_BYTES];
char dest[PATH_MAX_BYTES];
char src[PATH_MAX_BYTES];
// True only after set_source has read a sheet with at least two tracks, one of them data. The
// install button depends on it.
bool src_ok = false;
char src_info[600];
char src_err[600];
char exf[4][PATH_MAX_BYTES];
int lang = 1;
// Set once the player picks a game language; from then on the interface language no longer changes
// it.
bool lang_touched = false;
bool shortcut = true;
// state, progress, lastline and fail_msg are shared with the install thread under mtx. form_reset
// writes them without the lock, so it must not run during an install.
int state = STATE_IDLE;
double progress = 0;
char lastline[600];
char fail_msg[700];
SDL_mutex* mtx = nullptr;
int shown_state = STATE_IDLE;

namespace {

// Copies s into a fixed buffer; false (buffer emptied) when it does not fit.
template <std::size_t N>
bool store(char (&out)[N], const char* s) {
    const std::size_t len = std::strlen(s);
    // A string of exactly N bytes is refused too, since the NUL needs a place. Emptying is better
    // than cutting, as a cut path could name another file.
    if (len >= N) {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, s, len + 1);
    return true;
}

bool ends_with_ci(const char* s, const char* tail) {
    const std::size_t n = std::strlen(s), m = std::strlen(tail);
    if (n < m) return false;
    for (std::size_t k = 0; k < m; ++k)
        if (std::tolower(static_cast<unsigned char>(s[n - m + k])) != std::tolower(static_cast<unsigned char>(tail[k])))
            return false;
    return true;
}

void set_state(int s) {
    SDL_LockMutex(mtx);
    state = s;
    SDL_UnlockMutex(mtx);
}

// Reads back what has just been painted, so it has to run before SDL_RenderPresent, after which
// the contents are no longer defined.
bool save_shot(const char* path) {
    std::vector<uint32_t> px(std::size_t(WIN_W) * WIN_H);
    if (SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), WIN_W * 4) != 0) return false;
    // The surface borrows the pixels of px instead of copying them, so px has to outlive it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), WIN_W, WIN_H, 32, WIN_W * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    // Whoever waits for the picture sees it whole or not at all.
    const std::string part = std::string(path) + ".part";
    const bool ok = SDL_SaveBMP(s, part.c_str()) == 0;
    SDL_FreeSurface(s);
    std::error_code ec;
    if (ok) std::filesystem::rename(part, path, ec);
    return ok && !ec;
}

}  // namespace

// dest and here are left alone: they come from the system or the player's choice, not from the
// form's blank state.
void form_reset() {
    src[0] = src_info[0] = src_err[0] = 0;
    src_ok = false;
    for (auto& slot : exf) slot[0] = 0;
    lang = 1;
    lang_touched = false;
    shortcut = true;
    state = shown_state = STATE_IDLE;
    progress = 0;
    lastline[0] = fail_msg[0] = 0;
}

int current_state() {
    SDL_LockMutex(mtx);
    const int s = state;
    SDL_UnlockMutex(mtx);
    return s;
}

// Every early return leaves src_ok false with a reason in src_err; only the last line makes the
// source usable. The texts are translated when they are made, so a change of language needs a new
// call.
void set_source(const char* path) {
    src_ok = false;
    src_info[0] = src_err[0] = 0;
    if (!store(src, path)) {
        store(src, "");
        std::snprintf(src_err, sizeof src_err, "%s", tr("Non riesco ad aprire il file .cue."));
        return;
    }
    if (std::strlen(src) < 4 || !ends_with_ci(src, ".cue")) {
        std::snprintf(src_err, sizeof src_err, "%s", tr("Serve il file .cue dell'immagine del CD (BIN/CUE)."));
        return;
    }
    std::FILE* f = std::fopen(src, "r");
    if (!f) {
        std::snprintf(src_err, sizeof src_err, "%s", tr("Non riesco ad aprire il file .cue."));
        return;
    }
    int tracks = 0, data = 0, file_lines = 0;
    char line[PATH_MAX_BYTES];
    // Counts by plain text search. One "TRACK 01 MODE1/2352" and twenty "TRACK nn AUDIO" lines
    // give 21 tracks, 1 data and 20 audio. MODE1 counts only on a track's own line.
    while (std::fgets(line, sizeof line, f)) {
        if (std::strstr(line, "TRACK")) {
            ++tracks;
            if (std::strstr(line, "MODE1")) ++data;
        }
        if (std::strstr(line, "FILE")) ++file_lines;
    }
    std::fclose(f);
    // An audio-only sheet or one with a single track is turned down here.
    if (tracks < 2 || data == 0) {
        std::snprintf(src_err, sizeof src_err, tr("Questo .cue non sembra quello di Kelvaro CD32 (%d tracce)."), tracks);
        return;
    }
    std::snprintf(src_info, sizeof src_info,
                  tr("Trovato: immagine del CD con %d tracce (1 dati, %d audio) in %d file."), tracks,
                  tracks - data, file_lines);
    src_ok = true;
}

// Adds the game's own folder unless the choice already ends in it: "/srv/games" gives
// "/srv/games/Kelvaro", while "/srv/games/Kelvaro" stays as it is. Case is ignored, and the choice
// must be longer than 12 bytes to be kept as it is.
bool dest_from_choice(const char* chosen, char* out, std::size_t n) {
    if (!chosen || !*chosen) return false;
    const std::size_t len = std::strlen(chosen);
    int need;
    if (len > 12 && ends_with_ci(chosen, "Kelvaro")) {
        need = std::snprintf(out, n, "%s", chosen);
    } else {
        const char last = chosen[len - 1];
        // The root of a drive already ends in a separator: "D:\" becomes "D:\Kelvaro", without a
        // second one.
        const bool has_sep = last == '/' || last == '\\';
        need = has_sep ? std::snprintf(out, n, "%sKelvaro", chosen) : std::snprintf(out, n, "%s%cKelvaro", chosen, SEP);
    }
    // On false, out may hold a cut path and must not be used.
    return need >= 0 && std::size_t(need) < n;
}

// out must have room for PATH_MAX_BYTES. It is written only on success, so a cancelled dialog
// leaves it as it was. type matters for files only: 1 pictures, 2 the manual, others the cue
// sheet.
bool pickf(char* out, bool folder, const char* title, int type) {
    char chosen[PATH_MAX_BYTES];
    int r;
    if (folder) {
        r = plat_pick_folder(chosen, sizeof chosen, ui_tr(title));
    } else {
        PlatFilter filters[2];
        if (type == 1)
            filters[0] = {ui_tr("Immagini (png, jpg)"), "*.png;*.jpg;*.jpeg"};
        else if (type == 2)
            filters[0] = {ui_tr("Manuale (pdf, png, jpg)"), "*.pdf;*.png;*.jpg;*.jpeg"};
        else
            filters[0] = {ui_tr("Immagine CD (cue)"), "*.cue"};
        filters[1] = {ui_tr("Tutti i file"), "*"};
        r = plat_pick_file(chosen, sizeof chosen, ui_tr(title), filters, 2);
    }
    if (r != 1 || !chosen[0] || std::strlen(chosen) >= PATH_MAX_BYTES) return false;
    std::memcpy(out, chosen, std::strlen(chosen) + 1);
    return true;
}

void act_ui_lang() {
    ui_lang = ui_lang == 0 ? 1 : 0;
    // The interface and the game number Italian and English the other way round, so an interface
    // of 0 gives game 1.
    if (!lang_touched) lang = ui_lang == 0 ? 1 : 0;
    if (src[0]) {
        char again[PATH_MAX_BYTES];
        // set_source writes into src, so it needs a copy: passing src itself would make source and
        // target of its memcpy overlap. The second reading renews the message in the new language.
        std::memcpy(again, src, sizeof again);
        set_source(again);
    }
}

void act_pick_source() {
    char path[PATH_MAX_BYTES];
    if (pickf(path, false, "Immagine del CD di Kelvaro CD32", 0)) set_source(path);
}

void act_pick_dest() {
    char chosen[PATH_MAX_BYTES], to[PATH_MAX_BYTES];
    // A result too long to keep leaves the old destination in place.
    if (pickf(chosen, true, "Installa in", 0) && dest_from_choice(chosen, to, sizeof to)) store(dest, to);
}

// step is 1 for the next language and 2 for the one before; both keep lang within 0 to 2.
void act_game_lang(int step) {
    lang = (lang + step) % 3;
    lang_touched = true;
}

void act_toggle_shortcut() { shortcut = !shortcut; }

void act_extra(int slot) {
    if (slot < 0 || slot > 3) return;
    // A click on a filled slot only clears it; choosing another file takes a second click.
    if (exf[slot][0]) {
        exf[slot][0] = 0;
        return;
    }
    char path[PATH_MAX_BYTES];
    if (pickf(path, false, lab[std::size_t(slot)], slot == 3 ? 2 : 1)) store(exf[slot], path);
}

void act_help() {
    // Our own read-me beside the installer says where the pictures can come from.
    const std::string readme = program_source(here, ui_lang == 0 ? "LEGGIMI.txt" : "README.txt");
    if (plat_open(readme.c_str())) return;
    // No program opens text files here: the player is told where it is.
    std::fprintf(stderr, "[setup] non riesco ad aprire %s\n", readme.c_str());
    char text[PATH_MAX_BYTES + 200];
    std::snprintf(text, sizeof text, ui_tr(kHelpNotOpened), readme.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Kelvaro CD32 - Setup", text, win);
}

void act_install() {
    SDL_LockMutex(mtx);
    lastline[0] = 0;
    progress = 0;
    // Set before the thread exists. Set afterwards, it could overwrite the final state of a worker
    // that finished quickly, and the window would wait forever.
    state = STATE_INSTALLING;
    SDL_UnlockMutex(mtx);
    SDL_Thread* t = SDL_CreateThread(install_thread, "install", nullptr);
    if (t) {
        // Nobody joins the thread; its end is known only through state, which the window reads on
        // each pass.
        SDL_DetachThread(t);
        return;
    }
    SDL_LockMutex(mtx);
    std::snprintf(fail_msg, sizeof fail_msg, "%s", "Non riesco ad avviare l'installazione.");
    state = STATE_FAILED;
    SDL_UnlockMutex(mtx);
}

// Only the state changes, so the form comes back filled in and the player can try again.
void act_back() { set_state(STATE_IDLE); }

void act_play() {
    const std::string program = std::string(dest) + SEP + PROGRAM_NAME;
    plat_start(program.c_str(), dest);
}

// Returns false only when the window should close.
bool handle_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        // Closing is refused during an install, as leaving setup_main would end the process under
        // the worker.
        if (current_state() != STATE_INSTALLING) return false;
        std::fprintf(stderr, "[setup] chiusura ignorata: installazione in corso\n");
        return true;
    case SDL_MOUSEMOTION:
        mx = e.motion.x;
        my = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            // The position comes from the press itself, since the last motion event may be older.
            mx = e.button.x;
            my = e.button.y;
            clicked = true;
        }
        break;
    case SDL_DROPFILE:
        // The worker reads the form without the lock: nothing changes it meanwhile.
        if (e.drop.file && current_state() == STATE_IDLE) set_source(e.drop.file);
        // SDL hands this string over to the receiver, so it is freed even when the drop is
        // ignored.
        SDL_free(e.drop.file);
        break;
    default:
        break;
    }
    return true;
}

// disc and bad point into argv and are not copied. When several discs are given, the last one
// counts.
SetupArgs parse_setup_args(int argc, char** argv) {
    SetupArgs a;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* s = argv[i];
        if (!s) continue;
        if (options_end || s[0] != '-') {
            a.disc = s;
        } else if (std::strcmp(s, "--") == 0) {
            options_end = true;
        } else if (std::strcmp(s, "-h") == 0 || std::strcmp(s, "--help") == 0) {
            // The first of help and version wins, so "--version --help" prints the version.
            if (a.action == SetupArgs::Run) a.action = SetupArgs::Help;
        } else if (std::strcmp(s, "--version") == 0) {
            if (a.action == SetupArgs::Run) a.action = SetupArgs::Version;
        } else {
            // Overrides a help or version seen earlier and stops at once: "--help -x" reports -x.
            a.action = SetupArgs::Bad;
            a.bad = s;
            return a;
        }
    }
    return a;
}

namespace {

// The command line's texts: read in a terminal, kept out of the window's table.
const char* pick(const char* it, const char* en) { return ui_lang == 0 ? it : en; }

std::string program_name(const char* argv0) {
    std::string name = argv0 && argv0[0] ? argv0 : "setup";
    const std::size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    // Needs more than the four characters, so a file called just ".exe" keeps its name.
    // "C:\tools\Setup.exe" gives "Setup".
    if (name.size() > 4 && ends_with_ci(name.c_str(), ".exe")) name.resize(name.size() - 4);
    return name.empty() ? "setup" : name;
}

}  // namespace

// -1 means go on and open the window. Otherwise the value is the exit code: 0 printed, 1 output
// could not be written, 2 unknown option.
int setup_answer(const SetupArgs& a, const char* argv0) {
    if (a.action == SetupArgs::Run) return -1;
    plat_attach_console();
    const std::string name = program_name(argv0);
    const char* n = name.c_str();
    switch (a.action) {
    case SetupArgs::Help:
        // Both texts are formats for the same two arguments, the program's name and then the
        // folder, so a translation must keep that order. The folder's own percent signs are
        // printed as they are, being an argument.
        std::printf(pick("Uso: %s [OPZIONE]... [DISCO.cue]\n"
                         "Installa Kelvaro CD32 dall'immagine del CD del giocatore (BIN/CUE): il programma,\n"
                         "i dati del gioco, un primo kv.ini, le foto facoltative di copertina, disco e\n"
                         "manuale e un collegamento sul desktop. Si installa in %s\n"
                         "se non scegli un'altra cartella.\n"
                         "\n"
                         "  DISCO.cue     l'immagine del CD, come trascinarla sulla finestra\n"
                         "  -h, --help    questo testo\n"
                         "  --version     la versione del programma\n"
                         "  --            quello che segue è il disco, anche se comincia con -\n",
                         "Usage: %s [OPTION]... [DISC.cue]\n"
                         "Installs Kelvaro CD32 from the player's own CD image (BIN/CUE): the program,\n"
                         "the game's data, a first kv.ini, optional pictures of the box, disc and\n"
                         "manual, and a desktop shortcut. It installs into %s\n"
                         "unless another folder is chosen.\n"
                         "\n"
                         "  DISC.cue      the CD image, as dropping it on the window gives it\n"
                         "  -h, --help    this text\n"
                         "  --version     the program's version\n"
                         "  --            what follows is the disc, even when it starts with -\n"),
                    n,
#ifdef _WIN32
                    "%USERPROFILE%\\Games\\Kelvaro"
#else
                    "~/Games/Kelvaro"
#endif
        );
        // Flushing here brings out a write error, such as a full disk, while it can still change
        // the exit code.
        return std::fflush(stdout) == 0 ? 0 : 1;
    case SetupArgs::Version: {
        char line[300];
        std::printf("%s\n", kv_version_line(line, sizeof line, (name + " (Kelvaro CD32)").c_str()));
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    case SetupArgs::Bad:
        std::fprintf(stderr, pick("%s: opzione sconosciuta: %s\n", "%s: unknown option: %s\n"), n, a.bad);
        std::fprintf(stderr, pick("Le opzioni: %s --help\n", "For the options: %s --help\n"), n);
        return 2;
    case SetupArgs::Run:
        break;
    }
    return -1;
}

int setup_main(int argc, char** argv) {
    // The language comes first because the answers to the command line and the display error
    // already use it. Of the values of the variable, 1 is English and the rest Italian.
    if (const char* v = std::getenv("KV_SETUP_LANG"))
        ui_lang = std::atoi(v) == 1 ? 1 : 0;
    else
        ui_lang = lang_default();
    const SetupArgs args = parse_setup_args(argc, argv);
    // Answered before SDL starts, so help and version work without a display.
    if (args.action != SetupArgs::Run) return setup_answer(args, argc > 0 ? argv[0] : nullptr);

    // An installer nobody can see is not started.
    const bool video_ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    char why[400];
    if (display_problem(video_ok, video_ok ? SDL_GetCurrentVideoDriver() : nullptr, SDL_GetError(),
                        display_variables_set(), display_check_disabled(), why, sizeof why)) {
        char text[700];
        std::snprintf(text, sizeof text,
                      pick("Il setup di Kelvaro CD32 non ha uno schermo su cui aprire la finestra (%s).\n"
                           "Avvialo da una sessione grafica.",
                           "Kelvaro CD32's setup has no display to open its window on (%s).\n"
                           "Start it from a desktop session."),
                      why);
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
        if (display_variables_set()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kelvaro CD32 - Setup", text, nullptr);
        SDL_Quit();
        return 1;
    }

    if (char* base = SDL_GetBasePath()) {
        if (!store(here, base)) store(here, "./");
        SDL_free(base);
    } else {
        store(here, "./");
    }
    char home[PATH_MAX_BYTES];
    // Without a home folder dest stays empty, and the install button stays off until a folder is
    // chosen.
    if (plat_home_dir(home, sizeof home))
        std::snprintf(dest, sizeof dest, "%s%cGames%cKelvaro", home, SEP, SEP);

    // The mutex has to exist before the first pass, since draw and current_state lock it.
    mtx = SDL_CreateMutex();
    if (!mtx || !window_open()) {
        window_close();
        SDL_Quit();
        return 1;
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);

    lang = ui_lang == 0 ? 1 : 0;

    // Later sources win: the variable replaces the disc from the command line.
    if (args.disc) set_source(args.disc);
    if (const char* v = std::getenv("KV_SETUP_SRC")) set_source(v);
    if (const char* v = std::getenv("KV_SETUP_MAN")) store(exf[3], v);
    if (const char* v = std::getenv("KV_SETUP_DEST")) store(dest, v);
    const bool automatic = std::getenv("KV_SETUP_AUTO") != nullptr;
    const char* shot = std::getenv("KV_SETUP_SHOT");
    // For drivers of the window: the first pass on screen and every click taken.
    const bool trace = std::getenv("KV_SETUP_TRACE") != nullptr;

    // Each pass takes events, paints, runs the actions pressed and then presents. The order is
    // fixed: clicked has to be set before draw, and the shots taken after it but before the
    // present.
    for (int pass = 1;; ++pass) {
        clicked = false;
        bool quit = false;
        // A button press ends this pass's events: each click meets the screen
        // it was aimed at, however fast the clicks come.
        SDL_Event e;
        while (!clicked && SDL_PollEvent(&e))
            if (!handle_event(e)) quit = true;

        // Starts once, because act_install leaves the idle state; after a failure it would start
        // again only from the idle form.
        if (automatic && current_state() == STATE_IDLE && src_ok && dest[0]) act_install();

        const bool leave = draw();

        bool end = false;
        if (shot) {
            if (pass == 3) {
                save_shot(shot);
                if (!automatic) end = true;
            }
            // Checks the state that was painted, not the live one, so the picture surely shows the
            // result.
            if (automatic && (shown_state == STATE_DONE || shown_state == STATE_FAILED)) {
                save_shot(shot);
                end = true;
            }
        }
        SDL_RenderPresent(ren);
        if (trace) {
            if (pass == 1) std::fprintf(stderr, "[setup] finestra pronta\n");
            if (clicked) std::fprintf(stderr, "[setup] clic a %d,%d\n", mx, my);
        }
        if (leave || quit || end) break;
        // The pause keeps a waiting window from using a whole processor core; during an install
        // the loop goes on without it.
        if (current_state() != STATE_INSTALLING) SDL_Delay(15);
    }
    window_close();
    SDL_Quit();
    return 0;
}

}  // namespace setup
