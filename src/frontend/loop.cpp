// The main loop: events and hotkeys, the pad words, one emulated frame (more
// while skipping the intro or a loading pause), its sound, the picture, and
// the wait for the next 20 ms deadline; then the shutdown.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "chipset/audio.h"
#include "chipset/pad.h"
#include "frontend/fe_internal.h"
#include "frontend/online.h"
#include "frontend/time_control.h"
#include "gl/gl.h"
#include "lang/lang.h"
#include "machine/machine.h"
#include "menu/menu.h"
#include "settings/settings.h"

int loop_counter;
LoopEnv loop_env{0, nullptr, nullptr, -1, 0};
void (*fe_run_frames)(int) = tc_run_frames;

namespace {

constexpr int INTRO_SKIP_FRAMES = 30;
constexpr int LOAD_SKIP_FRAMES = 24;
constexpr uint32_t CD_SKIP_BUTTONS = 0xC20000;  // Red, Blue, Play

uint64_t prev_deadline;
uint32_t cd_skip_prev;
char shot_path[1400];

uint64_t sdl_counter() { return SDL_GetPerformanceCounter(); }
uint64_t sdl_frequency() { return SDL_GetPerformanceFrequency(); }
#ifdef _WIN32
void sdl_sleep(uint32_t us) { SDL_Delay(us / 1000); }
#else
void sdl_sleep(uint32_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }
#endif
uint32_t sdl_ticks() { return SDL_GetTicks(); }

// "pass:scancode" entries joined by commas; the list ends at the first entry
// not followed by a comma. `send` gets the scancode of every entry of this pass.
template <typename Send>
void scripted(const char* p, Send send) {
    while (p && *p) {
        int pass = 0, scancode = 0, used = 0;
        if (std::sscanf(p, "%d:%d%n", &pass, &scancode, &used) != 2) break;
        if (pass == loop_counter && scancode >= 0 && scancode < SDL_NUM_SCANCODES) send(SDL_Scancode(scancode));
        p += used;
        if (*p != ',') break;
        ++p;
    }
}

// KV_KEYS: keys for the menu; F1 opens it when the menu does not take it.
void scripted_menu_keys() {
    scripted(loop_env.keys, [](SDL_Scancode sc) {
        if (!menu_key(sc, 0) && sc == SDL_SCANCODE_F1) menu_toggle();
    });
}

void hotkey(SDL_Scancode sc) {
    if (online_hotkey(sc)) return;
    if (tc_hotkey(sc)) return;
    switch (sc) {
    case SDL_SCANCODE_P:
    case SDL_SCANCODE_PAUSE:
        frontend::runner.paused = !frontend::runner.paused;  // while paused the picture says so (fe_notice_now)
        break;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_F1:
        menu_toggle();
        break;
    case SDL_SCANCODE_F2:
        settings::current.classic = !settings::current.classic;
        settings_save();
        fe_notice(tr(settings::current.classic ? "Kelvaro CD32 - immagine classica (F2)" : "Kelvaro CD32 - immagine rimasterizzata (F2)"),
                  tr(settings::current.classic ? "Immagine classica (F2)" : "Immagine rimasterizzata (F2)"));
        break;
    case SDL_SCANCODE_F5:
        fe_save_state(settings::current.slot);
        break;
    case SDL_SCANCODE_F9:
        fe_load_state(settings::current.slot);
        break;
    case SDL_SCANCODE_F11:
        settings::current.fullscreen = !settings::current.fullscreen;
        fe_settings_changed();
        settings_save();
        break;
    case SDL_SCANCODE_F12:
        fe_screenshot();
        break;
    default:
        break;
    }
}

// A key press (not an auto-repeat): Alt+Return, the menu's keys while it is
// open, the hotkeys while it is closed.
void key_down(SDL_Scancode sc, Uint16 mod) {
    if ((mod & KMOD_ALT) && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)) {
        settings::current.fullscreen = !settings::current.fullscreen;
        fe_settings_changed();
    } else if (menu_is_open()) {
        menu_key(sc, (mod & KMOD_SHIFT) ? 1 : 0);
    } else {
        hotkey(sc);
    }
}

// KV_HOTKEYS: keys pressed at known passes, taken as from the keyboard.
void scripted_hotkeys() {
    scripted(loop_env.hotkeys, [](SDL_Scancode sc) { key_down(sc, KMOD_NONE); });
}

void events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            frontend::runner.quit_requested = 1;
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            open_pads();
            break;
        case SDL_DROPFILE:
            SDL_free(e.drop.file);
            break;
        case SDL_TEXTINPUT:
            if (menu_is_open()) menu_text(e.text.text);
            break;
        // A quick tap reaches the game; what the open menu takes does not.
        case SDL_CONTROLLERBUTTONDOWN:
            if (!menu_is_open()) input_event(e);
            break;
        case SDL_KEYDOWN: {
            if (e.key.repeat) break;
            if (!menu_is_open()) input_event(e);
            key_down(e.key.keysym.scancode, e.key.keysym.mod);
            break;
        }
        default:
            break;
        }
    }
}

void cd_wait_skip() {
    const uint32_t t = (pad_bits(0) | pad_bits(1)) & CD_SKIP_BUTTONS;
    if (settings::current.skip_waits && (t & ~cd_skip_prev)) machine_skip_cd_wait(fe_machine());
    cd_skip_prev = t;
}

void play() {
    if (settings::current.skip_intro && !frontend::runner.title_reached) {
        const uint32_t own = pad_get(1);
        for (int i = 0; i < INTRO_SKIP_FRAMES && !machine_exited(fe_machine()); ++i) {
            if (screen_title()) break;
            const long long k = (long long)loop_counter * INTRO_SKIP_FRAMES + i;
            pad_set(1,
                    (!machine_game_resident(fe_machine()) && k % 40 < 3) ? (own | PAD_RED) : own);
            fe_run_frames(1);
            machine_sound_taken(fe_machine());
        }
        pad_set(1, own);
    }
    if (settings::current.fast_load && frontend::runner.title_reached) {
        for (int i = 0;
             i < LOAD_SKIP_FRAMES && !machine_exited(fe_machine()) && machine_loading(fe_machine());
             ++i) {
            fe_run_frames(1);
            machine_sound_taken(fe_machine());
        }
    }
    if (screen_title()) frontend::runner.title_reached = 1;
    tc_play();
}

}  // namespace

FeClock fe_clock{sdl_counter, sdl_frequency, sdl_sleep, sdl_ticks};

void fe_clock_use_sdl() { fe_clock = FeClock{sdl_counter, sdl_frequency, sdl_sleep, sdl_ticks}; }

uint64_t pace(uint64_t prev, int audio_open, int menu_is_open, uint32_t queued, int fast) {
    const uint64_t freq = fe_clock.frequency();
    const uint64_t now = fe_clock.counter();
    if (audio_open && !menu_is_open && queued < AUDIO_LOW) return now;  // sound is running low
    uint64_t target = prev + uint64_t(double(freq) * 0.02);
    if (fast) return now;
    if (audio_open && !menu_is_open && queued > AUDIO_HIGH && queued < AUDIO_CEILING) {
        const uint64_t excess = uint64_t(queued - AUDIO_HIGH) * freq / AUDIO_BYTES_PER_SECOND;
        target += std::min(excess, uint64_t(double(freq) * 0.02));
        if (now >= target) return now;  // the pass itself took the time the device needed
    }
    if (now < target) {
        // Sleep until just before the deadline, then watch the clock for
        // the rest: a sleep may overshoot, and every microsecond spent
        // watching is a microsecond of a core.
        const uint64_t us = (target - now) * 1000000 / freq;
        if (us > WAKE_EARLY_US) fe_clock.sleep_us(uint32_t(us - WAKE_EARLY_US));
        while (fe_clock.counter() < target) {
        }
        return target;
    }
    if (now - target <= freq / 5) return target;  // catch up over the next passes
    return now;                                   // a long stall: start the schedule again
}

void fe_title(const char* fmt, int value) {
    char title[120];
    std::snprintf(title, sizeof title, tr(fmt), value);
    if (frontend::runner.window) SDL_SetWindowTitle(frontend::runner.window, title);
}

void loop_read_env() {
    const char* frames = std::getenv("KV_FRAMES");
    loop_env.frames = frames ? std::atoi(frames) : 0;
    loop_env.shot = std::getenv("KV_SHOT");
    loop_env.keys = std::getenv("KV_KEYS");
    loop_env.hotkeys = std::getenv("KV_HOTKEYS");
    const char* play_at = std::getenv("KV_PLAY_AT");
    loop_env.play_at = play_at ? std::atoi(play_at) : -1;
    loop_env.fast = std::getenv("KV_FAST") ? 1 : 0;
}

void loop_begin() {
    loop_counter = 0;
    prev_deadline = fe_clock.counter();
    cd_skip_prev = 0;
}

int loop_pass() {
    const OnlinePassTurn turn;
    // KV_FRAMES ends the run after that many passes (KV_SHOT shoots the last).
    if (loop_env.frames != 0) {
        ++loop_counter;
        if (loop_counter > loop_env.frames) return 0;
        if (loop_counter == loop_env.frames && loop_env.shot && shot_unique_full(shot_path, sizeof shot_path, loop_env.shot))
            gl_shot_path = shot_path;
    }
    // Scripted keys, then what the window system reported.
    scripted_menu_keys();
    scripted_hotkeys();
    events();
    // Controllers, menu navigation, the pad words the game will read.
    input_pass();
    // An online session runs its own frames (and keeps the network going
    // while paused or under the menu).
    if (online_active()) {
        const int shown = online_pass();
        prev_deadline = pace(prev_deadline, shown && audio_dev != 0, menu_is_open(), audio_queued(), loop_env.fast);
        return !(frontend::runner.quit_requested || machine_exited(fe_machine()));
    }
    // A button press ends a wait on the music.
    cd_wait_skip();
    // Paused or under the menu the game is frozen and its sound dropped
    // (F6 runs one frame while paused); otherwise one frame (or several
    // while skipping) is played.
    if (frontend::runner.paused && !menu_is_open() && tc_paused_pass()) {
        // one frame, then paused again
    } else if (frontend::runner.paused || menu_is_open()) {
        sound_out_stop();
        machine_sound_taken(fe_machine());
        present();
    } else {
        play();
    }
    // Wait for the next deadline.
    prev_deadline = pace(prev_deadline, audio_dev != 0, menu_is_open(), audio_queued(), loop_env.fast);
    // Go on until a quit is asked for or the game's program has ended.
    return !(frontend::runner.quit_requested || machine_exited(fe_machine()));
}

int loop_shutdown() {
    online_shutdown();
    tc_finish();
    std::fprintf(stderr, "[fine] frame del gioco %llu, menu del gioco in memoria: %d\n",
                 (unsigned long long)machine_frame(fe_machine()),
                 machine_game_resident(fe_machine()));
    settings_save();
    wav_close();
    std::fflush(stderr);
    // Closing an audio device waits for its thread; a device that has stopped
    // taking sound would hold the program forever. Hand it a buffer of
    // silence first: if it is not taken within 200 ms, leave the device to the
    // end of the process.
    if (audio_dev && !audio_device_drains()) {
        std::fprintf(stderr, "[audio] il dispositivo audio non prende il suono: lo lascio aperto\n");
        std::fflush(stderr);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    } else {
        SDL_Quit();
    }
    return machine_exited(fe_machine()) ? machine_exit_status(fe_machine()) : 0;
}

int audio_device_drains() {
    static const int16_t silence[1024 * 2] = {};
    SDL_ClearQueuedAudio(audio_dev);
    SDL_QueueAudio(audio_dev, silence, sizeof silence);
    for (int waited = 0; waited < 200; waited += 10) {
        if (SDL_GetQueuedAudioSize(audio_dev) < sizeof silence) return 1;
        fe_clock.sleep_us(10000);
    }
    return SDL_GetQueuedAudioSize(audio_dev) < sizeof silence;
}
