// A headless online session.  The INPUT script's events for this side's
// game port are its player's pad (those for the other port are ignored);
// the run ends once both sides have confirmed every input up to its last
// frame, then prints the machine's digest and the session's rollback
// figures.
//
//   KV_NET=host:PORT | join:ADDRESS:PORT   the session
//   KV_NET_DELAY=0-4 | auto                input delay (default auto)
//   KV_NET_WAIT=SECONDS                    how long to wait for the peer (60)
//   KV_NET_SCRIPT=FILE                     the confirmed inputs of both ports, as an INPUT script
//   KV_NET_DESYNC_AT=FRAME                 alters this side's machine at FRAME (tests)
//   KV_NET_QUIT_AT=FRAME                   leaves the session at FRAME and plays on alone (tests)
//   KV_RECORD=FILE                         records the session as a replay: its start state and
//                                          both ports' words of every frame run
#include "net_play.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "chipset/audio.h"
#include "debugenv/debug_environment.h"
#include "machine/machine.h"
#include "net/game_id.h"
#include "net/machine_link.h"
#include "net/session.h"
#include "replay/replay_file.h"

namespace {

// Plays one side of a two-player session in real time, with scripted pads in place of a
// controller. net_play reads its settings from the environment, boots the machine, opens the
// session and then loops: it serves the network until the next frame is due, hands one pad word to
// the rollback engine, and sends. ScriptEvent serves in both directions: parse_script and
// script_pad turn INPUT into pad words, and write_script turns confirmed words back into the same
// form. Events carry machine frame numbers, while the engine counts from 0 at the start of the
// session; base is the difference.
struct ScriptEvent {
    uint32_t from, to, port, bits;
};

// The INPUT script's form: FROM-TO:PORT:BITS, comma-separated, bits in hex.
std::vector<ScriptEvent> parse_script(const char* text) {
    std::vector<ScriptEvent> out;
    if (!text) return out;
    std::string item;
    // The terminator is handled like a comma, so the last item is parsed too. "10-20:0:8000" gives
    // frames 10 to 20, port 0, bits 0x8000.
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == 0) {
            unsigned long long from = 0, to = 0, port = 0, bits = 0;
            // All four fields must parse and fit before they are narrowed to 32 bits; an item that
            // fails is dropped without a message and the rest still count.
            if (std::sscanf(item.c_str(), "%llu-%llu:%llu:%llx", &from, &to, &port, &bits) == 4 && from <= 0xFFFFFFFFull &&
                to <= 0xFFFFFFFFull && port <= 1 && bits <= 0xFFFFFFFFull)
                out.push_back({uint32_t(from), uint32_t(to), uint32_t(port), uint32_t(bits)});
            item.clear();
            if (*p == 0) break;
        } else if (item.size() < 64) {
            item += *p;
        }
    }
    return out;
}

// Both ends of an event are inclusive, and overlapping events for a port are combined, so separate
// buttons can be scripted as separate events.
uint32_t script_pad(const std::vector<ScriptEvent>& events, int port, uint64_t frame) {
    uint32_t bits = 0;
    for (const ScriptEvent& e : events)
        if (e.port == uint32_t(port) && e.from <= frame && frame <= e.to) bits |= e.bits;
    return bits;
}

// On false, out is left untouched, so the caller's default stands. Trailing characters are
// refused: "60s" is not taken as 60.
bool env_frame(const char* name, uint32_t& out) {
    const char* v = std::getenv(name);
    if (!v || !*v) return false;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    if (*end || n > 0xFFFFFFFFull) return false;
    out = uint32_t(n);
    return true;
}

// The confirmed inputs as an INPUT script: one event per run of equal words,
// in the order of their first frames (the order the machine's own script
// reader needs).
void write_script(const char* path, const net::Rollback& engine, uint32_t frames, uint64_t base) {
    std::vector<ScriptEvent> events;
    for (uint32_t port = 0; port < 2; ++port) {
        uint32_t start = 0, word = 0;
        // Runs one step past the last frame so that a run still open there gets closed. With the
        // words 0, 8, 8, 0, the change at frame 3 emits frames 1-2 with bits 8; runs of zero emit
        // nothing.
        for (uint32_t k = 0; k <= frames; ++k) {
            uint32_t p0 = 0, p1 = 0;
            if (k < frames) engine.pads_of(k, p0, p1);
            // ~0u stands for the end and must differ from the last real word to close its run.
            const uint32_t w = k < frames ? (port == 0 ? p0 : p1) : ~0u;
            if (k > 0 && w != word) {
                if (word) events.push_back({start, k - 1, port, word});
                start = k;
            }
            word = w;
        }
    }
    // The events were gathered port by port, so they need merging by start frame; a stable sort
    // leaves port 0 first on a tie.
    std::stable_sort(events.begin(), events.end(), [](const ScriptEvent& a, const ScriptEvent& b) { return a.from < b.from; });
    FILE* f = std::fopen(path, "w");
    if (!f) {
        std::fprintf(stderr, "[net] cannot write %s\n", path);
        return;
    }
    for (size_t i = 0; i < events.size(); ++i)
        std::fprintf(f, "%s%" PRIu64 "-%" PRIu64 ":%u:%x", i ? "," : "", base + events[i].from, base + events[i].to, events[i].port,
                     events[i].bits);
    std::fprintf(f, "\n");
    std::fclose(f);
}

// The session as a replay: the start state both sides had and the words
// every frame was run with (confirmed ones, and neutral ones for the peer
// once it had left).
bool write_recording(const char* path, const char* datadir, const net::MachineLink& link, const net::Rollback& engine) {
    Replay replay;
    replay.kvcd_digest = replay_kvcd_digest(datadir);
    replay.start_state = link.start_state;
    const uint32_t frames = std::min(engine.frame(), REPLAY_MAX_FRAMES);
    replay.pads.reserve(size_t(frames) * 2);
    for (uint32_t f = 0; f < frames; ++f) {
        uint32_t p0 = 0, p1 = 0;
        engine.pads_of(f, p0, p1);
        replay.pads.push_back(p0 & REPLAY_PAD_BITS);
        replay.pads.push_back(p1 & REPLAY_PAD_BITS);
    }
    const ReplayError e = replay_write_file(path, replay);
    if (e != ReplayError::none) {
        std::fprintf(stderr, "[net] %s: %s\n", replay_error_text(e), path);
        return false;
    }
    std::fprintf(stderr, "[net] session of %u frames recorded in %s\n", frames, path);
    return true;
}

// frames_known must not exceed the frames whose inputs are known for both ports, as each of them
// is looked up in the engine.
void log_desync(const net::Rollback& engine, uint32_t frames_known) {
    if (const net::Desync* d = engine.desync())
        std::fprintf(stderr, "[net] desync at frame %u: our digest %016" PRIx64 ", the other side's %016" PRIx64 "\n", d->frame,
                     d->mine, d->theirs);
    // Entries with frame 0 are skipped.
    for (const auto& c : engine.checkpoints())
        if (c.frame)
            std::fprintf(stderr, "[net] checkpoint %u: ours %016" PRIx64 " theirs %016" PRIx64 "%s\n", c.frame, c.mine, c.theirs,
                         c.have_theirs ? "" : " (not received)");
    std::fprintf(stderr, "[net] input log (frame port0 port1):");
    for (uint32_t f = 0; f < frames_known; ++f) {
        uint32_t p0 = 0, p1 = 0;
        engine.pads_of(f, p0, p1);
        std::fprintf(stderr, "%s%u %x %x", f % 8 ? "  " : "\n[net]   ", f, p0, p1);
    }
    std::fprintf(stderr, "\n");
}

}  // namespace

int net_play(const char* datadir, const char* saves, long long frames) {
    const std::string spec = std::getenv("KV_NET");
    net::SessionConfig config;
    if (spec.rfind("host:", 0) == 0) {
        config.host = true;
        std::string ignored;
        if (!net::split_address("x:" + spec.substr(5), ignored, config.port)) {
            std::fprintf(stderr, "kvheadless: KV_NET=host:PORT needs a port from 1 to 65535\n");
            return 2;
        }
    } else if (spec.rfind("join:", 0) == 0) {
        config.host = false;
        if (!net::split_address(spec.substr(5), config.address, config.port)) {
            std::fprintf(stderr, "kvheadless: KV_NET=join:ADDRESS:PORT is not an address\n");
            return 2;
        }
    } else {
        std::fprintf(stderr, "kvheadless: KV_NET is host:PORT or join:ADDRESS:PORT\n");
        return 2;
    }
    if (frames < 0 || frames > 0x7FFFFFFF) {
        std::fprintf(stderr, "kvheadless: a session needs a frame count\n");
        return 2;
    }
    if (const char* d = std::getenv("KV_NET_DELAY"); d && std::strcmp(d, "auto") != 0) {
        if (d[0] < '0' || d[0] > '4' || d[1]) {
            std::fprintf(stderr, "kvheadless: KV_NET_DELAY is 0 to 4 or auto\n");
            return 2;
        }
        config.delay = uint8_t(d[0] - '0');
    }
    uint32_t wait_s = 60;
    if (env_frame("KV_NET_WAIT", wait_s)) config.connect_timeout_ms = wait_s * 1000;

    std::string error;
    if (!net::list_game_files(datadir, config.files, error)) {
        std::fprintf(stderr, "[net] %s\n", error.c_str());
        return 1;
    }
    // The settings the machine is run with here.
    MachineSetup setup;
    setup.datadir = datadir;
    config.settings.language = uint8_t(setup.language % 3);
    if (const char* sel = std::getenv("LANG_SEL")) config.settings.language_sel = uint8_t(std::atoi(sel));
    if (const char* c = std::getenv("KV_CHEATS")) config.settings.cheats = uint8_t(std::atoi(c) & 7);
    uint32_t cheats_at = 0;
    if (env_frame("KV_CHEATS_AT", cheats_at)) config.settings.cheats_at = cheats_at;

    // The pads come from the session, not from the machine's own script.
    const std::vector<ScriptEvent> script = parse_script(std::getenv("INPUT"));
#ifdef _WIN32
    _putenv("INPUT=");
#else
    unsetenv("INPUT");
#endif

    net::MachineLink link;
    if (!net::machine_link_open(link, error)) {
        std::fprintf(stderr, "[net] %s\n", error.c_str());
        return 1;
    }
    if (config.host) {
        link.savedir = saves;
    } else {
        // The guest plays with the host's NV items in a folder of the
        // session's own: its own are never touched.
        link.savedir = link.scratch + "/saves";
        std::error_code ec;
        std::filesystem::create_directory(link.savedir, ec);
    }
    setup.savedir = link.savedir;

    debug_options_load_environment();
    setup.debug = *debug_options;
    machine_boot(link.machine, setup);
    if (config.host) std::fprintf(stderr, "[net] hosting on port %u\n", config.port);
    else std::fprintf(stderr, "[net] joining %s port %u\n", config.address.c_str(), config.port);

    net::Session session;
    if (!session.open(config, net::machine_session_hooks(link), error)) {
        std::fprintf(stderr, "[net] %s\n", error.c_str());
        machine_link_close(link);
        return 1;
    }
    const uint64_t base = machine_frame(link.machine);
    const uint32_t end = uint32_t(frames);
    std::fprintf(stderr, "[net] session started: player %d (game port %d), input delay %u, round trip %u ms\n",
                 session.local_port() == 1 ? 1 : 2, session.local_port(), session.delay(), session.round_trip_ms());

    net::Rollback engine(net::machine_rollback_game(link), session.local_port(), session.delay());
    // The host's NV file gets the writes of confirmed frames only: frames
    // run on a prediction may be run again with other inputs.
    if (config.host) machine_hold_host_writes(link.machine, true);
    engine.set_end(end);
    engine.set_round_trip(session.round_trip_ms());

    uint32_t desync_at = 0, quit_at = 0;
    const bool force_desync = env_frame("KV_NET_DESYNC_AT", desync_at);
    if (force_desync) link.alter_frame = base + desync_at;
    const bool force_quit = env_frame("KV_NET_QUIT_AT", quit_at);
    constexpr uint32_t FRAME_MS = 20;
    uint32_t next_tick = net::clock_ms();
    bool told_done = false, desynced = false;
    uint32_t done_deadline = 0;
    int status = 0;
    for (;;) {
        const int32_t until = int32_t(next_tick - net::clock_ms());
        if (!engine.local_only()) session.pump(engine, until > 0 ? uint32_t(until) : 0);
        else if (until > 0) std::this_thread::sleep_for(std::chrono::milliseconds(until));
        if (session.failed()) {
            std::fprintf(stderr, "[net] session closed: %s\n", session.failure().c_str());
            status = 1;
            break;
        }
        if ((engine.desync() || session.peer_desync()) && !desynced) {
            desynced = true;
            if (!engine.desync())
                std::fprintf(stderr, "[net] desync at frame %u, found by the other side; ending the session\n",
                             session.peer_desync_frame());
            else
                std::fprintf(stderr, "[net] the two machines are out of step; ending the session\n");
            log_desync(engine, std::min(engine.frame(), engine.confirmed()));
            session.send_control(net::ControlKind::desync, engine.desync() ? engine.desync()->frame : 0, 0);
            if (const char* p = std::getenv("KV_NET_SCRIPT")) write_script(p, engine, std::min(engine.frame(), engine.confirmed()), base);
            session.close(500);
            status = 3;
            break;
        }
        if (session.peer_left() && !engine.local_only() && !told_done) {
            std::fprintf(stderr, "[net] the other player left at frame %u; playing on alone\n", engine.frame());
            engine.go_local();
        }
        if (int32_t(net::clock_ms() - next_tick) < 0) continue;
        next_tick += FRAME_MS;
        // Far behind the clock (a stall of the host): no burst to catch up.
        if (int32_t(net::clock_ms() - next_tick) > int32_t(FRAME_MS * 5)) next_tick = net::clock_ms();

        if (force_quit && engine.frame() == quit_at && !engine.local_only()) {
            std::fprintf(stderr, "[net] leaving the session at frame %u\n", engine.frame());
            session.send_control(net::ControlKind::quit, engine.frame(), 0);
            session.close(300);
            engine.go_local();
        }
        const uint32_t applies = engine.frame() + engine.delay();
        const uint32_t pad = engine.local_only() ? script_pad(script, engine.local_port(), base + engine.frame())
                                                 : script_pad(script, engine.local_port(), base + applies);
        const bool ran = engine.tick(pad);
        if (config.host)
            machine_keep_host_writes(link.machine,
                                     base + (engine.local_only() ? engine.frame() : std::min(engine.frame(), engine.confirmed())));
        if (ran && force_desync && engine.frame() == desync_at)
            std::fprintf(stderr, "[net] machine altered at frame %u\n", engine.frame());
        if (!engine.local_only()) session.send(engine);

        if (engine.settled()) {
            engine.repair();
            if (!told_done) {
                told_done = true;
                const uint64_t d = machine_digest(link.machine);
                session.send_control(net::ControlKind::done, end, d);
                done_deadline = net::clock_ms() + 3000;
            }
            if (engine.local_only() || session.peer_done() || int32_t(net::clock_ms() - done_deadline) >= 0 || session.peer_left())
                break;
        }
    }
    if (status == 0) {
        engine.repair();
        const uint64_t digest = machine_digest(link.machine);
        if (session.peer_done() && session.peer_done_frame() == end && session.peer_done_digest() != digest) {
            std::fprintf(stderr, "[net] the other side ended on digest %016" PRIx64 ", this side on %016" PRIx64 "\n",
                         session.peer_done_digest(), digest);
            status = 3;
        }
        if (const char* p = std::getenv("KV_NET_SCRIPT")) write_script(p, engine, end, base);
        if (const char* p = std::getenv("KV_RECORD"); p && *p && !write_recording(p, datadir, link, engine)) status = 1;
        const net::RollbackStats& s = engine.stats();
        // The figure KV_DIGEST prints, so the end of a session and the replay
        // of its recording compare directly.
        std::printf("digest=%016" PRIx64 "\n", digest);
        std::printf("rollbacks=%" PRIu64 " deepest=%u resimulated=%" PRIu64 " waits=%" PRIu64 " stalls=%" PRIu64
                    " sent=%" PRIu64 "\n",
                    s.rollbacks, s.deepest, s.resimulated, s.waits, s.stalls, session.transport().bytes_sent());
        std::fflush(stdout);
        session.close(300);
    }
    if (config.host) machine_hold_host_writes(link.machine, false);  // what the run kept
    machine_link_close(link);
    wav_close();
    std::fflush(stderr);
    return status;
}
