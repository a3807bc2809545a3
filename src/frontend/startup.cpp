// Start-up: SDL, the data folder and the log, the settings, the first run,
// the window with its presenter, the machine and its boot state, the front
// end's images, the settings hook and the audio device.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include "chipset/audio.h"
#include "debugenv/debug_environment.h"
#include "frontend/command_line.h"
#include "frontend/fe_internal.h"
#include "frontend/online.h"
#include "frontend/time_control.h"
#include "gl/gl.h"
#include "lang/lang.h"
#include "machine/machine.h"
#include "machine/state_file.h"
#include "menu/menu.h"
#include "platform/display_check.h"
#include "platform/files/host_file.h"
#include "settings/settings.h"

frontend::Runner frontend::runner;
SDL_AudioDeviceID audio_dev;

namespace {

constexpr int WIN_W = 1600, WIN_H = 900;

int applied_fullscreen = -1;  // -1: nothing applied yet
int applied_vsync = -1;

void make_folder(const char* path) {
    std::error_code ec;
    std::filesystem::create_directory(path, ec);  // an existing folder is fine
}

// Copies an SDL-allocated text into out and frees it; "" when it is null or
// does not fit.
void take_sdl_text(char* text, char* out, size_t n) {
    out[0] = 0;
    if (!text) return;
    if (std::strlen(text) < n) std::memcpy(out, text, std::strlen(text) + 1);
    SDL_free(text);
}

// The data folder: --data, else KV_DATA, else beside the program, else the
// user's preference folder when the program's folder cannot be written.
int build_datadir(const char* given) {
    if (const char* env = given ? given : std::getenv("KV_DATA")) {
        size_t n = std::strlen(env);
        while (n > 1 && (env[n - 1] == '/' || env[n - 1] == '\\')) --n;  // no trailing separator
        if (n == 0 || n >= sizeof frontend::runner.data_folder) return 0;
        std::memcpy(frontend::runner.data_folder, env, n);
        frontend::runner.data_folder[n] = 0;
        return 1;
    }
    char base[1024];
    take_sdl_text(SDL_GetBasePath(), base, sizeof base);
    if (!base[0]) std::strcpy(base, "./");
    char pref[1024] = "";
    const int writable = settings_folder_writable(base);
    if (!writable) take_sdl_text(SDL_GetPrefPath("Kelvaro", "CD32"), pref, sizeof pref);
    return datadir_pick(frontend::runner.data_folder, sizeof frontend::runner.data_folder, base, writable, pref);
}

// Temporary files an earlier run left in the data folder (killed while
// writing): nobody else writes there once the folder's lock is held.
// kv.ini lives beside the data folder, among the player's other files: there
// only kv.ini's own temporaries go.
void remove_stale_temporaries() {
    char ini[1024];
    const std::filesystem::path ini_path = settings_path(ini, sizeof ini, 1) ? ini : "";
    const std::string ini_prefix = ini_path.filename().string() + ".";
    const std::string data = frontend::runner.data_folder;
    const std::string folders[] = {data, data + "/saves", data + "/screenshot", data + "/ritratti",
                                   ini_path.has_parent_path() ? ini_path.parent_path().string() : "."};
    for (const std::string& folder : folders) {
        const bool ini_only = &folder == &folders[4];
        if (ini_only && !ini_path.has_filename()) continue;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (ini_only && name.rfind(ini_prefix, 0) != 0) continue;
            if (!host_is_stale_temp(name.c_str()) || !it->is_regular_file(ec)) continue;
            std::error_code gone;
            if (std::filesystem::remove(it->path(), gone))
                std::fprintf(stderr, "[avvio] tolto il file temporaneo rimasto: %s\n", it->path().string().c_str());
        }
    }
}

// Whether the data folder holds a file named KVCD in any letter case: tells
// a missing main program from one that could not be loaded.
bool kvcd_present() {
#ifdef _WIN32
    char path[1200];
    std::snprintf(path, sizeof path, "%s/KVCD", frontend::runner.data_folder);
    return _access(path, 0) == 0;
#else
    DIR* d = opendir(frontend::runner.data_folder);
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, "KVCD") == 0) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
#endif
}

void create_window() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const char* title = tr("Kelvaro CD32 [F1 impostazioni]");
    // Made fullscreen from the start when the settings say so, so the player
    // never sees the window first.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (settings::current.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    frontend::runner.use_gl = 0;
    frontend::runner.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WIN_W, WIN_H,
                           flags | SDL_WINDOW_OPENGL);
    if (!frontend::runner.window) std::fprintf(stderr, "[video] finestra OpenGL non creata: %s\n", SDL_GetError());
    if (frontend::runner.window && !std::getenv("KV_NOGL") && gl_init(frontend::runner.window)) {
        frontend::runner.use_gl = 1;
        return;
    }
    if (frontend::runner.window) SDL_DestroyWindow(frontend::runner.window);
    frontend::runner.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WIN_W, WIN_H, flags);
    if (frontend::runner.window) {
        // A software renderer's window surface goes straight to the window
        // system, not through an OpenGL texture of SDL's own: on a computer
        // without a good OpenGL that detour costs more than the whole frame.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        frontend::runner.fallback_renderer = SDL_CreateRenderer(frontend::runner.window, -1, SDL_RENDERER_ACCELERATED);
        if (!frontend::runner.fallback_renderer) frontend::runner.fallback_renderer = SDL_CreateRenderer(frontend::runner.window, -1, 0);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (frontend::runner.fallback_renderer)
        frontend::runner.fallback_texture = SDL_CreateTexture(frontend::runner.fallback_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, PIC_W, GP_ROWS);
    std::fprintf(stderr, "[video] OpenGL 3.3 non disponibile: uso SDL_Renderer senza filtri\n");
    SDL_RendererInfo info{};
    if (frontend::runner.fallback_renderer && SDL_GetRendererInfo(frontend::runner.fallback_renderer, &info) == 0)
        std::fprintf(stderr, "[video] renderer %s, finestra %s\n", info.name,
                     SDL_GetPixelFormatName(SDL_GetWindowPixelFormat(frontend::runner.window)));
}

// 44,100 Hz, signed 16-bit little-endian stereo, queued by the loop. SDL
// converts whatever the device wants; when no device opens at all the game
// runs silently and the loop keeps time by the clock.
void open_audio() {
    audio_dev = 0;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) return;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = nullptr;
    audio_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!audio_dev) {
        std::fprintf(stderr, "[audio] nessun dispositivo audio (%s): il gioco va senza suono\n", SDL_GetError());
        return;
    }
    SDL_PauseAudioDevice(audio_dev, 0);
}

}  // namespace

int datadir_pick(char* out, size_t n, const char* base, int base_writable, const char* pref) {
    const char* dir = (!base_writable && pref && pref[0]) ? pref : base;
    const int len = std::snprintf(out, n, "%sKelvaro_data", dir ? dir : "");
    if (len < 0 || size_t(len) >= n) {
        if (n) out[0] = 0;
        return 0;
    }
    return 1;
}

uint32_t audio_queued() { return audio_dev ? SDL_GetQueuedAudioSize(audio_dev) : 0; }

bool audio_has_room() {
    static bool told;
    const uint32_t queued = audio_queued();
    if (queued < AUDIO_CEILING) return true;
    if (!told) {
        std::fprintf(stderr, "[audio] il dispositivo audio è indietro di %u ms: salto il suono di un fotogramma\n",
                     unsigned(uint64_t(queued) * 1000 / AUDIO_BYTES_PER_SECOND));
        told = true;
    }
    return false;
}

void fe_error_box(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    fe_message_box(SDL_MESSAGEBOX_ERROR, "Kelvaro CD32", text, frontend::runner.window);
}

void fe_settings_changed() {
    ui_lang = settings::current.ui_language;
    panels_invalidate();
    tribute_menu_logo();

    machine_set_output({settings::current.sound * 1.6 / 100, settings::current.music * 0.6 / 100,
                        settings::current.stereo / 100.0, settings::current.amiga_filter});

    // Both machines of an online session play with the cheats they started
    // with: a change waits for the end of the session.
    if (!online_active())
        machine_set_cheats(fe_machine(), (settings::current.cheat_super ? 1 : 0) |
                                             (settings::current.cheat_mx_lunar ? 2 : 0) |
                                             (settings::current.cheat_plank ? 4 : 0));

    if (frontend::runner.window && settings::current.fullscreen != applied_fullscreen) {
        applied_fullscreen = settings::current.fullscreen;
        SDL_SetWindowFullscreen(frontend::runner.window, settings::current.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        const Uint32 now = SDL_GetWindowFlags(frontend::runner.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        std::fprintf(stderr, "[video] schermo intero: %d\n", now == SDL_WINDOW_FULLSCREEN_DESKTOP ? 1 : 0);
    }
    if (settings::current.vsync != applied_vsync) {
        applied_vsync = settings::current.vsync;
        if (frontend::runner.use_gl) gl_set_vsync(settings::current.vsync);
    }
    menu_invalidate();
}

void fe_menu_connect() {
    MenuHost host{};
    host.slot_info = fe_slot_info;
    host.save_state = fe_save_state;
    host.load_state = fe_load_state;
    host.restart = fe_restart;
    host.quit = fe_quit;
    host.extra_count = fe_extra_count;
    host.extra_name = fe_extra_name;
    host.extra_image = fe_extra_image;
    host.settings_changed = fe_settings_changed;
    host.replay_count = fe_replay_count;
    host.replay_text = fe_replay_text;
    host.play_replay = fe_play_replay;
    host.online_host = online_host;
    host.online_join = online_join;
    host.online_leave = online_leave;
    host.online_status = online_status;
    menu_init(host);
}

int fe_main(int argc, char** argv) {
    // The command line; --help and errors in the interface language of
    // the settings file.
    const CommandLine cl = parse_command_line(argc, argv);
    if (cl.action != CommandLine::Run) {
        settings_load();
        ui_lang = settings::current.ui_language;
        return command_line_answer(cl, argc > 0 ? argv[0] : nullptr);
    }

    // SDL. Sound is optional: a missing or refusing audio system leaves
    // the game silent instead of stopping it. A game nobody can see is not
    // started.
    SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    const bool video_ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) == 0;
    char why[400];
    if (display_problem(video_ok, video_ok ? SDL_GetCurrentVideoDriver() : nullptr, SDL_GetError(),
                        display_variables_set(), display_check_disabled(), why, sizeof why)) {
        settings_load();
        ui_lang = settings::current.ui_language;
        char text[700];
        no_display_text(text, sizeof text, why);
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
        // A box needs a display too: tried only where one is named.
        if (display_variables_set()) fe_message_box(SDL_MESSAGEBOX_ERROR, "Kelvaro CD32", text, nullptr);
        SDL_Quit();
        return 1;
    }
    const bool audio_ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    char audio_error[256] = "";
    if (!audio_ok) std::snprintf(audio_error, sizeof audio_error, "%s", SDL_GetError());

    // The data folder, and the log inside it.
    if (!build_datadir(cl.data)) {
        std::fprintf(stderr, "SDL: percorso della cartella dati troppo lungo\n");
        SDL_Quit();
        return 1;
    }
    // Every path the OS emulation builds is the data folder, a separator and
    // a name of the game's of up to 255 bytes, in 1,024 bytes: a longer data
    // folder is refused now rather than failing later without a word.
    if (std::strlen(frontend::runner.data_folder) > DATADIR_MAX) {
        settings_load();
        ui_lang = settings::current.ui_language;
        char text[1400];
        std::snprintf(text, sizeof text, tr("Il percorso della cartella dati è troppo lungo (%d caratteri, al massimo %d):\n%s"),
                      int(std::strlen(frontend::runner.data_folder)), int(DATADIR_MAX), frontend::runner.data_folder);
        fe_error_box(text);
        SDL_Quit();
        return 1;
    }
    make_folder(frontend::runner.data_folder);
    // One runner per data folder, before anything in it is touched (the log
    // included).
    const std::string lock = std::string(frontend::runner.data_folder) + "/kelvaro.lock";
    const int locked = host_lock_file(lock.c_str());
    if (locked == 0) {
        settings_load();
        ui_lang = settings::current.ui_language;
        char text[1400];
        std::snprintf(text, sizeof text, tr("Kelvaro CD32 è già in esecuzione con la cartella dati %s"), frontend::runner.data_folder);
        fe_error_box(text);
        SDL_Quit();
        return 1;
    }
    if (!std::getenv("KV_STDERR")) {
        char log[1200];
        std::snprintf(log, sizeof log, "%s/log.txt", frontend::runner.data_folder);
        if (!std::freopen(log, "w", stderr)) std::freopen("/dev/null", "w", stderr);
        std::setvbuf(stderr, nullptr, _IOLBF, 1024);  // whole lines reach the file at once
    }
    if (!audio_ok) std::fprintf(stderr, "[audio] audio non disponibile (%s): il gioco va senza suono\n", audio_error);
    if (locked < 0) std::fprintf(stderr, "[avvio] non riesco a creare %s: vado avanti senza blocco\n", lock.c_str());
    remove_stale_temporaries();

    // Settings and verbosity.
    settings_load();
    if (cl.fullscreen >= 0) settings_set_for_this_start(&Settings::fullscreen, cl.fullscreen);
    ui_lang = settings::current.ui_language;
    if (const char* v = std::getenv("VERBOSE")) machine_log_verbosity(std::atoi(v));

    // Install the game first when it is not there or a disc image was given.
    char* disc_args[2] = {argc > 0 ? argv[0] : nullptr, const_cast<char*>(cl.disc)};
    if (!first_run(cl.disc ? 2 : 1, disc_args)) {
        SDL_Quit();
        return 1;
    }

    // Window and presenter.
    create_window();
    if (!frontend::runner.window || (!frontend::runner.use_gl && !frontend::runner.fallback_renderer)) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }

    // Saves folder, game language.
    char saves[1200];
    std::snprintf(saves, sizeof saves, "%s/saves", frontend::runner.data_folder);
    make_folder(saves);

    // The machine. A main program that is missing or cannot be loaded is
    // told to the player instead of leaving a black window.
    debug_options_load_environment();
    MachineSetup setup;
    setup.datadir = frontend::runner.data_folder;
    setup.savedir = saves;
    setup.language = settings::current.language;
    setup.keep_running = true;
    setup.debug = *debug_options;
    machine_boot(fe_machine(), setup);
    if (machine_exited(fe_machine())) {
        char text[1400];
        if (kvcd_present())
            std::snprintf(text, sizeof text, tr("Il programma del gioco (KVCD) in %s non si carica."), frontend::runner.data_folder);
        else
            std::snprintf(text, sizeof text, tr("KVCD non trovato in %s"), frontend::runner.data_folder);
        fe_error_box(text);
        SDL_Quit();
        return 1;
    }

    // The state right after booting, kept for restarting the game.
    std::snprintf(frontend::runner.boot_state_path, sizeof frontend::runner.boot_state_path, "%s/avvio.kvs", saves);
    machine_state_file(frontend::runner.boot_state_path, 1);

    // Gallery, portraits, the title logo; then the menu can use them.
    fe_extras_scan();
    fe_images_load();
    tribute_menu_logo();
    fe_menu_connect();

    // Apply the settings, open sound and controllers, read the automation
    // variables, then run the loop until it ends.
    fe_settings_changed();
    open_audio();
    open_pads();
    loop_read_env();
    tc_start(cl.replay);
    if (cl.host_port) online_host(cl.host_port > 0 ? cl.host_port : settings::current.net_port);
    else if (cl.join) online_join(cl.join);

    loop_begin();
    while (loop_pass()) {
    }
    return loop_shutdown();
}
