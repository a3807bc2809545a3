// The rewind ring: stepping back gives every earlier state byte for byte,
// also when states change size; the bounds on states and bytes hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "replay/rewind_ring.h"

namespace {

// A state like the machine's: mostly unchanged from one frame to the next,
// a few bytes moving, sometimes a different size.
std::vector<uint8_t> state_at(int frame, size_t size = 40000) {
    std::vector<uint8_t> s(size + size_t(frame % 3) * 5, 0);
    for (size_t i = 0; i < s.size(); i += 251) s[i] = uint8_t(i >> 3);
    for (int k = 0; k < 20; ++k) s[size_t(frame * 131 + k * 977) % s.size()] = uint8_t(frame + k);
    return s;
}

TEST(RewindRing, StepsBackThroughEveryStateInOrder) {
    RewindRing ring;
    ring.configure(100, 1 << 20);
    for (int f = 0; f < 60; ++f) ASSERT_TRUE(ring.push(state_at(f), uint64_t(f) << 40 | 7));
    EXPECT_EQ(ring.states(), 60u);
    std::vector<uint8_t> s;
    for (int f = 58; f >= 0; --f) {
        uint64_t tag = 0;
        ASSERT_TRUE(ring.step_back(s, &tag)) << f;
        ASSERT_EQ(s, state_at(f)) << "frame " << f;
        ASSERT_EQ(tag, uint64_t(f) << 40 | 7) << "frame " << f;
    }
    EXPECT_FALSE(ring.step_back(s)) << "the oldest state has nothing before it";
    EXPECT_EQ(s, state_at(0));
    EXPECT_EQ(ring.stored_bytes(), 0u);
    // Play on from there: new states join after the one stepped back to.
    ASSERT_TRUE(ring.push(state_at(7)));
    ASSERT_TRUE(ring.step_back(s));
    EXPECT_EQ(s, state_at(0));
}

TEST(RewindRing, BoundsOnStatesAndBytesHold) {
    struct Case {
        size_t frames, bytes;
    };
    for (const Case c : {Case{10, 1 << 20}, Case{1000, 6000}, Case{1000, 1500}}) {
        RewindRing ring;
        ring.configure(c.frames, c.bytes);
        for (int f = 0; f < 300; ++f) {
            ASSERT_TRUE(ring.push(state_at(f)));
            ASSERT_LE(ring.states(), c.frames);
            ASSERT_LE(ring.stored_bytes(), c.bytes);
        }
        // Whatever is kept is the newest stretch, intact.
        std::vector<uint8_t> s;
        int f = 299;
        while (ring.step_back(s)) ASSERT_EQ(s, state_at(--f)) << c.frames << "/" << c.bytes;
        EXPECT_LT(f, 299) << "something was kept";
        if (c.frames == 10) {
            EXPECT_EQ(f, 290);
        }
    }
}

TEST(RewindRing, OffKeepsNothingAndADifferenceLargerThanTheRingStartsAfresh) {
    RewindRing off;
    off.configure(0, 1 << 20);
    ASSERT_TRUE(off.push(state_at(1)));
    EXPECT_EQ(off.states(), 0u);

    RewindRing tiny;
    tiny.configure(50, 64);
    std::vector<uint8_t> noise(20000);
    uint32_t x = 2463534242u;
    for (uint8_t& b : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = uint8_t(x);
    }
    ASSERT_TRUE(tiny.push(state_at(1)));
    ASSERT_TRUE(tiny.push(noise));
    EXPECT_EQ(tiny.states(), 1u);
    std::vector<uint8_t> s;
    EXPECT_FALSE(tiny.step_back(s));
}

}  // namespace
