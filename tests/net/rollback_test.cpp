// The rollback engine between two peers over a simulated link (delay in
// ticks, loss, duplication, reordering), driving a small deterministic game
// whose state depends on every pad word of every frame.
#include <gtest/gtest.h>

#include <array>
#include <deque>

#include "net/rollback.h"

namespace net {
namespace {

// Runs two rollback engines against each other, each driving its own toy game, and checks that
// both end on the state the confirmed inputs give when played straight through. The game is a
// running hash over the pads and the frame number, so a wrong word shows in the end state. In each
// tick of play, due messages are received first, then both sides advance, then both send; the link
// draws from a fixed seed, so a run repeats exactly. Later tests call an engine directly to check
// refusals, waiting and playing on alone.
struct ToyGame {
    struct State {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        uint32_t frame = 0;
    } now;
    std::array<State, SNAPSHOT_SLOTS> slots{};
    uint64_t presented = 0, resimulated = 0;

    static uint64_t mix(uint64_t h, uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return h * 0xBF58476D1CE4E5B9ull;
    }
    void step(uint32_t p0, uint32_t p1) {
        // The calls are nested, so order counts: the same two words on swapped ports lead to
        // another hash. The frame number goes in before it is raised.
        now.h = mix(mix(mix(now.h, p0), uint64_t(p1) << 1), now.frame);
        ++now.frame;
    }
    RollbackGame game() {
        RollbackGame g;
        // The callbacks capture nothing and reach the game through ctx, so the ToyGame must stay
        // where it is while an engine uses it.
        g.ctx = this;
        g.save = [](void* c, uint32_t s) { static_cast<ToyGame*>(c)->slots[s] = static_cast<ToyGame*>(c)->now; };
        g.load = [](void* c, uint32_t s) { static_cast<ToyGame*>(c)->now = static_cast<ToyGame*>(c)->slots[s]; };
        g.advance = [](void* c, uint32_t p0, uint32_t p1, bool present) {
            auto* t = static_cast<ToyGame*>(c);
            t->step(p0, p1);
            ++(present ? t->presented : t->resimulated);
        };
        g.digest = [](void* c) { return static_cast<ToyGame*>(c)->now.h; };
        g.slot_digest = [](void* c, uint32_t s) { return static_cast<ToyGame*>(c)->slots[s].h; };
        return g;
    }
};

// A scripted pad: holds a word for a stretch of frames, different per seed.
uint32_t scripted_pad(uint32_t seed, uint32_t tick) {
    constexpr std::array<uint32_t, 6> words = {0, 0x1, 0x2, 0x400000, 0x800008, 0x20000};
    // A word is held for 7 + seed % 5 ticks, 8 for seed 1 and 9 for seed 2. For seed 1 at ticks 0
    // to 7, x is 40503, then 40499 after the shift, and 40499 % 6 = 5 picks 0x20000.
    uint32_t x = (tick / (7 + seed % 5)) * 2654435761u + seed * 40503u;
    x ^= x >> 13;
    return words[x % words.size()];
}

struct Link {
    uint32_t delay = 0, jitter = 0;
    uint32_t loss_percent = 0, dup_percent = 0;
    uint64_t rng = 1;
    struct InFlight {
        uint64_t due;
        Input in;
    };
    std::deque<InFlight> q;

    uint32_t next() {
        rng = rng * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(rng >> 33);
    }
    void send(uint64_t now, const Input& in) {
        if (next() % 100 < loss_percent) return;
        const int copies = next() % 100 < dup_percent ? 2 : 1;
        for (int c = 0; c < copies; ++c) {
            // Each copy draws its own jitter, so messages can overtake one another. With delay 2
            // and jitter 4, a message sent at tick 10 is due between 12 and 16.
            const uint64_t due = now + delay + (jitter ? next() % (jitter + 1) : 0);
            q.push_back({due, in});
        }
    }
    // Unreliable and sequenced, as the input channel: a packet older than one
    // already delivered is dropped.
    template <class F>
    void deliver(uint64_t now, F&& to) {
        // Due messages are handed over in the order they were sent. Nothing is filtered by age
        // here: the callbacks in play do that.
        for (auto it = q.begin(); it != q.end();) {
            if (it->due <= now) {
                to(it->in);
                it = q.erase(it);
            } else {
                ++it;
            }
        }
    }
};

struct Outcome {
    uint64_t host_digest, guest_digest, replay_digest;
    RollbackStats host, guest;
    bool desync_host, desync_guest;
};

Outcome play(uint32_t frames, uint32_t delay_ticks, uint32_t jitter, uint32_t loss, uint32_t dup, uint32_t input_delay) {
    ToyGame hg, gg;
    Rollback host(hg.game(), 1, input_delay), guest(gg.game(), 0, input_delay);
    host.set_end(frames);
    guest.set_end(frames);
    Link to_guest{delay_ticks, jitter, loss, dup, 7, {}}, to_host{delay_ticks, jitter, loss, dup, 11, {}};
    uint32_t newest_to_guest = 0, newest_to_host = 0;
    for (uint64_t t = 0; t < uint64_t(frames) * 4 + 2000; ++t) {
        to_guest.deliver(t, [&](const Input& in) {
            // Drops what is older than the newest message seen but lets an equal frame through.
            // After frame 20 the mark is 21: a message of frame 19 is dropped, another of frame 20
            // is taken.
            if (in.frame + 1 >= newest_to_guest) {
                newest_to_guest = in.frame + 1;
                ASSERT_TRUE(guest.receive(in));
            }
        });
        to_host.deliver(t, [&](const Input& in) {
            if (in.frame + 1 >= newest_to_host) {
                newest_to_host = in.frame + 1;
                ASSERT_TRUE(host.receive(in));
            }
        });
        for (const Digest& d : host.take_digests()) guest.receive(d);  // the reliable channel, at once
        for (const Digest& d : guest.take_digests()) host.receive(d);
        host.tick(scripted_pad(1, uint32_t(t)));
        guest.tick(scripted_pad(2, uint32_t(t)));
        // Sent on every tick, also when a side waited. The link never resends, so lost inputs can
        // only arrive with a later message.
        to_guest.send(t, host.outgoing_input());
        to_host.send(t, guest.outgoing_input());
        if (host.settled() && guest.settled()) break;
    }
    EXPECT_TRUE(host.settled());
    EXPECT_TRUE(guest.settled());
    // A misprediction is put right at the next tick, and no tick follows the loop, so repair()
    // comes before the states are read.
    host.repair();
    guest.repair();
    // The confirmed inputs, played straight through.
    ToyGame replay;
    for (uint32_t f = 0; f < frames; ++f) {
        uint32_t a0, a1, b0, b1;
        host.pads_of(f, a0, a1);
        guest.pads_of(f, b0, b1);
        EXPECT_EQ(a0, b0) << "frame " << f;
        EXPECT_EQ(a1, b1) << "frame " << f;
        replay.step(a0, a1);
    }
    EXPECT_EQ(hg.now.frame, frames);
    return {hg.now.h, gg.now.h, replay.now.h, host.stats(), guest.stats(), host.desync() != nullptr,
            guest.desync() != nullptr};
}

TEST(Rollback, BothSidesEndOnTheStateOfTheConfirmedInputs) {
    struct Case {
        const char* what;
        uint32_t delay, jitter, loss, dup, input_delay;
    };
    const Case cases[] = {
        {"no delay", 0, 0, 0, 0, 0},
        {"one-way 3 ticks, jitter, loss", 3, 1, 5, 0, 0},
        {"one-way 4 ticks, input delay 2", 4, 1, 5, 0, 2},
        {"one-way 8 ticks: the limit of prediction", 8, 0, 0, 0, 0},
        {"duplicated and reordered", 2, 4, 5, 20, 1},
        {"heavy loss", 2, 0, 40, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = play(900, c.delay, c.jitter, c.loss, c.dup, c.input_delay);
        EXPECT_EQ(o.host_digest, o.guest_digest);
        EXPECT_EQ(o.host_digest, o.replay_digest);
        EXPECT_FALSE(o.desync_host);
        EXPECT_FALSE(o.desync_guest);
        EXPECT_LE(o.host.deepest, MAX_PREDICTION);
        EXPECT_LE(o.guest.deepest, MAX_PREDICTION);
        // Rollbacks are demanded only where the link is slower than the input delay can cover. Of
        // these cases only the first, 0 against 0, is left out.
        if (c.delay > c.input_delay) {
            EXPECT_GT(o.host.rollbacks + o.guest.rollbacks, 0u);
        }
    }
}

TEST(Rollback, MoreDelayMeansMoreRollbacksAndInputDelayHidesThem) {
    const Outcome near = play(900, 1, 0, 0, 0, 0);
    const Outcome far = play(900, 5, 0, 0, 0, 0);
    const Outcome hidden = play(900, 5, 0, 0, 0, 4);
    EXPECT_GT(far.host.resimulated, near.host.resimulated);
    EXPECT_LT(hidden.host.resimulated, far.host.resimulated);
}

TEST(Rollback, AlteredStateIsFoundAtTheNextCheckpointOnBothSides) {
    ToyGame hg, gg;
    Rollback host(hg.game(), 1, 1), guest(gg.game(), 0, 1);
    for (uint32_t t = 0; t < 400 && !(host.desync() && guest.desync()); ++t) {
        // Done between ticks, straight on the live state. Loading a slot saved earlier would undo
        // it, but with an input delay of 1 and an exchange after each tick no frame has to be
        // predicted.
        if (t == 130) gg.now.h ^= 1;  // the guest's machine altered on purpose
        host.tick(scripted_pad(1, t));
        guest.tick(scripted_pad(2, t));
        ASSERT_TRUE(host.receive(guest.outgoing_input()));
        ASSERT_TRUE(guest.receive(host.outgoing_input()));
        for (const Digest& d : host.take_digests()) guest.receive(d);
        for (const Digest& d : guest.take_digests()) host.receive(d);
    }
    ASSERT_NE(host.desync(), nullptr);
    ASSERT_NE(guest.desync(), nullptr);
    EXPECT_EQ(host.desync()->frame, 180u);
    EXPECT_EQ(guest.desync()->frame, 180u);
    EXPECT_EQ(host.desync()->mine, guest.desync()->theirs);
}

TEST(Rollback, HostileInputsAreRefusedAndOldOnesIgnored) {
    ToyGame g;
    Rollback r(g.game(), 1, 0);
    for (uint32_t t = 0; t < 5; ++t) r.tick(0);
    Input far;
    far.first = 0;
    far.pads.assign(MAX_INPUTS_PER_MESSAGE, 1);
    far.first = r.frame() + MAX_REMOTE_AHEAD;
    EXPECT_FALSE(r.receive(far)) << "inputs far beyond our frame";
    Input ack;
    ack.ack = 1000;
    EXPECT_FALSE(r.receive(ack)) << "an acknowledgement of inputs never sent";
    Input clock;
    clock.frame = 0x80000000u;
    EXPECT_FALSE(r.receive(clock)) << "a frame far beyond ours";
    Input gap;
    gap.first = 3;  // nothing received yet: frames 0-2 missing
    gap.pads = {1, 1};
    EXPECT_TRUE(r.receive(gap));
    EXPECT_EQ(r.confirmed(), 0u);
    Input ok;
    ok.pads = {1, 1, 1};
    EXPECT_TRUE(r.receive(ok));
    EXPECT_EQ(r.confirmed(), 3u);
    EXPECT_TRUE(r.receive(ok)) << "a duplicate changes nothing";
    EXPECT_EQ(r.confirmed(), 3u);
    // Mispredicted frames 0-2 are run again at the next tick.
    r.tick(0);
    EXPECT_EQ(r.stats().rollbacks, 1u);
    // Frame 0 was the first wrong one and the game stood at frame 5, so five frames ran again: 3
    // and 4 too, as they build on the changed state.
    EXPECT_EQ(r.stats().deepest, 5u);
}

TEST(Rollback, TheSideAheadWaitsAfterEightFrames) {
    ToyGame g;
    Rollback r(g.game(), 0, 0);
    int ran = 0;
    for (int t = 0; t < 20; ++t) ran += r.tick(0) ? 1 : 0;
    // No input arrives from the other side, so 8 frames run on prediction and the other 12 ticks
    // are counted as waits.
    EXPECT_EQ(ran, int(MAX_PREDICTION));
    EXPECT_EQ(r.stats().waits, 20u - MAX_PREDICTION);
}

TEST(Rollback, GoneLocalItPlaysOnAlone) {
    ToyGame g;
    Rollback r(g.game(), 0, 0);
    r.set_end(100);
    for (int t = 0; t < 3; ++t) r.tick(0);
    r.go_local();
    // After 3 frames, 97 of these ticks reach the end at 100 and the rest change nothing. Without
    // go_local() the game would stop after 8 frames.
    for (int t = 0; t < 200; ++t) r.tick(1);
    EXPECT_EQ(r.frame(), 100u);
    EXPECT_TRUE(r.settled());
}

}  // namespace
}  // namespace net
