/*
 * Sets up a game between two peers over one Transport, then carries their traffic during play. The
 * host waits for a greeting, compares the games, times the link, sends its start state and waits
 * for Ready; the guest greets, answers pings, loads that state and replies Ready. Once open() has
 * succeeded, pump() decodes what arrives and feeds it to the rollback engine, and send() ships
 * what the engine has to say. Pause, desync, end of run and departure of the peer are only
 * recorded in flags, which the caller reads after pump().
 */
#include "net/session.h"

#include <algorithm>
#include <chrono>

#include "net/game_id.h"

namespace net {

namespace {

constexpr uint32_t PING_SPACING_MS = 30;
constexpr int PINGS = 8;
constexpr uint32_t PING_TIME_MS = 2000;

bool send_msg(Transport& t, Channel c, const Message& m) {
    const std::vector<uint8_t> bytes = encode(m);
    const bool ok = t.send(c, bytes);
    t.flush();
    return ok;
}

// The signed difference keeps this right when the 32-bit clock wraps: with a deadline of
// 0xFFFFFFF0 and a clock of 0x10 the difference is 32, so it has passed. It holds while the two
// are less than 2^31 ms (about 24 days) apart.
bool past(uint32_t deadline) { return int32_t(clock_ms() - deadline) >= 0; }

bool cancelled(const SessionConfig& c) { return c.cancel && c.cancel->load(); }

}  // namespace

uint32_t clock_ms() {
    using namespace std::chrono;
    // The cut to 32 bits wraps about every 49.7 days, so compare these values by their difference,
    // as past() does.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A round trip of 120 ms is 60 ms one way, or 3 frames of 20 ms; two thirds of that is 2, which is
// 120 / 60. Below 60 ms the delay is 0.
uint8_t auto_delay(uint32_t rtt_ms) {
    // Two thirds of the one-way time in frames: the rest is rolled back,
    // which costs the player less than a late reaction.
    return uint8_t(std::min<uint32_t>(MAX_DELAY, rtt_ms / 60));
}

uint32_t Session::round_trip_ms() const {
    const uint32_t live = transport_.round_trip_ms();
    // A zero from the transport counts as no estimate yet, and the figure from the set-up stands
    // in.
    return live ? live : setup_rtt_ms_;
}

// Keeps the first reason only, since later errors may just follow from it. Nothing clears it, so
// failed() stays true from then on.
void Session::fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
}

bool Session::open(const SessionConfig& config, const SessionHooks& hooks, std::string& error) {
    host_ = config.host;
    return host_ ? open_host(config, hooks, error) : open_guest(config, hooks, error);
}

// Collects up to 8 pongs within 2 seconds, or less if the set-up deadline comes first, and sends
// at most 24 pings so that lost ones can be made up for. It returns false only when the peer
// disconnects. Other messages read here are dropped; that works because the guest sends nothing
// but pongs between its greeting and the start state.
bool Session::measure_round_trip(uint32_t deadline_ms) {
    std::vector<uint32_t> samples;
    uint32_t next_ping = clock_ms();
    int sent = 0;
    const uint32_t until = std::min(deadline_ms, clock_ms() + PING_TIME_MS);
    while (int(samples.size()) < PINGS && !past(until)) {
        if (past(next_ping) && sent < PINGS * 3) {
            // The ping carries our own clock and the pong brings the same value back, so the two
            // machines' clocks need not agree and no list of open pings is kept.
            send_msg(transport_, Channel::inputs, Control{ControlKind::ping, 0, clock_ms()});
            ++sent;
            next_ping = clock_ms() + PING_SPACING_MS;
        }
        NetEvent e;
        if (!transport_.poll(e, 5)) continue;
        if (e.kind == NetEvent::disconnected) return false;
        Message m;
        if (e.kind == NetEvent::received && decode(e.data, m)) {
            if (const auto* c = std::get_if<Control>(&m); c && c->kind == ControlKind::pong)
                samples.push_back(clock_ms() - uint32_t(c->value));
        }
    }
    // Without a single pong the set-up still goes on, with the transport's own estimate.
    if (samples.empty()) {
        setup_rtt_ms_ = transport_.round_trip_ms();
        return true;
    }
    std::sort(samples.begin(), samples.end());
    // The median ignores a lone late reply: for 40, 41, 42, 43, 44, 45, 46 and 300 ms it picks
    // index 4, which is 44.
    setup_rtt_ms_ = samples[samples.size() / 2];
    return true;
}

// One deadline covers the wait for a guest, the pings and the wait for Ready. The first message on
// the control channel decides the outcome: a refused guest ends the call, and the host does not go
// back to listening for another.
bool Session::open_host(const SessionConfig& config, const SessionHooks& hooks, std::string& error) {
    if (!transport_.listen(config.port, error)) return false;
    const uint32_t deadline = clock_ms() + config.connect_timeout_ms;
    while (!past(deadline) && !cancelled(config)) {
        NetEvent e;
        if (!transport_.poll(e, 20)) continue;
        if (e.kind != NetEvent::received || e.channel != Channel::control) continue;
        Message m;
        if (!decode(e.data, m) || !std::holds_alternative<Hello>(m)) {
            // The version is read separately from decode, so that a guest with another protocol
            // gets a clearer reason than one that sent something else first.
            const uint8_t v = message_version(e.data);
            const std::string why = v != PROTOCOL_VERSION
                                        ? "the guest speaks network protocol " + std::to_string(v) + ", this program " +
                                              std::to_string(PROTOCOL_VERSION)
                                        : "the guest's first message is not a greeting";
            send_msg(transport_, Channel::control, Refuse{why});
            transport_.disconnect(500);
            error = "refused a guest: " + why;
            return false;
        }
        const Hello& hello = std::get<Hello>(m);
        const std::string diff = describe_difference(config.files, config.settings, hello.files, hello.settings);
        if (!diff.empty()) {
            send_msg(transport_, Channel::control, Refuse{"the games differ: " + diff});
            transport_.disconnect(500);
            error = "refused a guest whose game differs: " + diff;
            return false;
        }
        if (!measure_round_trip(deadline)) {
            error = "the guest left during the set-up";
            return false;
        }
        // A fixed delay in the host's settings applies to the host alone. The guest is sent the
        // delay worked out from the link either way, and uses it only if its own setting is
        // automatic. With a round trip of 120 ms and a host fixed at 4, the host plays with 4 and
        // an automatic guest with 2.
        delay_ = config.delay == DELAY_AUTO ? auto_delay(setup_rtt_ms_) : config.delay;
        StartState state;
        if (!hooks.make_start(hooks.ctx, state, error)) {
            send_msg(transport_, Channel::control, Refuse{"the host could not save its machine"});
            transport_.disconnect(500);
            return false;
        }
        const std::vector<uint8_t> raw = bundle_start(state);
        Start start;
        start.delay = config.delay == DELAY_AUTO ? delay_ : auto_delay(setup_rtt_ms_);
        start.unpacked = uint32_t(raw.size());
        start.packed = deflate_bytes(raw, 6);
        // The limit on raw is the one inflate_bytes and unbundle_start apply, so a larger state
        // would only be turned down by the guest.
        if (start.packed.empty() || start.packed.size() > MAX_PACKED_START || raw.size() > MAX_UNPACKED_START) {
            error = "the start state is too large to send";
            send_msg(transport_, Channel::control, Refuse{"the host's start state is too large"});
            transport_.disconnect(500);
            return false;
        }
        send_msg(transport_, Channel::control, start);
        while (!past(deadline) && !cancelled(config)) {
            NetEvent r;
            if (!transport_.poll(r, 20)) continue;
            if (r.kind == NetEvent::disconnected) {
                error = "the guest left during the set-up";
                return false;
            }
            Message reply;
            if (r.kind != NetEvent::received || !decode(r.data, reply)) continue;
            if (std::holds_alternative<Ready>(reply)) return true;
            if (const auto* c = std::get_if<Control>(&reply); c && c->kind == ControlKind::ping)
                send_msg(transport_, Channel::inputs, Control{ControlKind::pong, 0, c->value});
            if (const auto* no = std::get_if<Refuse>(&reply)) {
                error = "the guest could not start: " + no->reason;
                transport_.disconnect(500);
                return false;
            }
        }
        // Reached only when the wait for Ready timed out or was cancelled; the endings below serve
        // both loops.
        break;
    }
    if (cancelled(config)) {
        transport_.disconnect(200);
        error = "cancelled";
        return false;
    }
    error = "no guest joined in time";
    return false;
}

bool Session::open_guest(const SessionConfig& config, const SessionHooks& hooks, std::string& error) {
    if (!transport_.connect(config.address, config.port, error)) return false;
    const uint32_t deadline = clock_ms() + config.connect_timeout_ms;
    bool greeted = false;
    while (!past(deadline) && !cancelled(config)) {
        NetEvent e;
        if (!transport_.poll(e, 20)) continue;
        // The flag keeps the greeting to one per call, and also tells an unreachable host from one
        // that went silent or hung up later.
        if (e.kind == NetEvent::connected && !greeted) {
            Hello hello;
            hello.delay = config.delay;
            hello.files = config.files;
            hello.settings = config.settings;
            send_msg(transport_, Channel::control, hello);
            greeted = true;
            continue;
        }
        if (e.kind == NetEvent::disconnected) {
            error = greeted ? "the host closed the connection" : "cannot reach the host";
            return false;
        }
        Message m;
        if (e.kind != NetEvent::received) continue;
        if (!decode(e.data, m)) {
            // An unreadable control message ends the set-up, because the start state or a refusal
            // may have been in it. On the other channel it is skipped.
            if (e.channel == Channel::control) {
                error = "the host sent a message this program cannot read";
                transport_.disconnect(500);
                return false;
            }
            continue;
        }
        if (const auto* c = std::get_if<Control>(&m)) {
            // The host is timing the link at this point. Without these replies it would use up its
            // whole ping time and then fall back on the transport's estimate.
            if (c->kind == ControlKind::ping) send_msg(transport_, Channel::inputs, Control{ControlKind::pong, 0, c->value});
            continue;
        }
        if (const auto* no = std::get_if<Refuse>(&m)) {
            error = "the host refused: " + no->reason;
            transport_.disconnect(500);
            return false;
        }
        if (const auto* start = std::get_if<Start>(&m)) {
            std::vector<uint8_t> raw;
            StartState state;
            std::string why;
            if (!inflate_bytes(start->packed, start->unpacked, raw) || !unbundle_start(raw, state)) {
                why = "the host's start state is damaged";
            } else if (!hooks.load_start(hooks.ctx, state, why)) {
                // A non-empty reason is what marks failure below, so a hook that returns false
                // without a text needs one here, and one that succeeds must leave it empty.
                if (why.empty()) why = "the host's start state is not valid";
            }
            if (!why.empty()) {
                send_msg(transport_, Channel::control, Refuse{why});
                transport_.disconnect(500);
                error = why;
                return false;
            }
            delay_ = config.delay == DELAY_AUTO ? start->delay : config.delay;
            // Ready goes out only after load_start has succeeded, so when the host's open()
            // returns true the guest already holds the start state.
            send_msg(transport_, Channel::control, Ready{});
            setup_rtt_ms_ = transport_.round_trip_ms();
            return true;
        }
    }
    if (cancelled(config)) {
        transport_.disconnect(200);
        error = "cancelled";
        return false;
    }
    error = greeted ? "the host did not answer in time" : "cannot reach the host";
    return false;
}

// Only the first poll may wait; the later ones use 0 and drain what is already queued. After a
// failure the loop keeps draining, and the connection is closed once at the end.
void Session::pump(Rollback& engine, uint32_t wait_ms) {
    NetEvent e;
    uint32_t wait = wait_ms;
    while (!peer_left_ && transport_.poll(e, wait)) {
        wait = 0;
        if (e.kind == NetEvent::disconnected) {
            peer_left_ = true;
            break;
        }
        if (e.kind != NetEvent::received) continue;
        Message m;
        if (!decode(e.data, m)) {
            fail("the other player sent a message this program cannot read");
            continue;
        }
        if (const auto* in = std::get_if<Input>(&m)) {
            // Must come before receive(), which uses the round trip to estimate the frame the peer
            // has reached by now.
            engine.set_round_trip(round_trip_ms());
            if (!engine.receive(*in)) fail("the other player sent inputs out of range");
        } else if (const auto* d = std::get_if<Digest>(&m)) {
            engine.receive(*d);
        } else if (const auto* c = std::get_if<Control>(&m)) {
            switch (c->kind) {
            case ControlKind::ping: send_msg(transport_, Channel::inputs, Control{ControlKind::pong, 0, c->value}); break;
            case ControlKind::pong: break;
            case ControlKind::pause: peer_paused_ = true; break;
            case ControlKind::resume: peer_paused_ = false; break;
            case ControlKind::quit: peer_left_ = true; break;
            case ControlKind::desync:
                peer_desync_ = true;
                peer_desync_frame_ = c->frame;
                break;
            case ControlKind::done:
                peer_done_ = true;
                peer_done_frame_ = c->frame;
                peer_done_digest_ = c->value;
                {
                    // Its run is complete: it has every input of ours below its end.
                    Input all;
                    // Stands in for a last input message, which may have been lost. An end at
                    // frame 600 acknowledges our words 0 to 599, which settled() needs before it
                    // can be true. Since first equals the confirmed count and there are no pads,
                    // no remote word is added. The engine rejects it if we never had that many
                    // words or the frame is too far ahead.
                    all.ack = c->frame;
                    all.frame = c->frame;
                    all.first = engine.confirmed();
                    if (!engine.receive(all)) fail("the other player ended at a frame out of range");
                }
                break;
            }
        }
        // A greeting or a start state in the middle of play is ignored.
    }
    if (failed() && transport_.connected()) transport_.disconnect(200);
}

void Session::send(Rollback& engine) {
    // Returning before take_digests() leaves the digests queued in the engine instead of losing
    // them.
    if (!transport_.connected()) return;
    const std::vector<uint8_t> bytes = encode(engine.outgoing_input());
    // The result can be ignored: each input message starts at the first word the peer has not
    // acknowledged, so the next tick repeats what was lost. Digests are handed out only once,
    // which is why they take the control channel.
    transport_.send(Channel::inputs, bytes);
    for (const Digest& d : engine.take_digests()) {
        const std::vector<uint8_t> b = encode(d);
        transport_.send(Channel::control, b);
    }
    transport_.flush();
}

// Does nothing when the connection is down, and the caller is not told.
void Session::send_control(ControlKind kind, uint32_t frame, uint64_t value) {
    if (transport_.connected()) send_msg(transport_, Channel::control, Control{kind, frame, value});
}

void Session::close(uint32_t timeout_ms) { transport_.disconnect(timeout_ms); }

}  // namespace net
