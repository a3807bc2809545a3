#pragma once
// What the tests see of the stand-ins for the runner's and the overlay's
// symbols (standins.cpp) while those land on their own branches.
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

extern int title_screen;   // screen_title() answers this
extern int select_screen;  // screen_select() answers this
// When set, the screens are told by the bitplane pointer of copper list 1
// alone, as the runner does once the game's menu program is in memory.
extern int follow_copper;
extern std::vector<std::string> messages;  // every menu_message text
extern int toggles;                        // menu_toggle calls
extern int menu_shown;                     // menu_is_open() answers this

struct Art {
    const uint32_t* portrait = nullptr;
    int pw = 0, ph = 0;
    const uint32_t* plate = nullptr;
    int lw = 0, lh = 0;
    int calls = 0;
};
extern Art art[12];

struct Logo {
    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    int calls = 0;
};
extern Logo logo;

void reset();

}  // namespace standin
