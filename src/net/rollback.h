#pragma once
// Rollback play between two peers.  Each side runs its frames at once with
// its own pad and a prediction of the other's (the last pad word it has
// confirmed); when the real word of a frame arrives and differs from the one
// used, the machine goes back to the snapshot taken before that frame and
// runs forward again, without picture or sound, to the present.
//
// The engine knows nothing of the network: the session feeds it the peer's
// messages and sends what it gives back.  Frame numbers count from the
// session's start state; frame f is run with both pads' words for f.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/messages.h"

namespace net {

inline constexpr uint32_t MAX_PREDICTION = 8;   // frames beyond the confirmed ones
inline constexpr uint32_t SNAPSHOT_SLOTS = 16;  // more than MAX_PREDICTION + 1
inline constexpr uint32_t DIGEST_INTERVAL = 60;
// Inputs for frames further than this beyond ours cannot come from a peer
// that keeps the rules (it waits after MAX_PREDICTION and a delay of at most
// MAX_DELAY): such a peer is dropped.
inline constexpr uint32_t MAX_REMOTE_AHEAD = 64;
// Directions and the seven pad buttons; nothing else of a pad word travels.
inline constexpr uint32_t PAD_WORD_MASK = 0x00FE000F;

// The machine the engine drives.  `advance` runs one frame with the words of
// game port 0 and 1; `present` is false while re-simulating.
struct RollbackGame {
    void* ctx = nullptr;
    void (*save)(void* ctx, uint32_t slot) = nullptr;
    void (*load)(void* ctx, uint32_t slot) = nullptr;
    void (*advance)(void* ctx, uint32_t port0, uint32_t port1, bool present) = nullptr;
    uint64_t (*digest)(void* ctx) = nullptr;                   // the current state
    uint64_t (*slot_digest)(void* ctx, uint32_t slot) = nullptr;  // a saved one
};

struct RollbackStats {
    uint64_t rollbacks = 0;
    uint32_t deepest = 0;
    uint64_t resimulated = 0;  // frames run again
    uint64_t waits = 0;        // ticks spent waiting for the peer
    uint64_t stalls = 0;       // ticks given up to let the peer catch up
};

struct Desync {
    uint32_t frame = 0;
    uint64_t mine = 0;
    uint64_t theirs = 0;
};

class Rollback {
public:
    // local_port: the game port of this side's player (the host's is 1).
    Rollback(const RollbackGame& game, int local_port, uint32_t delay);

    // One tick of the session's clock: repairs mispredicted frames, then runs
    // the next frame with local_pad unless the peer is too far behind, the
    // end frame is reached, or the clocks need to come closer.  True when a
    // frame ran.
    bool tick(uint32_t local_pad);

    // The peer's inputs; false when the message breaks the rules (inputs far
    // beyond our frame, an acknowledgement of inputs we never sent).
    bool receive(const Input& in);
    void receive(const Digest& d);
    // The message to send this tick.
    Input outgoing_input() const;
    // Digests computed since the last call, to send on the reliable channel.
    std::vector<Digest> take_digests();

    // The peer has gone: from the next frame on its pad is neutral and the
    // engine neither waits nor rolls back.  Mispredicted frames are kept as
    // they were shown.
    void go_local();
    bool local_only() const { return local_only_; }

    void set_end(uint32_t frame) { end_ = frame; }
    void set_round_trip(uint32_t ms) { rtt_ms_ = ms; }
    // The run reached its end frame and every input below it is known to
    // both sides.
    bool settled() const;
    // Forces the repair of mispredicted frames now (before a final digest).
    void repair() { fix_mispredictions(); }

    uint32_t frame() const { return frame_; }
    uint32_t confirmed() const { return remote_count_; }
    uint32_t peer_ack() const { return peer_ack_; }
    uint32_t delay() const { return delay_; }
    int local_port() const { return local_port_; }
    int32_t frames_ahead() const { return advantage_; }
    const RollbackStats& stats() const { return stats_; }
    const Desync* desync() const { return desync_.frame ? &desync_ : nullptr; }
    // Both pads' confirmed words of frame f (f below frame() and confirmed()).
    void pads_of(uint32_t f, uint32_t& port0, uint32_t& port1) const;
    // Checkpoint digests kept for the log: frame, ours, the peer's (0 unknown).
    struct Checkpoint {
        uint32_t frame = 0;
        uint64_t mine = 0;
        uint64_t theirs = 0;
        bool have_mine = false, have_theirs = false;
    };
    const std::array<Checkpoint, 8>& checkpoints() const { return checks_; }

private:
    void fix_mispredictions();
    void run_frame(uint32_t f, bool present);
    uint32_t remote_for(uint32_t f) const;
    void save_slot(uint32_t f);
    void checkpoint(uint32_t f, uint64_t digest);
    Checkpoint& check_for(uint32_t f);
    void compare(Checkpoint& c);
    bool should_stall();

    RollbackGame game_;
    int local_port_;
    uint32_t delay_;
    uint32_t frame_ = 0;
    uint32_t end_ = 0xFFFFFFFFu;
    std::vector<uint32_t> local_;        // our words, frame by frame
    std::vector<uint32_t> remote_;       // the peer's confirmed words
    std::vector<uint32_t> used_remote_;  // the word each run frame was given
    uint32_t remote_count_ = 0;
    uint32_t peer_ack_ = 0;
    uint32_t first_wrong_ = 0xFFFFFFFFu;
    uint32_t next_check_ = DIGEST_INTERVAL;  // the next checkpoint not yet digested
    bool local_only_ = false;
    uint32_t local_only_from_ = 0;

    // Clock agreement.
    uint32_t rtt_ms_ = 0;
    uint32_t peer_frame_ = 0;
    int32_t peer_advantage_ = 0;
    int32_t advantage_ = 0;
    int32_t balance_sum_ = 0;
    uint32_t balance_samples_ = 0;
    uint32_t last_stall_ = 0;

    std::array<Checkpoint, 8> checks_{};
    std::vector<Digest> out_digests_;
    Desync desync_;
    RollbackStats stats_;
};

}  // namespace net
