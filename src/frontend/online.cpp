// Online play in the runner.  The set-up (waiting for the guest, or
// reaching the host, and the start state) runs on a thread of its own while
// the loop keeps the window alive with the machine held still; then every
// pass runs one tick of the rollback engine with this side's pad word.
// Frames the engine runs again are neither heard nor shown, and while the
// session lasts the host's NV writes stay in the machine until the frames
// that made them are confirmed.
#include "frontend/online.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/fe_internal.h"
#include "lang/lang.h"
#include "settings/settings.h"

#ifdef KV_WITH_NET
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

#include "chipset/audio.h"
#include "chipset/pad.h"
#include "frontend/time_control.h"
#include "gl/gl.h"
#include "machine/machine.h"
#include "menu/menu.h"
#include "net/game_id.h"
#include "net/machine_link.h"
#include "net/session.h"
#include "replay/replay_file.h"

namespace {

enum class Phase { idle, setting_up, playing };

constexpr uint32_t STATUS_REFRESH_MS = 500;
constexpr uint32_t DONE_WAIT_MS = 3000;

struct Online {
    Phase phase = Phase::idle;
    bool host = true;
    net::SessionConfig config;
    std::atomic<bool> cancel{false};
    SDL_Thread* thread = nullptr;
    SDL_atomic_t setup_done{};
    bool setup_ok = false;
    std::string setup_error;
    std::unique_ptr<net::Session> session;
    std::unique_ptr<net::MachineLink> link;
    std::unique_ptr<net::Rollback> engine;
    std::string address;  // the guest's, as the player gave it
    bool local_paused = false;
    bool peer_paused = false;
    bool show_line = false;
    char status[300] = "";
    char line[200] = "";
    uint32_t line_at = 0;
    uint64_t line_rollbacks = 0;
    uint32_t rollbacks_tenths = 0;  // per second, in tenths
    // The guest plays with the host's NV items in a folder of the session's
    // own until its machine is its own again (a slot loaded, a restart).
    std::string own_saves, private_dir;
    // Tests: KV_NET_END ends the session at that frame, once both sides
    // have every input before it; KV_NET_SHOT then shoots that frame.
    uint32_t end_frame = 0xFFFFFFFFu;
    uint32_t marks = 0;  // KV_NET_MARKS: logs every this many frames, for drivers of tests
    uint32_t next_mark = 0;
    uint32_t marked_pad = 0;  // with marks on, the local pad word last logged
    bool settled = false;
    uint32_t settled_at = 0;
    std::string end_shot;
};
Online on;
net::RollbackGame inner_game;

// The set-up thread and the loop take the machine in turns: the host's start
// state is taken, or the guest's loaded, only between two passes, never while
// a pass reads the picture or writes the pad words.
SDL_mutex* machine_turn = nullptr;
bool loop_has_turn = false;  // the main thread holds machine_turn until its pass ends
// A mutex alone would let the loop take the turn again right after giving
// it up, pass after pass; the set-up says it is waiting, and the loop lets it
// go first.
std::atomic<bool> setup_wants_turn{false};
net::SessionHooks inner_hooks;

void loop_take_turn() {
    if (loop_has_turn || !machine_turn) return;
    while (setup_wants_turn) SDL_Delay(1);
    SDL_LockMutex(machine_turn);
    loop_has_turn = true;
}

struct Turn {
    Turn() {
        setup_wants_turn = true;
        SDL_LockMutex(machine_turn);
    }
    ~Turn() {
        SDL_UnlockMutex(machine_turn);
        setup_wants_turn = false;
    }
};

bool make_start_in_turn(void* ctx, net::StartState& out, std::string& error) {
    Turn turn;
    return inner_hooks.make_start(ctx, out, error);
}

bool load_start_in_turn(void* ctx, const net::StartState& in, std::string& error) {
    Turn turn;
    return inner_hooks.load_start(ctx, in, error);
}

// Frames run again are not heard: their sound was heard the first time.
void advance(void* ctx, uint32_t port0, uint32_t port1, bool present) {
    if (!present) machine_hold_sound_capture(true);
    inner_game.advance(ctx, port0, port1, present);
    if (!present) {
        machine_hold_sound_capture(false);
        machine_sound_taken(fe_machine());
    }
}

void after_shown_frame(void*) { fe_capture_after_frame(); }

void set_status(const char* text) {
    if (std::strcmp(on.status, text) == 0) return;
    std::snprintf(on.status, sizeof on.status, "%s", text);
    menu_invalidate();
}

void queue_sound() {
    const FrameSound sound = machine_sound(fe_machine());
    sound_out_queue(sound.samples, sound.frames);
    machine_sound_taken(fe_machine());
}

void remove_private_dir() {
    if (on.private_dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(on.private_dir, ec);
    on.private_dir.clear();
}

int setup_main(void*) {
    inner_hooks = net::machine_session_hooks(*on.link);
    const net::SessionHooks hooks{inner_hooks.ctx, make_start_in_turn, load_start_in_turn};
    on.setup_ok = on.session->open(on.config, hooks, on.setup_error);
    SDL_AtomicSet(&on.setup_done, 1);
    return 0;
}

uint32_t env_number(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    return *end || n > 0xFFFFFFFFull ? fallback : uint32_t(n);
}

// The session as a replay in the data folder's replays/.
void write_recording() {
    if (!on.engine || !on.link || on.link->start_state.empty()) return;
    Replay replay;
    replay.kvcd_digest = replay_kvcd_digest(frontend::runner.data_folder);
    replay.start_state = on.link->start_state;
    const uint32_t frames = std::min(on.engine->frame(), REPLAY_MAX_FRAMES);
    if (frames == 0) return;
    replay.pads.reserve(size_t(frames) * 2);
    for (uint32_t f = 0; f < frames; ++f) {
        uint32_t p0 = 0, p1 = 0;
        on.engine->pads_of(f, p0, p1);
        replay.pads.push_back(p0 & REPLAY_PAD_BITS);
        replay.pads.push_back(p1 & REPLAY_PAD_BITS);
    }
    const std::string path = tc_new_replay_path("_online");
    const ReplayError e = replay_write_file(path.c_str(), replay);
    if (e != ReplayError::none)
        std::fprintf(stderr, "[rete] %s: %s\n", replay_error_text(e), path.c_str());
    else
        std::fprintf(stderr, "[rete] partita di %u fotogrammi registrata in %s\n", frames,
                     path.c_str());
}

// At the session's end the runner's machine goes on from where the
// session's stands.
void give_back_machine() {
    Machine& session_machine = on.link->machine;
    if (&fe_machine() != &session_machine) return;  // the session never played
    fe_machine_use(nullptr);
    machine_take_over(fe_machine(), session_machine);
}

// The session is over; the machine plays on locally from the frame it is at.
void end_session(const char* why, bool tell_peer) {
    if (on.phase != Phase::playing) return;
    if (!on.engine->local_only()) on.engine->go_local();
    if (tell_peer) {
        on.session->send_control(net::ControlKind::quit, on.engine->frame(), 0);
        on.session->close(300);
    }
    std::fprintf(stderr, "[rete] fine della partita al fotogramma %u: %s\n", on.engine->frame(),
                 why);
    write_recording();
    if (on.host) machine_hold_host_writes(on.link->machine, false);  // the kept frames' writes
    // The guest's session folder stays the game's save folder for now.
    if (!on.host) on.private_dir = on.link->scratch, on.link->scratch.clear();
    give_back_machine();
    net::machine_link_close(*on.link);
    on.engine.reset();
    on.session.reset();
    on.link.reset();
    on.phase = Phase::idle;
    tc_forget_rewind();  // nor are the session's frames the local game's to go back into
    on.local_paused = on.peer_paused = false;
    frontend::runner.paused = 0;
    set_status(why);
    fe_notice(why, why);
}

void start_playing() {
    net::MachineLink& link = *on.link;
    // The session's machine goes on from the runner's (it takes the
    // runner's state when it is first used) and the runner shows it.
    fe_machine_use(&link.machine);
    on.engine = std::make_unique<net::Rollback>(
        net::RollbackGame{&link, inner_game.save, inner_game.load, advance, inner_game.digest,
                          inner_game.slot_digest},
        on.session->local_port(), on.session->delay());
    on.engine->set_round_trip(on.session->round_trip_ms());
    on.end_frame = env_number("KV_NET_END", 0xFFFFFFFFu);
    if (on.end_frame != 0xFFFFFFFFu) on.engine->set_end(on.end_frame);
    on.marks = env_number("KV_NET_MARKS", 0);
    on.next_mark = on.marks;
    on.marked_pad = 0;
    on.settled = false;
    if (on.host) {
        machine_hold_host_writes(link.machine, true);
    } else {
        remove_private_dir();
        on.own_saves = machine_save_folder(link.machine);
        machine_set_save_folder(link.machine, link.savedir.c_str());
        settings_remember_address(on.address.c_str());
        settings_save();
    }
    on.phase = Phase::playing;
    tc_forget_rewind();  // the frames before the session are not this match's
    frontend::runner.paused = 0;
    on.local_paused = on.peer_paused = false;
    on.line_at = 0;
    const int player = on.host ? 1 : 2;
    std::fprintf(
        stderr,
        "[rete] partita iniziata: giocatore %d (porta di gioco %d), ritardo %u, ritorno %u ms\n",
        player, on.session->local_port(), on.session->delay(), on.session->round_trip_ms());
    char text[200];
    std::snprintf(text, sizeof text, tr("Partita in rete iniziata: sei il giocatore %d"), player);
    if (settings::current.runahead > 0) {
        char more[300];
        std::snprintf(more, sizeof more, "%s (%s)", text, tr("run-ahead spento in rete"));
        fe_notice(more, more);
    } else {
        fe_notice(text, text);
    }
    if (menu_is_open()) menu_toggle();
}

void setup_finished() {
    SDL_WaitThread(on.thread, nullptr);
    on.thread = nullptr;
    if (on.setup_ok) {
        start_playing();
        return;
    }
    std::fprintf(stderr, "[rete] la partita non comincia: %s\n", on.setup_error.c_str());
    char text[300];
    if (on.cancel.load())
        std::snprintf(text, sizeof text, "%s", tr("Partita in rete annullata"));
    else
        std::snprintf(text, sizeof text, "%s%s", tr("La partita in rete non comincia: "),
                      on.setup_error.c_str());
    net::machine_link_close(*on.link);
    on.session.reset();
    on.link.reset();
    on.phase = Phase::idle;
    set_status(text);
    fe_notice(text, text);
}

void begin(bool host, const std::string& address, int port) {
    if (on.phase != Phase::idle) {
        fe_notice(tr("C'è già una partita in rete"), tr("C'è già una partita in rete"));
        return;
    }
    net::SessionConfig c;
    c.host = host;
    c.port = uint16_t(port);
    if (!host && !net::split_address(address, c.address, c.port)) {
        char text[200];
        std::snprintf(text, sizeof text, tr("Indirizzo non valido: %s"), address.c_str());
        set_status(text);
        fe_notice(text, text);
        return;
    }
    if (host && (port < 1 || port > 65535)) return;
    c.delay = settings::current.net_delay < 0 ? net::DELAY_AUTO
                                              : uint8_t(std::min(settings::current.net_delay, 4));
    std::string error;
    if (!net::list_game_files(frontend::runner.data_folder, c.files, error)) {
        const std::string text = tr("La partita in rete non comincia: ") + error;
        set_status(text.c_str());
        fe_notice(text.c_str(), text.c_str());
        return;
    }
    // What changes the machine must match; the runner's skips of the intro,
    // the loading pauses and the music waits are off during a session.
    c.settings.language = uint8_t(machine_language(fe_machine()) % 3);
    if (const char* sel = std::getenv("LANG_SEL"))
        c.settings.language_sel = uint8_t(std::atoi(sel));
    c.settings.cheats = uint8_t(machine_cheats(fe_machine()) & 7);
    c.connect_timeout_ms = env_number("KV_NET_WAIT", host ? 600 : 60) * 1000;
    c.cancel = &on.cancel;
    on.cancel = false;

    auto link = std::make_unique<net::MachineLink>();
    if (!net::machine_link_open(*link, error)) {
        const std::string text = tr("La partita in rete non comincia: ") + error;
        set_status(text.c_str());
        return;
    }
    if (host) {
        link->savedir = machine_save_folder(fe_machine());
    } else {
        link->savedir = link->scratch + "/saves";
        std::error_code ec;
        std::filesystem::create_directory(link->savedir, ec);
    }
    link->on_present = after_shown_frame;
    inner_game = net::machine_rollback_game(*link);
    tc_replay_end();  // a replay being played gives way to the session

    on.host = host;
    on.address = address;
    on.config = c;
    on.link = std::move(link);
    on.session = std::make_unique<net::Session>();
    SDL_AtomicSet(&on.setup_done, 0);
    on.phase = Phase::setting_up;
    char text[300];
    if (host) {
        std::snprintf(text, sizeof text,
                      tr("In attesa di un giocatore sulla porta %d (Esc annulla)"), port);
        std::fprintf(stderr, "[rete] ospito sulla porta %d\n", port);
    } else {
        std::snprintf(text, sizeof text, tr("Mi collego a %s (Esc annulla)"), address.c_str());
        std::fprintf(stderr, "[rete] mi collego a %s\n", address.c_str());
    }
    set_status(text);
    fe_notice(text, text);
    if (!machine_turn) machine_turn = SDL_CreateMutex();
    loop_take_turn();  // the rest of this pass may still use the machine
    on.thread = machine_turn ? SDL_CreateThread(setup_main, "kv-online", nullptr) : nullptr;
    if (!on.thread) {
        on.setup_ok = false;
        on.setup_error = SDL_GetError();
        SDL_AtomicSet(&on.setup_done, 1);
    }
}

void refresh_line() {
    const uint32_t now = SDL_GetTicks();
    if (on.line_at && now - on.line_at < STATUS_REFRESH_MS) return;
    const uint64_t rb = on.engine->stats().rollbacks;
    if (on.line_at)
        on.rollbacks_tenths =
            uint32_t((rb - on.line_rollbacks) * 10000 / std::max<uint32_t>(1, now - on.line_at));
    on.line_at = now;
    on.line_rollbacks = rb;
    std::snprintf(on.line, sizeof on.line,
                  tr("In rete: ritorno %u ms   ritardo %u   rollback %u.%u/s   avanti %d"),
                  on.session->round_trip_ms(), on.engine->delay(), on.rollbacks_tenths / 10,
                  on.rollbacks_tenths % 10, on.engine->frames_ahead());
    char status[300];
    std::snprintf(status, sizeof status,
                  tr("In partita: sei il giocatore %d, ritardo %u, ritorno %u ms"), on.host ? 1 : 2,
                  on.engine->delay(), on.session->round_trip_ms());
    set_status(status);
}

bool playing_pass() {
    net::Session& s = *on.session;
    net::Rollback& e = *on.engine;
    s.pump(e, 0);
    if (s.failed()) {
        std::fprintf(stderr, "[rete] %s\n", s.failure().c_str());
        end_session(tr("La partita in rete si è interrotta: continui da solo"), false);
        return false;
    }
    if (e.desync() || s.peer_desync()) {
        if (e.desync())
            std::fprintf(stderr, "[rete] le due macchine non coincidono dal fotogramma %u\n",
                         e.desync()->frame);
        s.send_control(net::ControlKind::desync, e.desync() ? e.desync()->frame : 0, 0);
        end_session(tr("Le due partite non coincidono più: continui da solo"), true);
        return false;
    }
    if (s.peer_left() && !on.settled) {
        end_session(tr("L'altro giocatore ha lasciato la partita: continui da solo"), false);
        return false;
    }
    if (s.peer_paused() != on.peer_paused) {
        on.peer_paused = s.peer_paused();
        fe_notice(tr(on.peer_paused ? "L'altro giocatore ha messo in pausa"
                                    : "L'altro giocatore ha ripreso"),
                  nullptr);
    }
    bool ran = false;
    if (!on.local_paused && !on.peer_paused) {
        const int port = e.local_port();
        const uint32_t pad = pad_get(port);
        ran = e.tick(pad);
        // A driver holds a key until the match has taken it.
        if (ran && on.marks && pad != on.marked_pad) {
            on.marked_pad = pad;
            std::fprintf(stderr, "[rete] comandi %08x al fotogramma %u\n", pad, e.frame() - 1);
        }
    } else {
        sound_out_stop();
        machine_sound_taken(fe_machine());
    }
    s.send(e);
    if (on.marks && e.frame() >= on.next_mark) {
        std::fprintf(stderr, "[rete] fotogramma %u\n", on.next_mark);
        on.next_mark += on.marks;
    }
    // Writes of confirmed frames are kept now: they reach the NV file.
    if (on.host)
        machine_keep_host_writes(on.link->machine, machine_frame(on.link->machine) - e.frame() +
                                                       std::min(e.frame(), e.confirmed()));
    refresh_line();
    queue_sound();
    if (!on.settled && e.settled()) {
        // The end a test asked for: every input is known on both sides.
        e.repair();
        on.settled = true;
        on.settled_at = SDL_GetTicks();
        s.send_control(net::ControlKind::done, on.end_frame, machine_digest(on.link->machine));
        std::fprintf(stderr, "[rete] fotogramma finale %u raggiunto, digest=%016llx\n",
                     on.end_frame, (unsigned long long)machine_digest(on.link->machine));
        if (const char* shot = std::getenv("KV_NET_SHOT")) {
            static char path[1200];
            if (shot_unique_full(path, sizeof path, shot)) gl_shot_path = path;
        }
    }
    present();
    if (on.settled &&
        (s.peer_done() || s.peer_left() || SDL_GetTicks() - on.settled_at > DONE_WAIT_MS)) {
        end_session(tr("Partita in rete finita"), !s.peer_left());
        frontend::runner.quit_requested = 1;
    }
    return ran;
}

}  // namespace

int online_available() { return 1; }

void online_host(int port) { begin(true, "", port); }

void online_join(const char* address) { begin(false, address ? address : "", net::DEFAULT_PORT); }

void online_leave() {
    if (on.phase == Phase::setting_up) {
        on.cancel = true;
    } else if (on.phase == Phase::playing) {
        end_session(tr("Hai lasciato la partita in rete"), true);
    }
}

int online_active() { return on.phase != Phase::idle; }

OnlinePassTurn::OnlinePassTurn() {
    if (on.phase == Phase::setting_up) loop_take_turn();
}

OnlinePassTurn::~OnlinePassTurn() {
    if (!loop_has_turn) return;
    loop_has_turn = false;
    SDL_UnlockMutex(machine_turn);
}

int online_local_port() { return on.phase == Phase::playing ? on.session->local_port() : -1; }

int online_pass() {
    if (on.phase == Phase::setting_up) {
        if (SDL_AtomicGet(&on.setup_done)) {
            setup_finished();
        } else {
            // The machine waits for the set-up; the window stays alive.
            sound_out_stop();
            machine_sound_taken(fe_machine());
            present();
            return 0;
        }
    }
    if (on.phase == Phase::playing) return playing_pass() ? 1 : 0;
    present();
    return 0;
}

int online_hotkey(SDL_Scancode sc) {
    if (on.phase == Phase::idle) return 0;
    switch (sc) {
    case SDL_SCANCODE_ESCAPE:
        if (on.phase != Phase::setting_up) return 0;
        on.cancel = true;
        return 1;
    case SDL_SCANCODE_P:
    case SDL_SCANCODE_PAUSE:
        if (on.phase != Phase::playing) return 1;
        on.local_paused = !on.local_paused;
        frontend::runner.paused = on.local_paused;
        on.session->send_control(
            on.local_paused ? net::ControlKind::pause : net::ControlKind::resume,
            on.engine->frame(), 0);
        return 1;
    case SDL_SCANCODE_F10:
        on.show_line = !on.show_line;
        return 1;
    case SDL_SCANCODE_F3:
    case SDL_SCANCODE_F4:
        fe_notice(tr("Riavvolgimento e avanti veloce sono spenti nella partita in rete"),
                  tr("Riavvolgimento e avanti veloce sono spenti nella partita in rete"));
        return 1;
    case SDL_SCANCODE_F5:
    case SDL_SCANCODE_F9:
        online_refuses_machine_change();
        return 1;
    case SDL_SCANCODE_F6:
    case SDL_SCANCODE_F8:
        fe_notice(
            tr("La partita in rete si registra da sé; il fotogramma per fotogramma è spento"),
            tr("La partita in rete si registra da sé; il fotogramma per fotogramma è spento"));
        return 1;
    default:
        return 0;
    }
}

int online_refuses_machine_change() {
    if (on.phase == Phase::idle) return 0;
    const char* why =
        tr("Gli stati salvati, i replay e il riavvio sono spenti nella partita in rete");
    fe_notice(why, why);
    if (menu_is_open()) menu_message(why);
    return 1;
}

void online_machine_replaced() {
    if (on.phase != Phase::idle || on.own_saves.empty()) return;
    machine_set_save_folder(fe_machine(), on.own_saves.c_str());
    on.own_saves.clear();
    remove_private_dir();
}

const char* online_status() {
    if (!on.status[0]) return tr("Nessuna partita in rete");
    return on.status;
}

const char* online_status_line() {
    return on.phase == Phase::playing && on.show_line ? on.line : nullptr;
}

const char* online_pause_text() {
    return on.phase == Phase::playing && on.peer_paused && !on.local_paused
               ? tr("L'altro giocatore ha messo in pausa")
               : nullptr;
}

void online_shutdown() {
    if (loop_has_turn) {  // the set-up thread must be able to finish
        loop_has_turn = false;
        SDL_UnlockMutex(machine_turn);
    }
    if (on.phase == Phase::setting_up) {
        on.cancel = true;
        SDL_WaitThread(on.thread, nullptr);
        on.thread = nullptr;
        if (on.setup_ok)
            start_playing();
        else {
            net::machine_link_close(*on.link);
            on.session.reset();
            on.link.reset();
            on.phase = Phase::idle;
        }
    }
    if (on.phase == Phase::playing) end_session(tr("Hai lasciato la partita in rete"), true);
    remove_private_dir();
}

#else  // no network module in this build

int online_available() { return 0; }
void online_host(int) {
    fe_notice(tr("Questa versione non ha il gioco in rete"),
              tr("Questa versione non ha il gioco in rete"));
}
void online_join(const char*) { online_host(0); }
void online_leave() {}
int online_active() { return 0; }
OnlinePassTurn::OnlinePassTurn() {}
OnlinePassTurn::~OnlinePassTurn() {}
int online_local_port() { return -1; }
int online_pass() { return 0; }
int online_hotkey(SDL_Scancode) { return 0; }
int online_refuses_machine_change() { return 0; }
void online_machine_replaced() {}
const char* online_status() { return tr("Questa versione non ha il gioco in rete"); }
const char* online_status_line() { return nullptr; }
const char* online_pause_text() { return nullptr; }
void online_shutdown() {}

#endif
