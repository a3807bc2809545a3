// The runner's pieces without a window: pacing and controller repeat on a
// fake clock, special-move sequences, the keyboard layout, screenshot names
// and files, the data folder rule, and whole loop passes with the machine
// stubbed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "chipset/pad.h"
#include "data/kv_moves.h"
#include "files.h"
#include "frontend/fe_internal.h"
#include "frontend/sound_edges.h"
#include "hle/hle.h"
#include "machine/scheduler.h"
#include "menu/menu.h"
#include "settings/settings.h"

using kv_test::TempDir;

namespace {

// ---- A clock the test drives ---------------------------------------------
constexpr uint64_t FREQ = 1000000;  // one tick per microsecond
// The fake time in microseconds. It moves only when the counter is read, by one tick, or when the
// code under test sleeps, so the results do not depend on the speed of the host.
uint64_t fake_now;
std::vector<uint32_t> fake_sleeps;
uint32_t fake_ms;
// The read returns the old value and then adds one, so a loop that watches the clock for a
// deadline does come to an end without a sleep.
uint64_t fake_counter() { return fake_now++; }  // time moves a little with every look
uint64_t fake_frequency() { return FREQ; }
// A sleep takes exactly the time asked for. The lengths are kept so that a test can check both
// whether pace() slept and for how long.
void fake_sleep(uint32_t us) {
    fake_sleeps.push_back(us);
    fake_now += us;
}
uint32_t fake_ticks() { return fake_ms; }

// Puts the fake functions behind fe_clock for one test and hands the clock back to SDL afterwards.
// The clock is global, so without the TearDown later tests would run on fake time.
struct FakeClock : ::testing::Test {
    void SetUp() override {
        fe_clock = FeClock{fake_counter, fake_frequency, fake_sleep, fake_ticks};
        fake_now = 1000000;
        fake_sleeps.clear();
    }
    void TearDown() override { fe_clock_use_sdl(); }
};

// One frame at 50 Hz: 1000000 / 50 = 20000 ticks, which is 20 ms.
constexpr uint64_t PERIOD = FREQ / 50;

// ---- Pacing ---------------------------------------------------------------
struct PaceCase {
    // One call of pace(). The times are offsets from the previous deadline, so the rows stay
    // readable whatever absolute time the loop picks.
    const char* what;
    int64_t now_after_prev;  // microseconds from the previous deadline to now
    int audio, menu;
    uint32_t queued;
    int fast;
    int64_t expect;          // new deadline relative to prev; INT64_MIN: "now"
    bool sleeps;
};

TEST_F(FakeClock, PacingFollowsTheQueueAndTheDeadline) {
    // Stands for "the new deadline is the current time". No real offset comes near INT64_MIN, so
    // it cannot be mistaken for one.
    constexpr int64_t NOW = INT64_MIN;
    // Rows come in pairs around a limit where there is one: 7055 bytes queued return at once and
    // 7056, which is 40 ms at 1764 bytes per 10 ms, wait. Lateness counts from the new deadline,
    // not the previous one, hence the PERIOD added to the 150, 200 and 250 ms.
    const PaceCase cases[] = {
        {"sound running low: no wait", 5000, 1, 0, 7055, 0, NOW, false},
        {"enough sound queued: wait for the deadline", 5000, 1, 0, 7056, 0, int64_t(PERIOD), true},
        {"no audio device: the 20 ms clock", 5000, 0, 0, 0, 0, int64_t(PERIOD), true},
        {"menu open: the clock even with little sound", 5000, 1, 1, 0, 0, int64_t(PERIOD), true},
        {"KV_FAST: never waits", 5000, 0, 0, 0, 1, NOW, false},
        {"late by 150 ms: catch up", int64_t(PERIOD) + 150000, 0, 0, 0, 0, int64_t(PERIOD), false},
        {"late by exactly 200 ms: still catch up", int64_t(PERIOD) + 200000, 0, 0, 0, 0, int64_t(PERIOD), false},
        {"a stall past 200 ms: the schedule restarts", int64_t(PERIOD) + 250000, 0, 0, 0, 0, NOW, false},
        // 1764 bytes are 10 ms of sound.
        {"device 10 ms behind: 10 ms more", 5000, 1, 0, AUDIO_HIGH + 1764, 0, int64_t(PERIOD) + 10000, true},
        {"device far behind: one more period at most", 5000, 1, 0, AUDIO_HIGH + 50 * 1764, 0, 2 * int64_t(PERIOD), true},
        {"the pass took what the device needed: from now", 2 * int64_t(PERIOD) + 1000, 1, 0, AUDIO_HIGH + 1764, 0, NOW, false},
        {"at the ceiling the frame's sound is dropped: the clock", 5000, 1, 0, AUDIO_CEILING, 0, int64_t(PERIOD), true},
        {"menu open: no wait for the device", 5000, 1, 1, AUDIO_HIGH + 1764, 0, int64_t(PERIOD), true},
    };
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t prev = 5000000;
        fake_now = prev + uint64_t(c.now_after_prev);
        fake_sleeps.clear();
        const uint64_t before = fake_now;
        const uint64_t got = pace(prev, c.audio, c.menu, c.queued, c.fast);
        // Each look at the clock adds a tick, so "now" may be up to two ticks after the value
        // noted before the call.
        if (c.expect == NOW) {
            EXPECT_GE(got, before);
            EXPECT_LE(got, before + 2);
        } else {
            EXPECT_EQ(got, prev + uint64_t(c.expect));
        }
        EXPECT_EQ(!fake_sleeps.empty(), c.sleeps);
        // The counter moves on after each read, so a wait that saw the deadline itself leaves
        // fake_now at least one past it. Being equal to the deadline therefore already means
        // pace() returned too soon.
        if (c.expect != NOW && fake_now <= prev + uint64_t(c.expect)) ADD_FAILURE() << "returned before the deadline";
    }
}

// The watching of the clock at the end of a pass costs a core's time, so
// the sleep ends only just before the deadline.
TEST_F(FakeClock, SleepsUntilJustBeforeTheDeadline) {
    // The deadline is prev + 20000 and the first look at the clock gives prev + 5000, so 15000 us
    // remain. The one sleep must be that less WAKE_EARLY_US, and the rest is spent watching the
    // clock.
    const uint64_t prev = 5000000;
    fake_now = prev + 5000;  // 15 ms to go
    pace(prev, 0, 0, 0, 0);
    ASSERT_EQ(fake_sleeps.size(), 1u);
    EXPECT_EQ(fake_sleeps[0], 15000u - WAKE_EARLY_US);
    // Exactly WAKE_EARLY_US is left, the limit case: the sleep would have length zero, so none may
    // be made at all.
    fake_now = prev + PERIOD - WAKE_EARLY_US;  // too close to sleep: watch only
    fake_sleeps.clear();
    pace(prev, 0, 0, 0, 0);
    EXPECT_TRUE(fake_sleeps.empty());
}

// Passes of 2 ms of work; one pass takes `stall` instead. Returns the passes
// that ran within the 200 ms after the stall ended.
int passes_after_stall(uint64_t stall) {
    // Ten ordinary passes first bring the deadline into step with the clock, so the stall is
    // measured from a steady 20 ms rhythm.
    uint64_t deadline = fake_now;
    for (int i = 0; i < 10; ++i) {
        fake_now += 2000;
        deadline = pace(deadline, 0, 0, 0, 0);
    }
    fake_now += stall;
    deadline = pace(deadline, 0, 0, 0, 0);
    // The end is taken after the pass that noticed the stall, so that pass is not counted. On
    // schedule 200 ms hold ten passes; more than that means lost time is being made up.
    const uint64_t end = fake_now + 200000;
    int n = 0;
    while (fake_now < end) {
        fake_now += 2000;
        deadline = pace(deadline, 0, 0, 0, 0);
        ++n;
    }
    return n;
}

TEST_F(FakeClock, NoCatchUpBurstAfterALongStall) {
    // The schedule restarts, so ten passes fit. The tenth ends within a few ticks of the limit,
    // which may let one more in, hence 11.
    EXPECT_LE(passes_after_stall(250000), 11);  // the 50 Hz pace at once
    // The second run starts from the same time as the first. After 150 ms the old schedule is
    // kept: the passes take only their 2 ms of work until they have caught up, and about 17 fit
    // into the 200 ms.
    fake_now = 1000000;
    EXPECT_GE(passes_after_stall(150000), 15);  // a short stall is made up
}

// ---- Controller menu navigation --------------------------------------------
std::vector<int> sent;
// The scancode that makes record() act as if the menu had closed. The value -1 matches no key, so
// the menu stays open.
int menu_closes_on = -1;
int nav_still_open_flag = 1;
// Takes the place of the menu's key handler: it notes the scancode and can close the pretend menu
// in the middle of a step, which nav_step() then sees through nav_open().
int record(int sc) {
    sent.push_back(sc);
    if (sc == menu_closes_on) nav_still_open_flag = 0;
    return 1;
}
int nav_open() { return nav_still_open_flag; }

// ---- Sound edges -----------------------------------------------------------
// A ramp whose value tells where in the stream a sample came from.
std::vector<int16_t> ramp(int frames, int from) {
    std::vector<int16_t> v;
    for (int i = 0; i < frames; ++i) v.insert(v.end(), {int16_t(from + i), int16_t(-(from + i))});
    return v;
}

// stop() has to work out from the recorded history and the queue length where the device is, and
// fade from that frame on.
TEST(SoundEdges, AStopFadesOutWhatTheDeviceWouldHavePlayedNext) {
    struct Case {
        const char* what;
        int recorded;     // frames of 882 recorded, the values 1000 + their place
        uint64_t queued;  // frames handed over but not yet taken
        int faded;        // frames of the fade-out
        int first;        // the stream frame it starts from
    };
    constexpr int FADE = SoundEdges::FADE_FRAMES;
    // AUDIO_CEILING is in bytes, and a stereo frame of 16-bit samples takes four of them.
    constexpr int FULL = int(AUDIO_CEILING / 4);  // the most the loop lets wait
    // With three times 882 frames recorded and 700 still queued, the device has reached frame 2646
    // - 700 = 1946, whose value is 1000 + 1946 = 2946. With 40 queued, the fade has 40 real frames
    // and then repeats the last one, 3645.
    const Case cases[] = {
        {"most of a frame still queued", 3, 700, FADE, 3 * 882 - 700},
        {"less queued than a fade: what there is, then the last held", 3, 40, FADE, 3 * 882 - 40},
        {"nothing queued: the last frame held", 3, 0, FADE, 3 * 882},
        {"more queued than was ever recorded", 3, 3 * 882 + 1, 0, 0},
        {"nothing ever played", 0, 0, 0, 0},
        {"the queue at its ceiling, after a long run", 200, FULL, FADE, 200 * 882 - FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto edges = std::make_unique<SoundEdges>();
        for (int f = 0; f < c.recorded; ++f) edges->record(ramp(882, 1000 + f * 882).data(), 882);
        int16_t tail[SoundEdges::FADE_FRAMES * 2];
        const int n = edges->stop(c.queued, tail);
        ASSERT_EQ(n, c.faded);
        // This holds even when there was nothing to fade: the stop counts in either case.
        EXPECT_TRUE(edges->stopped());
        // The gain goes from n/(n+1) down to 1/(n+1), so the first faded sample is already a
        // little quieter and the last one is not yet silent. The order, multiply first and then
        // divide, matters for the rounding.
        for (int i = 0; i < n; ++i) {
            // The sample the device would have played, the last one past the end.
            const int own = int16_t(1000 + std::min(c.first + i, c.recorded * 882 - 1));
            EXPECT_EQ(tail[i * 2], int16_t(own * (n - i) / (n + 1))) << i;
            EXPECT_EQ(tail[i * 2 + 1], int16_t(-own * (n - i) / (n + 1))) << i;
        }
        // A second stop while stopped has nothing more to fade.
        EXPECT_EQ(edges->stop(0, tail), 0);
    }
}

// Follows one stop and restart: fade_in() returns 0 while sound is running, a full fade after a
// stop, and 0 again once the faded start has been recorded.
TEST(SoundEdges, OnlyTheFirstSoundAfterAStopFadesIn) {
    auto edges = std::make_unique<SoundEdges>();
    const auto frame = ramp(882, 2000);
    int16_t head[SoundEdges::FADE_FRAMES * 2];
    EXPECT_EQ(edges->fade_in(frame.data(), 882, head), 0) << "no stop yet: the sound plays as it is";
    edges->record(frame.data(), 882);
    int16_t tail[SoundEdges::FADE_FRAMES * 2];
    edges->stop(300, tail);
    const int n = edges->fade_in(frame.data(), 882, head);
    ASSERT_EQ(n, SoundEdges::FADE_FRAMES);
    // The gain rises from 1/(n+1) to n/(n+1), the mirror image of the fade-out. The second check
    // takes the right channel, so both channels are covered.
    EXPECT_EQ(head[0], int16_t(2000 * 1 / (n + 1)));
    EXPECT_EQ(head[(n - 1) * 2 + 1], int16_t(-(2000 + n - 1) * n / (n + 1)));
    // What is recorded is the faded sound, as that is what the device gets. After it the edge is
    // over and the next frame must pass unchanged.
    edges->record(head, n);
    EXPECT_FALSE(edges->stopped());
    EXPECT_EQ(edges->fade_in(frame.data(), 882, head), 0);
}

// The numbers sent are SDL scancodes: 82 is Up, 40 Return and 75 Page Up. Only the direction
// repeats; the button and the shoulder act once per press.
TEST(MenuNavigation, DirectionsRepeatAfter320ThenEvery80Ms) {
    struct Step {
        uint32_t t, mask;
        std::vector<int> expect;
    };
    const uint32_t UP = 1, A = 1u << 4, LB = 1u << 6;
    // Pressed at 1000, Up is due again at 1320 and then 1400. The release at 1510 ends the repeat,
    // so 1520 counts as a new press. By 2000 several repeats have come due, but a late look sends
    // only one.
    const Step steps[] = {
        {1000, UP, {82}},  {1100, UP, {}},  {1319, UP, {}},   {1320, UP, {82}},
        {1399, UP, {}},    {1400, UP, {82}}, {1500, UP, {82}}, {1510, 0, {}},
        {1520, UP | A | LB, {82, 40, 75}},   {2000, UP | A | LB, {82}},
    };
    NavState s{};
    sent.clear();
    nav_still_open_flag = 1;
    menu_closes_on = -1;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.t);
        sent.clear();
        nav_step(s, st.mask, st.t, record, nav_open);
        EXPECT_EQ(sent, st.expect);
    }
}

TEST(MenuNavigation, AKeyThatClosesTheMenuHoldsEverythingUntilReleased) {
    NavState s{};
    sent.clear();
    nav_still_open_flag = 1;
    menu_closes_on = 41;  // B sends Escape, which closes the menu
    // Both are pressed in the same step, and B is handled first. Once it has closed the menu, the
    // rest of the step must be dropped.
    const uint32_t B = 1u << 5, RB = 1u << 7;
    nav_step(s, B | RB, 0, record, nav_open);
    EXPECT_EQ(sent, std::vector<int>{41});  // the right shoulder after it is not sent
    // The menu is open again while both buttons are still down. Without the hold, the same press
    // would act a second time.
    nav_still_open_flag = 1;
    sent.clear();
    nav_step(s, B | RB, 10, record, nav_open);
    EXPECT_TRUE(sent.empty());
    // Only B is let go. The shoulder has been down since before the menu closed, so it still sends
    // nothing here.
    nav_step(s, RB, 20, record, nav_open);  // B released
    nav_step(s, B, 30, record, nav_open);   // pressed again: acts
    EXPECT_EQ(sent, std::vector<int>{41});
}

// ---- Special moves ----------------------------------------------------------
struct Run {
    uint32_t word;
    int count;
};
std::vector<uint32_t> expand(std::initializer_list<Run> runs) {
    std::vector<uint32_t> v;
    for (const Run& r : runs) v.insert(v.end(), size_t(r.count), r.word);
    return v;
}

// The digits are directions as on a numeric keypad. A plain direction lasts 3 words, one with a
// button 5, and two neutral words close each sequence, so that the last input is released.
TEST(SpecialMoves, SequencesBecomePadWords) {
    struct Case {
        const char* seq;
        int mirror;
        std::vector<uint32_t> expect;
    };
    // Bit 0 is right, bit 1 left, bit 2 down and bit 3 up. Mirroring swaps only the first two: 3
    // is 0x5 and becomes 0x6, while 2 stays 0x4. For holds, "h0" gives 4 words and "h1" gives 54.
    const Case cases[] = {
        {"2 3 6+F", 0, expand({{0x4, 3}, {0x5, 3}, {0x1, 3}, {0x400001, 5}, {0, 2}})},
        {"2 3 6+F", 1, expand({{0x4, 3}, {0x6, 3}, {0x2, 3}, {0x400002, 5}, {0, 2}})},
        {"4h1 6+F", 0, expand({{0x2, 54}, {0x1, 3}, {0x400001, 5}, {0, 2}})},
        {"J", 0, expand({{0x8, 4}, {0, 14}, {0, 2}})},
        {"J", 1, expand({{0x8, 4}, {0, 14}, {0, 2}})},  // jumps are never mirrored
        {"F", 0, expand({{0x400000, 5}, {0, 2}})},      // no direction yet: neutral
        {"7 9 1 3", 1, expand({{0x9, 3}, {0xA, 3}, {0x5, 3}, {0x6, 3}, {0, 2}})},
        {"5h0", 0, expand({{0, 4}, {0, 2}})},
        {"6h", 0, expand({{0x1, 3}, {0, 2}})},          // "h" without a digit is ignored
        {"", 0, expand({{0, 2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.seq) + (c.mirror ? " mirrored" : ""));
        uint32_t steps[MACRO_STEPS];
        const int n = macro_build(c.seq, c.mirror, steps, MACRO_STEPS);
        EXPECT_EQ(std::vector<uint32_t>(steps, steps + n), c.expect);
    }
}

TEST(SpecialMoves, ALongSequenceStopsAtTheBufferEnd) {
    // Eight spare words behind the limit hold a marker, so a write past MACRO_STEPS shows up in
    // the test instead of damaging the stack.
    uint32_t steps[MACRO_STEPS + 8];
    std::fill(std::begin(steps), std::end(steps), 0xDEADu);
    const int n = macro_build("4h9 6h9", 0, steps, MACRO_STEPS);
    EXPECT_EQ(n, MACRO_STEPS);
    EXPECT_EQ(steps[MACRO_STEPS - 1], 0x2u);    // the hold filled it: no closing neutral words
    EXPECT_EQ(steps[MACRO_STEPS], 0xDEADu);     // nothing written past the end
}

// The state in which a move may start: title reached, no macro running, and fighters 0 and 1 in
// the two bytes macro_start() looks at. Chip memory and the runner are global, so each test sets
// them afresh.
struct MoveStart : ::testing::Test {
    void SetUp() override {
        std::memset(bus::chip(), 0, CHIP_SIZE);
        std::memset(frontend::input.macros, 0, sizeof frontend::input.macros);
        frontend::runner.title_reached = 1;
        bus::chip()[0x195EEE] = 0;
        bus::chip()[0x195EEF] = 1;
    }
    void TearDown() override { frontend::runner.title_reached = 0; }
};

TEST_F(MoveStart, OnlyDuringAMatchAndOnlyOnceAtATime) {
    macro_start(0, 1);
    // More than the two closing neutral words, so the move really has input in it.
    EXPECT_GT(frontend::input.macros[0].len, 2);
    const int len = frontend::input.macros[0].len;
    // Puts the macro in the middle of its run. Had the second call started move 2, it would have
    // set the position back.
    frontend::input.macros[0].pos = 1;
    macro_start(0, 2);  // still running: ignored
    EXPECT_EQ(frontend::input.macros[0].len, len);
    EXPECT_EQ(frontend::input.macros[0].pos, 1);

    struct Gate {
        const char* what;
        int title, f1, f2, move;
    };
    // Moves count from 1, so 0 lies below the range and 5 above it. The other rows change the
    // title flag or the fighter bytes and keep a valid move.
    const Gate gates[] = {
        {"fighter selection (no match)", 1, 0xFF, 0xFF, 1},
        {"second fighter not chosen", 1, 3, 12, 1},
        {"before the title screen", 0, 3, 4, 1},
        {"move 0", 1, 3, 4, 0},
        {"move 5", 1, 3, 4, 5},
    };
    for (const Gate& g : gates) {
        SCOPED_TRACE(g.what);
        // A macro still running would also make macro_start() do nothing, so it is cleared for
        // each row; otherwise a row could pass for the wrong reason.
        std::memset(frontend::input.macros, 0, sizeof frontend::input.macros);
        frontend::runner.title_reached = g.title;
        bus::chip()[0x195EEE] = uint8_t(g.f1);
        bus::chip()[0x195EEF] = uint8_t(g.f2);
        macro_start(1, g.move);
        EXPECT_EQ(frontend::input.macros[1].len, 0);
    }
}

TEST_F(MoveStart, FacingDecidesTheMirror) {
    struct Face {
        int player;
        uint8_t facing;
        bool mirrored;
    };
    // 0xFF means no mirror and 0x00 mirror, for both players. With another value, such as 0x42,
    // the player's side decides: the first is taken to face right and the second left.
    const Face faces[] = {{0, 0xFF, false}, {0, 0x00, true}, {0, 0x42, false},
                          {1, 0xFF, false}, {1, 0x00, true}, {1, 0x42, true}};
    const uint32_t facing_at[2] = {0x031D22, 0x031F30};
    for (const Face& f : faces) {
        SCOPED_TRACE(testing::Message() << "player " << f.player << " facing " << int(f.facing));
        std::memset(frontend::input.macros, 0, sizeof frontend::input.macros);
        bus::chip()[facing_at[f.player]] = f.facing;
        macro_start(f.player, 1);
        // The fighter number picks the row in kv_moves. Move 1 of macro_start() is moves[0] there,
        // so the wanted words come from the same text, built with the expected mirror.
        const int fighter = bus::chip()[0x195EEE + f.player];
        uint32_t want[MACRO_STEPS];
        const int n = macro_build(kv_moves[size_t(fighter)].moves[0].input, f.mirrored, want, MACRO_STEPS);
        ASSERT_EQ(frontend::input.macros[f.player].len, n);
        EXPECT_EQ(std::vector<uint32_t>(want, want + n), std::vector<uint32_t>(frontend::input.macros[f.player].steps, frontend::input.macros[f.player].steps + n));
    }
}

// ---- Keyboard ---------------------------------------------------------------
TEST(Keyboard, LayoutOfBothPlayers) {
    struct Case {
        std::vector<SDL_Scancode> keys;
        uint32_t p1, p2;
    };
    // Either Alt key takes Return away from player 1, but leaves player 2's Backspace alone. Keys
    // held together are combined into one word per player.
    const Case cases[] = {
        {{SDL_SCANCODE_UP, SDL_SCANCODE_Z, SDL_SCANCODE_S}, PAD_UP | PAD_RED | PAD_FORWARD, 0},
        {{SDL_SCANCODE_SPACE}, PAD_PLAY, 0},
        {{SDL_SCANCODE_RETURN, SDL_SCANCODE_LALT}, 0, 0},  // Alt+Return is fullscreen, not Play
        {{SDL_SCANCODE_RETURN, SDL_SCANCODE_RALT, SDL_SCANCODE_BACKSPACE}, 0, PAD_PLAY},
        {{SDL_SCANCODE_L, SDL_SCANCODE_4, SDL_SCANCODE_5}, 0, PAD_RIGHT | PAD_GREEN | PAD_REVERSE},
        {{SDL_SCANCODE_Q, SDL_SCANCODE_7}, 0, 0},  // move keys are no pad buttons
    };
    for (const Case& c : cases) {
        uint8_t state[SDL_NUM_SCANCODES] = {};
        for (SDL_Scancode k : c.keys) state[k] = 1;
        uint32_t p1 = 0, p2 = 0;
        keyboard_words(state, &p1, &p2);
        EXPECT_EQ(p1, c.p1);
        EXPECT_EQ(p2, c.p2);
    }
}

// ---- Screenshots --------------------------------------------------------------
TEST(Screenshot, ATakenNameGetsANumber) {
    // The test creates each file itself before asking again. The number goes before the extension
    // and starts at 2, counting up until a name is free.
    TempDir dir;
    const std::string d = dir.str();
    char out[1400];
    ASSERT_TRUE(shot_unique_path(out, sizeof out, d.c_str(), "kv_1.bmp"));
    EXPECT_EQ(std::string(out), d + "/kv_1.bmp");
    dir.write("kv_1.bmp", "x");
    ASSERT_TRUE(shot_unique_path(out, sizeof out, d.c_str(), "kv_1.bmp"));
    EXPECT_EQ(std::string(out), d + "/kv_1_2.bmp");
    dir.write("kv_1_2.bmp", "x");
    ASSERT_TRUE(shot_unique_path(out, sizeof out, d.c_str(), "kv_1.bmp"));
    EXPECT_EQ(std::string(out), d + "/kv_1_3.bmp");
    // A dot in a folder's name is no extension.
    dir.write("a.d/shot", "x");
    // The last dot of the path is in the folder's name, so the number must go at the very end and
    // not into "a.d".
    ASSERT_TRUE(shot_unique_full(out, sizeof out, (d + "/a.d/shot").c_str()));
    EXPECT_EQ(std::string(out), d + "/a.d/shot_2");
    EXPECT_FALSE(shot_unique_full(out, 8, (d + "/kv_1.bmp").c_str()));  // does not fit
}

TEST(Screenshot, BmpRowsArePaddedToFourBytes) {
    TempDir dir;
    struct Case {
        int w, h;
        uint32_t row;
    };
    // A row is three bytes per pixel rounded up to a multiple of four: 1366 * 3 = 4098 becomes
    // 4100, and 3 * 3 = 9 becomes 12. A width of 4 gives 12 and needs no padding.
    for (const Case& c : {Case{1366, 3, 4100}, Case{4, 2, 12}, Case{1, 1, 4}, Case{3, 2, 12}}) {
        SCOPED_TRACE(c.w);
        std::vector<uint32_t> px(size_t(c.w) * size_t(c.h));
        // The three colour bytes grow at different rates, so swapped channels show. The top byte
        // is 0xFF and must not reach the file, which has 24 bits per pixel.
        for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i * 0x010203u & 0xFFFFFF);
        const std::string path = dir.str() + "/s.bmp";
        ASSERT_TRUE(write_bmp(path.c_str(), px.data(), c.w, c.h, c.w));
        const auto b = kv_test::read_bytes(path);
        // 54 bytes of headers, 14 for the file and 40 for the picture, come before the pixels.
        ASSERT_EQ(b.size(), 54 + size_t(c.h) * c.row);
        // BMP fields are little-endian and not aligned to four bytes here, so they are put
        // together byte by byte.
        auto u32 = [&](size_t o) { return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24; };
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(u32(2), 54 + uint32_t(c.h) * c.row);
        EXPECT_EQ(u32(10), 54u);
        EXPECT_EQ(u32(14), 40u);
        EXPECT_EQ(u32(18), uint32_t(c.w));
        EXPECT_EQ(u32(22), uint32_t(c.h));
        EXPECT_EQ(b[28], 24);
        // The first stored row is the bottom one, as B, G, R; padding is zero.
        const uint32_t p = px[size_t(c.h - 1) * size_t(c.w)];
        EXPECT_EQ(b[54], uint8_t(p));
        EXPECT_EQ(b[55], uint8_t(p >> 8));
        EXPECT_EQ(b[56], uint8_t(p >> 16));
        for (uint32_t k = uint32_t(c.w) * 3; k < c.row; ++k) EXPECT_EQ(b[54 + k], 0);
    }
}

// ---- Data folder ---------------------------------------------------------------
TEST(DataFolder, BesideTheProgramUnlessItCannotBeWritten) {
    char out[64];
    // The flag after the program's folder says whether that folder can be written. Both folders
    // end in a slash, and the data folder's name is added straight to them.
    ASSERT_TRUE(datadir_pick(out, sizeof out, "/opt/kv/", 1, "/home/u/.local/share/Kelvaro/CD32/"));
    EXPECT_STREQ(out, "/opt/kv/Kelvaro_data");
    ASSERT_TRUE(datadir_pick(out, sizeof out, "/opt/kv/", 0, "/home/u/.local/"));
    EXPECT_STREQ(out, "/home/u/.local/Kelvaro_data");
    ASSERT_TRUE(datadir_pick(out, sizeof out, "/opt/kv/", 0, ""));  // no preference folder
    EXPECT_STREQ(out, "/opt/kv/Kelvaro_data");
    // Ten bytes cannot hold the path. The call fails and leaves an empty string, so that no
    // cut-off path can be used by mistake.
    EXPECT_FALSE(datadir_pick(out, 10, "/opt/kv/", 1, nullptr));
    EXPECT_STREQ(out, "");
}

// ---- Whole passes, machine stubbed ------------------------------------------------
int frames_run;
// Stands in for the machine: a pass that would run a frame only adds to the count.
void count_frames(int n) { frames_run += n; }

// Gives the loop a real SDL window with the software renderer, but the fake clock and a stub
// instead of the machine. Everything it touches is global, so SetUp puts it into a known state and
// TearDown puts it back.
struct LoopPasses : FakeClock {
    void SetUp() override {
        FakeClock::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        frontend::runner.window = SDL_CreateWindow("t", 0, 0, 320, 200, 0);
        frontend::runner.fallback_renderer = SDL_CreateRenderer(frontend::runner.window, -1, SDL_RENDERER_SOFTWARE);
        frontend::runner.fallback_texture = SDL_CreateTexture(frontend::runner.fallback_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 640, 288);
        frontend::runner.use_gl = 0;
        fe_run_frames = count_frames;
        frames_run = 0;
        settings::current = Settings{};
        hle::state->exited = 0;
        frontend::runner.quit_requested = frontend::runner.title_reached = frontend::runner.paused = 0;
        // There is only a toggle, so it must be called just when the menu is open; otherwise it
        // would open it.
        if (menu_is_open()) menu_toggle();
        std::memset(bus::chip(), 0, CHIP_SIZE);
    }
    void TearDown() override {
        if (menu_is_open()) menu_toggle();
        // The texture belongs to the renderer and the renderer to the window, so they go in that
        // order, and all before SDL_Quit().
        SDL_DestroyTexture(frontend::runner.fallback_texture);
        SDL_DestroyRenderer(frontend::runner.fallback_renderer);
        SDL_DestroyWindow(frontend::runner.window);
        frontend::runner.fallback_texture = nullptr;
        frontend::runner.fallback_renderer = nullptr;
        frontend::runner.window = nullptr;
        SDL_Quit();
        loop_env = LoopEnv{0, nullptr, nullptr, -1, 0};
        fe_run_frames = run_frames;
        FakeClock::TearDown();
    }
};

TEST_F(LoopPasses, FramesCountPassesAndScriptedKeysOpenTheMenu) {
    // Entries are pass:scancode. Scancode 58 is F1, which opens the menu in pass 5, so only passes
    // 1 to 4 run a frame.
    loop_env = LoopEnv{10, nullptr, "3:4,5:58", -1, 1};
    loop_begin();
    int passes = 0;
    std::vector<int> open_after;
    while (loop_pass()) {
        ++passes;
        open_after.push_back(menu_is_open());
    }
    EXPECT_EQ(passes, 10);
    EXPECT_EQ(open_after, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(frames_run, 4);  // no frame runs while the menu is open
}

// KV_HOTKEYS presses keys at known passes as the keyboard would: hotkeys
// while the menu is closed (P pauses, F1 opens the menu), the menu's keys
// while it is open (Escape closes it).
TEST_F(LoopPasses, ScriptedHotkeysArePressedAtTheirPasses) {
    struct Case {
        const char* hotkeys;
        std::vector<int> frame_passes;  // passes that ran a frame
    };
    // 19 is P, 58 F1, 41 Escape and 72 Pause. A key acts before the frame of its own pass: in
    // "3:19,6:19" pass 3 is already without a frame and pass 6 has one again.
    const Case cases[] = {
        {"3:19,6:19", {1, 2, 6, 7, 8, 9, 10}},
        {"2:58,5:41", {1, 5, 6, 7, 8, 9, 10}},
        {"4:72", {1, 2, 3}},                  // Pause, never released
        {"3:19;6:19", {1, 2}},                // the list ends at the first entry without a comma
        {"0:19,11:19,x", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // passes that never come
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hotkeys);
        loop_env = LoopEnv{10, nullptr, nullptr, -1, 1};
        loop_env.hotkeys = c.hotkeys;
        // Some rows end paused, so the pause, the menu and the count are reset before the next
        // one.
        frontend::runner.paused = 0;
        if (menu_is_open()) menu_toggle();
        frames_run = 0;
        loop_begin();
        std::vector<int> ran;
        int before = 0;
        while (loop_pass()) {
            // A changed count means this pass ran a frame. loop_counter then holds the number of
            // the pass, counting from 1.
            if (frames_run != before) ran.push_back(loop_counter);
            before = frames_run;
        }
        EXPECT_EQ(ran, c.frame_passes);
    }
    frontend::runner.paused = 0;
}

TEST_F(LoopPasses, PlayAtHoldsPlayForFivePasses) {
    // Sixty passes leave some after the fifth one with Play, which shows that the button is
    // released again.
    loop_env = LoopEnv{60, nullptr, nullptr, 50, 1};
    loop_begin();
    std::vector<int> play;
    while (loop_pass()) {
        if (pad_get(1) & PAD_PLAY) play.push_back(loop_counter);
        EXPECT_EQ(pad_get(0) & PAD_PLAY, 0u);
    }
    EXPECT_EQ(play, (std::vector<int>{50, 51, 52, 53, 54}));
    EXPECT_EQ(frames_run, 60);
}

TEST_F(LoopPasses, PausedWithoutAudioKeepsThe20MsPace) {
    loop_env = LoopEnv{5, nullptr, nullptr, -1, 0};
    frontend::runner.paused = 1;
    loop_begin();
    // Time passes here only through sleeps and looks at the clock, so five passes can reach 100 ms
    // only if each of them waits, although no frame is run.
    const uint64_t start = fake_now;
    while (loop_pass()) {
    }
    EXPECT_EQ(frames_run, 0);
    EXPECT_GE(fake_now - start, 5 * PERIOD);
}

TEST_F(LoopPasses, TheProgramsEndEndsTheLoop) {
    // The first field is 0, so no pass limit is set and the loop's end can only come from the
    // exited flag.
    loop_env = LoopEnv{0, nullptr, nullptr, -1, 1};
    // The flag is set while the frame runs, and the same pass must already report the end.
    // TearDown puts the real function back.
    fe_run_frames = [](int) { hle::state->exited = 1; };
    loop_begin();
    EXPECT_EQ(loop_pass(), 0);
}

}  // namespace
