// Run-ahead, rewind, fast-forward, frame advance, the input display's
// history and replays, in the runner's loop.
//
// A run-ahead pass runs the real frame (its sound is the sound heard), takes
// the machine's state, runs N frames more with the same pads and no sound,
// shows the last of them and puts the state back: the game's own input lag
// looks N frames shorter.  The rewind ring gets the state of every real
// frame; rewinding steps two states back and runs one frame, so the picture
// of every frame on the way back is shown.
#include "frontend/time_control.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "chipset/audio.h"
#include "chipset/pad.h"
#include "frontend/fe_internal.h"
#include "lang/lang.h"
#include "machine/machine.h"
#include "machine/state_file.h"
#include "replay/replay_session.h"
#include "replay/rewind_ring.h"
#include "settings/settings.h"

int tc_input_display_on;

namespace {

constexpr int FAST_FORWARD_MAX = 8;
// Fast-forward is heard sped up: each pass plays its last frame's sound, its
// start blended from the pass's first frame, which is what continues the
// sound played before.  About 3 ms: too short to hear as a fade, and long
// enough that going over between two waves of opposite phase adds at most
// 2/129 of their height to a step.
constexpr int FAST_FORWARD_BLEND = 128;
constexpr double PASS_BUDGET_MS = 20.0;
// Room for the compressed differences: about eight times what a second of
// the demo game takes (bench/timectl), so a busier game still gets its time.
constexpr size_t RING_BYTES_PER_SECOND = 256 * 1024;

Snapshot ahead;   // the state put back after the run-ahead frames
RewindRing ring;
int ring_seconds = -1;
ReplaySession session;
uint64_t kvcd_digest;
std::vector<uint8_t> state, older;
int runahead_frames = -1;  // in use; drops below the setting when passes overrun
int runahead_logged;
int advance_pending;
int rewinding, fast_forward;
int16_t ff_lead[FAST_FORWARD_BLEND * 2];  // the pass's first frame's start
int ff_lead_n;
uint32_t history[TC_INPUT_HISTORY][2];
int history_n, history_at;

// KV_HOLD: keys held over passes, "from-to:scancode,…" (for automated runs).
const char* hold_script;

bool held(SDL_Scancode sc) {
    int n = 0;
    const Uint8* keys = SDL_GetKeyboardState(&n);
    if (keys && sc < n && keys[sc]) return true;
    for (const char* p = hold_script; p && *p;) {
        int from = 0, to = 0, code = 0, used = 0;
        if (std::sscanf(p, "%d-%d:%d%n", &from, &to, &code, &used) != 3) break;
        if (code == sc && loop_counter >= from && loop_counter <= to) return true;
        p += used;
        if (*p != ',') break;
        ++p;
    }
    return false;
}

void title_text(const char* prefix, const char* rest) {
    char title[300];
    std::snprintf(title, sizeof title, "%s%s", tr(prefix), rest ? tr(rest) : "");
    if (frontend::runner.window) SDL_SetWindowTitle(frontend::runner.window, title);
}

uint64_t pads_tag() { return uint64_t(pad_get(0)) | uint64_t(pad_get(1)) << 32; }

void remember_input() {
    history_at = (history_at + 1) % TC_INPUT_HISTORY;
    history[history_at][0] = pad_bits(0) & REPLAY_PAD_BITS;
    history[history_at][1] = pad_bits(1) & REPLAY_PAD_BITS;
    if (history_n < TC_INPUT_HISTORY) ++history_n;
}

void configure_ring() {
    if (settings::current.rewind == ring_seconds) return;
    ring_seconds = settings::current.rewind;
    ring.configure(size_t(settings::current.rewind) * 50 + 1, size_t(settings::current.rewind) * RING_BYTES_PER_SECOND);
}

double ms_since(uint64_t t0) {
    return double(fe_clock.counter() - t0) * 1000.0 / double(fe_clock.frequency());
}

// Queues the machine's sound, its first frames from head when head_frames > 0.
void queue_sound_with_head(const int16_t* head, int head_frames) {
    const FrameSound sound = machine_sound(fe_machine());
    sound_out_queue(sound.samples, sound.frames, head, head_frames);
    machine_sound_taken(fe_machine());
}

void queue_sound() { queue_sound_with_head(nullptr, 0); }

// The start of the frame's sound goes over from what continues the sound
// queued before (ff_lead) to its own.
void queue_sound_blended_from_lead() {
    const FrameSound sound = machine_sound(fe_machine());
    const int n = std::min(ff_lead_n, sound.frames);
    int16_t head[FAST_FORWARD_BLEND * 2];
    for (int i = 0; i < n; ++i) {
        const int w = i + 1;  // the frame's own share, out of n + 1
        for (int c = 0; c < 2; ++c) {
            const int32_t own = sound.samples[i * 2 + c];
            head[i * 2 + c] =
                int16_t((int32_t(ff_lead[i * 2 + c]) * (n + 1 - w) + own * w) / (n + 1));
        }
    }
    queue_sound_with_head(head, n);
}

// Frames that are shown or thrown away but never heard.
void silent_frames(int n) {
    machine_hold_sound_capture(true);
    for (int i = 0; i < n; ++i) {
        run_frames(fe_machine(), 1);
        machine_sound_taken(fe_machine());
    }
    machine_hold_sound_capture(false);
}

// What the OS emulation writes to host files (the NV store) is held during a
// replay (its writes are never the player's).  The player's own frames write
// at once; while the rewind ring can step back over them the machine keeps
// what each write replaced, and a rewind puts it back.
bool writes_held_now() { return session.mode == ReplaySession::Mode::playing; }

void hold_host_writes() {
    machine_hold_host_writes(fe_machine(), writes_held_now());
    machine_journal_host_writes(fe_machine(), ring.max_frames() > 0);
}

void take_state_for_ring() {
    hold_host_writes();
    if (!ring.max_frames()) return;
    if (machine_state_save_bytes(state)) ring.push(state, pads_tag());
    // A write older than every state in the ring can no longer be rewound:
    // its undo record goes.
    const uint64_t now = machine_frame(fe_machine()), reach = ring.states();
    if (session.mode != ReplaySession::Mode::playing && now > reach)
        machine_keep_host_writes(fe_machine(), now - reach);
}

// One frame back: the state two frames back, then its next frame run again
// with the pads it had, so that the picture is that frame's.
void rewind_pass() {
    sound_out_stop();
    machine_sound_taken(fe_machine());
    uint64_t tag = 0, older_tag = 0;
    if (!ring.step_back(state, &tag)) return;  // nothing older: stay
    const bool two = ring.step_back(older, &older_tag);
    const uint32_t keep0 = pad_get(0), keep1 = pad_get(1);
    if (!two) {
        machine_state_load_bytes(state);
    } else {
        machine_state_load_bytes(older);
        pad_set(0, uint32_t(tag)), pad_set(1, uint32_t(tag >> 32));
        silent_frames(1);
        machine_state_save_bytes(state);
        ring.push(state, tag);
    }
    pad_set(0, keep0), pad_set(1, keep1);
    // A replay being played or recorded steps back with the machine.
    if (session.mode == ReplaySession::Mode::playing && session.next_frame > 0) --session.next_frame;
    if (session.mode == ReplaySession::Mode::recording && session.replay.pads.size() >= 2)
        session.replay.pads.resize(session.replay.pads.size() - 2);
    present();
}

// The run-ahead frames after the real one, the last of them presented; the
// state is put back after them.  False when none were run.
bool run_ahead(uint64_t pass_start) {
    const int wanted = settings::current.runahead;
    if (runahead_frames < 0 || runahead_frames > wanted) runahead_frames = wanted;
    if (runahead_frames <= 0) return false;
    machine_snapshot(fe_machine(), ahead);
    machine_hold_host_writes(fe_machine(), true);
    silent_frames(runahead_frames);
    // The machine's share of the pass; the picture costs the same with or
    // without run-ahead, so it is not counted.
    const uint64_t shown = fe_clock.counter();
    present();
    const uint64_t restore = fe_clock.counter();
    machine_restore(fe_machine(), ahead);  // undoes the held writes of the frames ahead
    hold_host_writes();
    if (ms_since(pass_start) - double(restore - shown) * 1000.0 / double(fe_clock.frequency()) > PASS_BUDGET_MS) {
        --runahead_frames;
        if (!runahead_logged) {
            runahead_logged = 1;
            std::fprintf(stderr, "[run-ahead] il passo supera i 20 ms: anticipo ridotto a %d fotogrammi\n",
                         runahead_frames);
        }
    }
    return true;
}

std::string replay_folder() { return std::string(frontend::runner.data_folder) + "/replays"; }

}  // namespace

std::string tc_new_replay_path(const char* suffix) {
    const std::string folder = replay_folder();
#ifdef _WIN32
    _mkdir(folder.c_str());
#else
    mkdir(folder.c_str(), 0755);
#endif
    char name[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    std::strftime(name, sizeof name, "kv_%Y%m%d_%H%M%S", &local);
    const std::string stem = folder + "/" + name + suffix;
    std::string path = stem + ".kvr";
    for (int n = 2; n < 100; ++n) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) break;
        std::fclose(f);
        path = stem + "_" + std::to_string(n) + ".kvr";
    }
    return path;
}

namespace {

void record_toggle() {
    if (session.mode == ReplaySession::Mode::playing) return;
    if (session.mode == ReplaySession::Mode::off) {
        if (!replay_record_start(session, kvcd_digest)) {
            title_text("Kelvaro CD32 - non riesco a prendere lo stato per il replay", nullptr);
            return;
        }
        title_text("Kelvaro CD32 - registro il replay (F8 per fermarlo)", nullptr);
        return;
    }
    Replay replay;
    replay_stop(session, &replay);
    const std::string path = tc_new_replay_path("");
    const ReplayError e = replay_write_file(path.c_str(), replay);
    if (e != ReplayError::none) {
        std::fprintf(stderr, "[replay] %s: %s\n", replay_error_text(e), path.c_str());
        title_text("Kelvaro CD32 - non riesco a scrivere il replay, il file di prima resta com'era", nullptr);
        return;
    }
    std::fprintf(stderr, "[replay] %u fotogrammi scritti in %s\n", replay.frames(), path.c_str());
    fe_title("Kelvaro CD32 - replay salvato: %d fotogrammi", int(replay.frames()));
}

}  // namespace

void tc_run_frames(int count) {
    for (int i = 0; i < count; ++i) {
        if (!replay_frame(session) && session.mode == ReplaySession::Mode::off) tc_replay_end();
        run_frames(fe_machine(), 1);
        replay_frame_done(session);
        remember_input();
    }
}

int tc_play_replay(const char* path, const char** why) {
    Replay replay;
    ReplayError e = replay_read_file(path, kvcd_digest, replay);
    if (e == ReplayError::none) {
        if (session.mode == ReplaySession::Mode::recording) replay_stop(session);
        // The frames played so far are kept; the replay's own writes are not.
        tc_settle_host_writes();
        e = replay_play_start(session, std::move(replay));
    }
    if (e != ReplayError::none) {
        std::fprintf(stderr, "[replay] %s: %s\n", replay_error_text(e), path);
        title_text("Kelvaro CD32 - replay rifiutato: ", replay_error_text(e));
        if (why) *why = replay_error_text(e);
        return 0;
    }
    std::fprintf(stderr, "[replay] riproduco %s (%u fotogrammi)\n", path, session.replay.frames());
    ring.clear();
    hold_host_writes();
    frontend::runner.paused = 0;
    title_text("Kelvaro CD32 - riproduco il replay (Esc per finire)", nullptr);
    return 1;
}

void tc_forget_rewind() {
    ring.clear();
    // Nothing can go back over the writes made so far; the next kept frame
    // starts the journal again.
    machine_journal_host_writes(fe_machine(), false);
}

// Before the machine is replaced or saved whole: every write made so far is
// kept for good, so loading another state does not take the player's newest
// saves back.
void tc_settle_host_writes() {
    if (session.mode == ReplaySession::Mode::playing) machine_drop_host_writes(fe_machine());
    machine_hold_host_writes(fe_machine(), false);
    machine_journal_host_writes(fe_machine(), false);
    hold_host_writes();
}

void tc_finish() {
    if (session.mode == ReplaySession::Mode::recording) record_toggle();
    tc_settle_host_writes();
    machine_hold_host_writes(fe_machine(), false);
    machine_journal_host_writes(fe_machine(), false);
    if (std::getenv("KV_DIGEST"))
        std::fprintf(stderr, "digest=%016llx\n", (unsigned long long)machine_digest(fe_machine()));
}

int tc_replay_playing() { return session.mode == ReplaySession::Mode::playing; }

void tc_replay_end() {
    static int was_playing;
    if (session.mode == ReplaySession::Mode::playing) {
        machine_drop_host_writes(fe_machine());
        replay_stop(session);
        hold_host_writes();
        was_playing = 1;
    }
    if (was_playing) {
        was_playing = 0;
        std::fprintf(stderr, "[replay] finito\n");
        title_text("Kelvaro CD32 - replay finito", nullptr);
    }
}

void tc_start(const char* replay_arg) {
    kvcd_digest = replay_kvcd_digest(frontend::runner.data_folder);
    hold_script = std::getenv("KV_HOLD");
    configure_ring();
    const char* replay = replay_arg ? replay_arg : std::getenv("KV_REPLAY");
    if (replay && *replay) tc_play_replay(replay);
}

int tc_hotkey(SDL_Scancode sc) {
    switch (sc) {
    case SDL_SCANCODE_ESCAPE:
        if (!tc_replay_playing()) return 0;
        tc_replay_end();
        return 1;
    case SDL_SCANCODE_F6:
        if (frontend::runner.paused) advance_pending = 1;
        return 1;
    case SDL_SCANCODE_F7:
        tc_input_display_on = !tc_input_display_on;
        title_text(tc_input_display_on ? "Kelvaro CD32 - comandi a schermo (F7)" : "Kelvaro CD32 - comandi nascosti (F7)",
                   nullptr);
        return 1;
    case SDL_SCANCODE_F8:
        record_toggle();
        return 1;
    case SDL_SCANCODE_F3:
    case SDL_SCANCODE_F4:
        return 1;  // held keys, read in tc_play
    default:
        return 0;
    }
}

int tc_paused_pass() {
    if (!advance_pending) return 0;
    advance_pending = 0;
    tc_run_frames(1);
    fe_capture_after_frame();
    take_state_for_ring();
    machine_sound_taken(fe_machine());  // a single frame's sound would only click
    present();
    fe_title("Kelvaro CD32 - fotogramma %d (F6 avanza, P riprende)",
             int(machine_frame(fe_machine())));
    return 1;
}

void tc_play() {
    configure_ring();
    const uint64_t pass_start = fe_clock.counter();
    if (held(SDL_SCANCODE_F3) && ring.states() > 1) {
        if (!rewinding) title_text("Kelvaro CD32 - riavvolgo (F3)", nullptr);
        rewinding = 1;
        rewind_pass();
        return;
    }
    if (rewinding) {
        rewinding = 0;
        title_text(tc_replay_playing() ? "Kelvaro CD32 - riproduco il replay (Esc per finire)" : "Kelvaro CD32", nullptr);
    }
    if (held(SDL_SCANCODE_F4)) {
        // Up to eight frames a pass while the time allows; the picture and
        // the sound are the last one's, the sound's start blended from the
        // first one's (see FAST_FORWARD_BLEND).
        if (!fast_forward) fe_title("Kelvaro CD32 - avanti veloce %dx (F4)", FAST_FORWARD_MAX);
        fast_forward = 1;
        ff_lead_n = 0;
        for (int i = 0; i < FAST_FORWARD_MAX && !machine_exited(fe_machine()); ++i) {
            machine_sound_taken(fe_machine());  // the mixer adds on: each frame's sound on its own
            machine_hold_sound_capture(true);
            tc_run_frames(1);
            machine_hold_sound_capture(false);
            fe_capture_after_frame();
            take_state_for_ring();
            const bool last = i + 1 == FAST_FORWARD_MAX || machine_exited(fe_machine()) ||
                              ms_since(pass_start) > PASS_BUDGET_MS;
            if (last) break;
            if (i == 0) {
                const FrameSound first = machine_sound(fe_machine());
                ff_lead_n = std::min(first.frames, FAST_FORWARD_BLEND);
                std::memcpy(ff_lead, first.samples, size_t(ff_lead_n) * 2 * sizeof ff_lead[0]);
            }
        }
        queue_sound_blended_from_lead();
        present();
        return;
    }
    if (fast_forward) {
        fast_forward = 0;
        title_text(tc_replay_playing() ? "Kelvaro CD32 - riproduco il replay (Esc per finire)" : "Kelvaro CD32", nullptr);
    }
    fe_run_frames(1);
    fe_capture_after_frame();
    queue_sound();
    take_state_for_ring();
    if (settings::current.runahead > 0 && !machine_exited(fe_machine()) && run_ahead(pass_start))
        return;
    present();
}

int tc_input_history(uint32_t (*words)[2], int max) {
    const int n = history_n < max ? history_n : max;
    for (int i = 0; i < n; ++i) {
        const int at = (history_at - i + TC_INPUT_HISTORY) % TC_INPUT_HISTORY;
        words[i][0] = history[at][0];
        words[i][1] = history[at][1];
    }
    return n;
}
