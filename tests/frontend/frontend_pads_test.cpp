// Controllers through SDL's virtual joysticks: the two slots and hot-plug,
// the controller layout, player assignment, the menu chord and the menu
// navigation inputs.
#include <gtest/gtest.h>

#include <vector>

#include "chipset/pad.h"
#include "frontend/fe_internal.h"
#include "hle/hle.h"
#include "machine/scheduler.h"
#include "menu/menu.h"
#include "settings/settings.h"

namespace {

// Drives the real input code with SDL virtual joysticks. The controller slots, the settings and
// the menu are globals shared with the other tests, so SetUp brings them to a known state and
// TearDown closes what a test left open.
struct Pads : ::testing::Test {
    std::vector<int> devices;  // virtual device indices, in attach order
    // Handles opened by attach(), closed in TearDown. detach() sets its entry to null so that none
    // is closed twice.
    std::vector<SDL_Joystick*> sticks;

    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        settings::current = Settings{};
        frontend::runner.title_reached = 0;
        frontend::runner.paused = 0;
        // menu_toggle() flips the state, so it is called just when a previous test left the menu
        // open.
        if (menu_is_open()) menu_toggle();
        frontend::input.controllers[0] = frontend::input.controllers[1] = nullptr;
    }
    // Controllers and joysticks are closed before SDL_Quit(), which would leave their handles
    // dangling. Slots are also set to null, because the next test's open_pads() looks at them.
    void TearDown() override {
        if (menu_is_open()) menu_toggle();
        for (auto*& p : frontend::input.controllers)
            if (p) SDL_GameControllerClose(p), p = nullptr;
        for (auto* s : sticks)
            if (s) SDL_JoystickClose(s);
        SDL_Quit();
    }
    // A controller with the standard buttons and axes; returns its handle
    // for setting inputs.
    SDL_Joystick* attach() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        // The device index can change when another joystick leaves, so the tests keep the opened
        // handle instead.
        SDL_Joystick* j = SDL_JoystickOpen(index);
        sticks.push_back(j);
        return j;
    }
    // SDL detaches by device index, but a test holds a handle. The instance ID, which stays the
    // same while the device is connected, links the two.
    void detach(SDL_Joystick* j) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(j);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        for (auto*& s : sticks)
            if (s == j) SDL_JoystickClose(s), s = nullptr;
    }
    // A slot holds a different handle type from the one attach() returns, so the two are compared
    // by instance ID. An empty slot gives -1, which no connected joystick has.
    static SDL_JoystickID id_of(SDL_GameController* c) {
        return c ? SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) : -1;
    }
    // Values set on a virtual joystick become visible to the controller functions, and produce
    // events, at the next update.
    static void update() { SDL_GameControllerUpdate(); }
    // A hand-made event does not change SDL's own keyboard state, so to code that polls the keys
    // this one is already up.
    static SDL_Event key_event(SDL_Scancode sc) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = sc;
        return e;
    }
};

TEST_F(Pads, TwoSlotsAThirdWaitsForAFreeOne) {
    SDL_Joystick* a = attach();
    SDL_Joystick* b = attach();
    SDL_Joystick* c = attach();
    // The virtual device must count as a game controller, otherwise the slot checks below would
    // fail for an unrelated reason.
    ASSERT_TRUE(SDL_IsGameController(0));
    open_pads();
    EXPECT_EQ(id_of(frontend::input.controllers[0]), SDL_JoystickInstanceID(a));
    EXPECT_EQ(id_of(frontend::input.controllers[1]), SDL_JoystickInstanceID(b));
    open_pads();  // nothing changes on a second call
    EXPECT_EQ(id_of(frontend::input.controllers[0]), SDL_JoystickInstanceID(a));
    EXPECT_EQ(id_of(frontend::input.controllers[1]), SDL_JoystickInstanceID(b));

    detach(a);
    // Lets SDL process the removal before open_pads() looks at the slots again.
    SDL_PumpEvents();
    // One call has to release the slot of a and give it to the waiting c. b keeps slot 1 and does
    // not move up.
    open_pads();
    EXPECT_EQ(id_of(frontend::input.controllers[0]), SDL_JoystickInstanceID(c));  // the free slot
    EXPECT_EQ(id_of(frontend::input.controllers[1]), SDL_JoystickInstanceID(b));
    detach(b);
    detach(c);
    SDL_PumpEvents();
    open_pads();
    EXPECT_EQ(frontend::input.controllers[0], nullptr);
    EXPECT_EQ(frontend::input.controllers[1], nullptr);
}

// Stands in for run_frames so that loop_pass() handles events without running the machine.
void no_frames(int) {}

// Controllers plugged in and out while the loop runs reach the slots
// through the loop's events.
TEST_F(Pads, HotPlugThroughTheLoopsEvents) {
    fe_run_frames = no_frames;
    loop_env = LoopEnv{0, nullptr, nullptr, -1, 1};
    loop_begin();
    // A pass with nothing attached shows that the slot starts empty, so a controller found later
    // came from the events.
    ASSERT_TRUE(loop_pass());
    EXPECT_EQ(frontend::input.controllers[0], nullptr);
    // open_pads() is not called here, so filling the slot is left to the loop pass.
    SDL_Joystick* a = attach();
    ASSERT_TRUE(loop_pass());
    EXPECT_EQ(id_of(frontend::input.controllers[0]), SDL_JoystickInstanceID(a));
    detach(a);
    ASSERT_TRUE(loop_pass());
    EXPECT_EQ(frontend::input.controllers[0], nullptr);
    // SetUp does not reset these two globals, so they are put back here for the tests that follow.
    fe_run_frames = run_frames;
    loop_env = LoopEnv{0, nullptr, nullptr, -1, 0};
}

TEST_F(Pads, ControllerLayout) {
    SDL_Joystick* j = attach();
    open_pads();
    ASSERT_NE(frontend::input.controllers[0], nullptr);
    struct Case {
        const char* what;
        std::vector<SDL_GameControllerButton> buttons;
        std::vector<std::pair<SDL_GameControllerAxis, int>> axes;
        // A nonzero value turns the left trigger or left shoulder into a move, and the pad bit
        // disappears. With 0 it is an ordinary button that gives PAD_REVERSE.
        int move_lt, move_lb;
        uint32_t want;
    };
    // The stick cases pin the threshold from both sides: 12001 counts as a direction, while 12000
    // and -12000 do not. Positive Y is down, as usual in SDL.
    const Case cases[] = {
        {"face buttons", {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y}, {}, 1, 0,
         PAD_RED | PAD_BLUE | PAD_YELLOW | PAD_GREEN},
        {"d-pad", {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_LEFT}, {}, 1, 0, PAD_UP | PAD_LEFT},
        {"stick past 12000", {}, {{SDL_CONTROLLER_AXIS_LEFTX, 12001}, {SDL_CONTROLLER_AXIS_LEFTY, 20000}}, 1, 0, PAD_RIGHT | PAD_DOWN},
        {"stick at 12000 is centre", {}, {{SDL_CONTROLLER_AXIS_LEFTX, 12000}, {SDL_CONTROLLER_AXIS_LEFTY, -12000}}, 1, 0, 0},
        {"start is Play", {SDL_CONTROLLER_BUTTON_START}, {}, 1, 0, PAD_PLAY},
        {"not with Back", {SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK}, {}, 1, 0, 0},
        {"shoulder as a button", {SDL_CONTROLLER_BUTTON_LEFTSHOULDER}, {}, 1, 0, PAD_REVERSE},
        {"shoulder as a move", {SDL_CONTROLLER_BUTTON_LEFTSHOULDER}, {}, 1, 3, 0},
        {"trigger as a button", {}, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16001}}, 0, 0, PAD_REVERSE},
        {"trigger as a move", {}, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767}}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one controller, so inputs from the case before are cleared first.
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(j, b, 0);
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) SDL_JoystickSetVirtualAxis(j, a, 0);
        for (auto b : c.buttons) SDL_JoystickSetVirtualButton(j, b, 1);
        for (auto [a, v] : c.axes) SDL_JoystickSetVirtualAxis(j, a, int16_t(v));
        settings::current.move_lt = c.move_lt;
        settings::current.move_lb = c.move_lb;
        update();
        EXPECT_EQ(pad_bits(frontend::input.controllers[0]), c.want);
    }
}

TEST_F(Pads, SlotsGoToThePlayersTheSettingsName) {
    SDL_Joystick* a = attach();
    SDL_Joystick* b = attach();
    open_pads();
    SDL_JoystickSetVirtualButton(a, SDL_CONTROLLER_BUTTON_A, 1);  // Red on slot 0
    SDL_JoystickSetVirtualButton(b, SDL_CONTROLLER_BUTTON_B, 1);  // Blue on slot 1
    update();
    // pad1 and pad2 give the player for slot 0 and slot 1, with 0 for nobody. In {2, 1} the Red of
    // slot 0 therefore reaches player 2, and in {1, 1} player 1 gets both buttons combined.
    struct Case {
        int pad1, pad2;
        uint32_t p1, p2;
    };
    for (const Case& c : {Case{1, 2, PAD_RED, PAD_BLUE}, Case{2, 1, PAD_BLUE, PAD_RED}, Case{0, 2, 0, PAD_BLUE},
                          Case{1, 1, PAD_RED | PAD_BLUE, 0}, Case{0, 0, 0, 0}}) {
        settings::current.pad1 = c.pad1;
        settings::current.pad2 = c.pad2;
        // The buttons stay held throughout, so what changes between cases is the assignment, which
        // each pass must read afresh.
        input_pass();
        // Port numbers run against player numbers: port 1 is player 1 and port 0 is player 2.
        EXPECT_EQ(pad_get(1), c.p1) << c.pad1 << c.pad2;
        EXPECT_EQ(pad_get(0), c.p2) << c.pad1 << c.pad2;
    }
}

// A key or button pressed and let go between two passes is held for one
// pass, then released.
TEST_F(Pads, QuickTapsReachTheGameForOnePass) {
    SDL_Joystick* j = attach();
    open_pads();
    settings::current.pad1 = 1;
    // press is a plain function pointer, so its lambdas cannot capture and get the joystick as an
    // argument. The key cases ignore it.
    struct Case {
        const char* what;
        void (*press)(SDL_Joystick*);
        int port;
        uint32_t bits;
    } cases[] = {
        {"key Z", [](SDL_Joystick*) { input_event(key_event(SDL_SCANCODE_Z)); }, 1, PAD_RED},
        {"key 2", [](SDL_Joystick*) { input_event(key_event(SDL_SCANCODE_2)); }, 0, PAD_BLUE},
        {"key Return", [](SDL_Joystick*) { input_event(key_event(SDL_SCANCODE_RETURN)); }, 1, PAD_PLAY},
        {"button A",
         [](SDL_Joystick* s) {
             SDL_JoystickSetVirtualButton(s, SDL_CONTROLLER_BUTTON_A, 1);
             // Without an update between press and release SDL would see no change at all, and no
             // press would be queued.
             update();
             SDL_JoystickSetVirtualButton(s, SDL_CONTROLLER_BUTTON_A, 0);
             update();
             SDL_Event e;
             while (SDL_PollEvent(&e)) input_event(e);  // the queue holds the press and the release
         },
         1, PAD_RED},
    };
    for (const Case& c : cases) {
        SDL_Event e;
        // Drops events left from attaching or from an earlier case, so that the tap is the sole
        // input.
        while (SDL_PollEvent(&e)) {
        }
        c.press(j);
        input_pass();
        EXPECT_EQ(pad_get(c.port), c.bits) << c.what << ": held for the pass after the tap";
        // Nothing new arrives before this pass, so a tap that was not cleared would still show as
        // held.
        input_pass();
        EXPECT_EQ(pad_get(c.port), 0u) << c.what << ": released on the next";
    }
}

// Back held first and Start added is the menu chord. Back alone must do nothing, and the Start of
// the chord must not reach the game as Play.
TEST_F(Pads, BackAndStartOpenTheMenuWithoutPlay) {
    SDL_Joystick* j = attach();
    open_pads();
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_BACK, 1);
    update();
    input_pass();
    EXPECT_FALSE(menu_is_open());
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_START, 1);
    update();
    input_pass();
    EXPECT_TRUE(menu_is_open());
    EXPECT_EQ(pad_get(1) & PAD_PLAY, 0u);
    // The chord acts when it is first completed. Toggling on each pass while it is held would
    // close the menu again here.
    input_pass();  // still held: no second toggle
    EXPECT_TRUE(menu_is_open());
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_BACK, 0);
    update();
    input_pass();  // Start alone while the menu is open: still no Play for the game
    EXPECT_EQ(pad_get(1), 0u);
}

// The inputs are split between the two controllers, so the mask has to combine both slots. The
// menu stays closed, since nav_held_mask() is called directly.
TEST_F(Pads, NavigationInputsFromEitherController) {
    SDL_Joystick* a = attach();
    SDL_Joystick* b = attach();
    open_pads();
    SDL_JoystickSetVirtualAxis(a, SDL_CONTROLLER_AXIS_LEFTY, -20000);        // up
    SDL_JoystickSetVirtualButton(b, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);     // right
    SDL_JoystickSetVirtualButton(b, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1);  // page down
    SDL_JoystickSetVirtualButton(a, SDL_CONTROLLER_BUTTON_B, 1);              // escape
    update();
    // The bits are 0 for up, 3 for right, 5 for page down and 7 for escape, so the mask is 1 + 8 +
    // 32 + 128 = 169. An exact comparison also catches extra bits.
    EXPECT_EQ(nav_held_mask(), (1u << 0) | (1u << 3) | (1u << 5) | (1u << 7));
}

}  // namespace
