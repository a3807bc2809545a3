// The demo game played with two controllers: SDL virtual game controllers
// read by the runner's own pad code (input_pass sets the pad unit's words), the machine
// booted from the installed demo disc in this process.  Controller 1 starts
// the match with Start; controller 2, player 2, walks at player 1 and strikes
// with A until the match is won; the win lands in the NV file.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files.h"
#include "frontend/fe_internal.h"
#include "hle/hle.h"
#include "machine/scheduler.h"
#include "process.h"
#include "settings/settings.h"

namespace {
namespace fs = std::filesystem;
using kv_test::quote;

struct VirtualPad {
    SDL_Joystick* stick = nullptr;
    VirtualPad() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index >= 0) stick = SDL_JoystickOpen(index);
    }
    ~VirtualPad() {
        if (stick) SDL_JoystickClose(stick);
    }
    void set(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(stick, b, down ? 1 : 0); }
};

}  // namespace

TEST(DemoWithControllers, Player2WinsAMatchOnTheSecondController) {
    kv_test::TempDir dir;
    const std::string data = (dir.path / "data").string();
    const auto inst = kv_test::run_command(quote(KVINSTALL) + " " + quote(DEMO_CUE) + " " + quote(data));
    ASSERT_EQ(inst.status, 0) << inst.output;

    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    {
        VirtualPad one, two;
        ASSERT_TRUE(one.stick && two.stick) << SDL_GetError();
        settings::current = Settings{};  // controller slot 1 plays player 1, slot 2 player 2
        open_pads();
        ASSERT_TRUE(frontend::input.controllers[0] && frontend::input.controllers[1]);

        const std::string saves = data + "/saves";
        fs::create_directories(saves);
        ASSERT_LT(saves.size(), sizeof hle_savedir);
        std::memcpy(hle_savedir, saves.c_str(), saves.size() + 1);
        core_start(data.c_str());

        for (int f = 0; f < 2400; ++f) {
            one.set(SDL_CONTROLLER_BUTTON_START, f >= 100 && f < 105);
            two.set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, f >= 110);
            two.set(SDL_CONTROLLER_BUTTON_A, f >= 200 && f % 20 < 2);
            SDL_GameControllerUpdate();
            input_pass();
            run_frames(1);
        }
        for (auto*& p : frontend::input.controllers)
            if (p) SDL_GameControllerClose(p), p = nullptr;
    }
    SDL_Quit();

    const auto nv = kv_test::read_bytes(dir.path / "data" / "saves" / "VOLTINA_WINS.nv");
    ASSERT_EQ(nv.size(), 10u);
    EXPECT_EQ(nv[0], 'V');
    EXPECT_EQ(nv[1], 'W');
    EXPECT_EQ(nv[2] << 8 | nv[3], 0) << "player 1's wins";
    EXPECT_EQ(nv[4] << 8 | nv[5], 1) << "player 2's wins";
}
