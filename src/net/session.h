#pragma once
// A session between two players: the set-up (who we are, what we have
// installed, the start state) and then, tick by tick, the traffic of the
// rollback engine.  The host is player 1 (game port 1) and listens; the
// guest is player 2 (game port 0) and connects.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "net/pack.h"
#include "net/rollback.h"
#include "net/transport.h"

namespace net {

struct SessionConfig {
    bool host = true;
    std::string address;  // the guest's: where the host is
    uint16_t port = DEFAULT_PORT;
    uint8_t delay = DELAY_AUTO;  // 0-4 or DELAY_AUTO
    std::vector<GameFile> files;
    SessionSettings settings;
    uint32_t connect_timeout_ms = 60000;
    // Set from another thread to give up the set-up (the player cancelled);
    // open() then returns false with "cancelled".
    const std::atomic<bool>* cancel = nullptr;
};

// What the set-up needs from the machine.
struct SessionHooks {
    void* ctx = nullptr;
    // The host's current state, to start both sides from.
    bool (*make_start)(void* ctx, StartState& out, std::string& error) = nullptr;
    // The guest takes the host's state; on false nothing of its machine changed.
    bool (*load_start)(void* ctx, const StartState& in, std::string& error) = nullptr;
};

// The input delay for a round trip: the frames the inputs need to reach the
// peer, less the one or two a rollback hides cheaply.
uint8_t auto_delay(uint32_t rtt_ms);

class Session {
public:
    // Connects or waits for the guest, then exchanges the set-up; blocks.
    // False with a message for the player when the session cannot start
    // (the guest's game differs, the host refused, a bad start state, no
    // peer in time).
    bool open(const SessionConfig& config, const SessionHooks& hooks, std::string& error);

    int local_port() const { return host_ ? 1 : 0; }
    uint8_t delay() const { return delay_; }
    uint32_t round_trip_ms() const;
    Transport& transport() { return transport_; }

    // Takes every message waiting, at most wait_ms for the first, and feeds
    // the engine.  After it, check peer_left() and failed().
    void pump(Rollback& engine, uint32_t wait_ms);
    // Sends this tick's input message and any new digests.
    void send(Rollback& engine);
    // Tells the peer about a detected desync / the end of our run.
    void send_control(ControlKind kind, uint32_t frame, uint64_t value);
    // Ends the connection politely.
    void close(uint32_t timeout_ms);

    bool peer_left() const { return peer_left_; }
    bool peer_done() const { return peer_done_; }
    uint32_t peer_done_frame() const { return peer_done_frame_; }
    uint64_t peer_done_digest() const { return peer_done_digest_; }
    bool peer_desync() const { return peer_desync_; }
    uint32_t peer_desync_frame() const { return peer_desync_frame_; }
    bool peer_paused() const { return peer_paused_; }
    // The peer broke the protocol (a message that does not decode, inputs
    // far out of range): the session is closed, `failure` says why.
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }

private:
    bool open_host(const SessionConfig& config, const SessionHooks& hooks, std::string& error);
    bool open_guest(const SessionConfig& config, const SessionHooks& hooks, std::string& error);
    bool measure_round_trip(uint32_t deadline_ms);
    void fail(const std::string& why);

    Transport transport_;
    bool host_ = true;
    uint8_t delay_ = 0;
    uint32_t setup_rtt_ms_ = 0;
    bool peer_left_ = false;
    bool peer_done_ = false;
    uint32_t peer_done_frame_ = 0;
    uint64_t peer_done_digest_ = 0;
    bool peer_desync_ = false;
    uint32_t peer_desync_frame_ = 0;
    bool peer_paused_ = false;
    std::string failure_;
};

// Milliseconds of a steady clock (for pacing and time-outs).
uint32_t clock_ms();

}  // namespace net
