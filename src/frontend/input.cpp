// Input: keyboard and up to two controllers become the two CD32 pad words,
// special moves are played back into them, and controllers drive the menu.
#include <SDL.h>

#include <array>
#include <cstring>

#include "chipset/pad.h"
#include "data/kv_moves.h"
#include "frontend/fe_internal.h"
#include "frontend/online.h"
#include "machine/machine.h"
#include "menu/menu.h"
#include "settings/settings.h"

// Gathers presses in two ways: input_event latches short taps as events arrive, and input_pass
// samples live key and controller state once per loop pass, merging both. From that sample it
// toggles or navigates the menu, builds one word per player, lets a running special move replace
// that word, and hands the result to pad_set. The event queue has to be drained before input_pass,
// because the pass clears the latches at its end. The controller slots, macro players and menu
// repeat state live in frontend::input; the latches and previous-state arrays used for edge
// detection are private to this file.
frontend::Input frontend::input;

namespace {

// Stick deflection, out of 32767, that must be exceeded to count as a direction; the game pads and
// the menu navigation share it.
constexpr int AXIS_DIR = 12000;
// Triggers rest at 0 and reach 32767, so this is roughly a half pull.
constexpr int TRIGGER_ON = 16000;
constexpr uint32_t FIGHTER_P1 = game::FIGHTERS;  // and the second fighter right after it
constexpr std::array<uint32_t, 2> FACING = {0x031D22, 0x031F30};

// Numeric-keypad directions 1-9 as pad bits, for a fighter facing right.
constexpr std::array<uint32_t, 9> KEYPAD_DIR = {0x6, 0x4, 0x5, 0x2, 0x0, 0x1, 0xA, 0x8, 0x9};

struct KeyBit {
    SDL_Scancode key;
    uint32_t bit;
};
constexpr KeyBit P1_KEYS[] = {
    {SDL_SCANCODE_UP, PAD_UP},     {SDL_SCANCODE_DOWN, PAD_DOWN},     {SDL_SCANCODE_LEFT, PAD_LEFT},
    {SDL_SCANCODE_RIGHT, PAD_RIGHT}, {SDL_SCANCODE_Z, PAD_RED},       {SDL_SCANCODE_X, PAD_BLUE},
    {SDL_SCANCODE_C, PAD_YELLOW},  {SDL_SCANCODE_V, PAD_GREEN},       {SDL_SCANCODE_A, PAD_REVERSE},
    {SDL_SCANCODE_S, PAD_FORWARD}, {SDL_SCANCODE_RETURN, PAD_PLAY},   {SDL_SCANCODE_SPACE, PAD_PLAY},
};
constexpr KeyBit P2_KEYS[] = {
    {SDL_SCANCODE_I, PAD_UP},      {SDL_SCANCODE_K, PAD_DOWN},   {SDL_SCANCODE_J, PAD_LEFT},
    {SDL_SCANCODE_L, PAD_RIGHT},   {SDL_SCANCODE_1, PAD_RED},    {SDL_SCANCODE_2, PAD_BLUE},
    {SDL_SCANCODE_3, PAD_YELLOW},  {SDL_SCANCODE_4, PAD_GREEN},  {SDL_SCANCODE_5, PAD_REVERSE},
    {SDL_SCANCODE_6, PAD_FORWARD}, {SDL_SCANCODE_BACKSPACE, PAD_PLAY},
};
// Row is the player, column k starts move k + 1.
constexpr std::array<std::array<SDL_Scancode, 4>, 2> MOVE_KEYS = {{
    {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R},
    {SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9, SDL_SCANCODE_0},
}};

// The scancodes the menu receives for the eight navigation inputs.
constexpr std::array<int, NAV_INPUTS> NAV_MAP = {82, 81, 80, 79, 40, 41, 75, 78};

// Chord state of the previous pass, so that holding the chord toggles the menu once and not on
// each pass.
int prev_chord;
// Keys and buttons pressed since the last pass: one pressed and let go
// between two passes still counts as held for one.
uint8_t key_taps[SDL_NUM_SCANCODES];
uint32_t button_taps[2];  // per controller slot, bit = SDL_GameControllerButton
uint8_t prev_ctl[2][4];   // per slot: left trigger, right trigger, left shoulder, right shoulder
uint8_t prev_move_key[2][4];

// Swaps bits 0 and 1 (right and left) and keeps the rest: 0x6, down-left, becomes 0x5, down-right.
uint32_t mirror_dir(uint32_t d) { return (d & ~3u) | ((d & 1u) << 1) | ((d >> 1) & 1u); }

// True when the button is down now or was tapped since the last pass, so a result of 1 does not
// mean it is still held.
int button(SDL_GameController* c, SDL_GameControllerButton b) {
    if (SDL_GameControllerGetButton(c, b)) return 1;
    // The range test on bit below keeps -1 from being used as a shift count.
    const int bit = int(b);  // SDL_CONTROLLER_BUTTON_INVALID is -1
    for (int s = 0; s < 2; ++s)
        if (c == frontend::input.controllers[s] && bit >= 0 && bit < 32 && (button_taps[s] >> bit & 1u))
            return 1;
    return 0;
}
// Axes have no tap latch: a trigger pulled and released between two passes goes unseen.
int axis(SDL_GameController* c, SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(c, a); }

int send_to_menu(int scancode) { return menu_key(scancode, 0); }
int menu_still_open() { return menu_is_open(); }

}  // namespace

// Only latches; nothing acts on a press until input_pass reads it. Auto-repeats are ignored, since
// a held key already shows in the live state.
void input_event(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
        const int sc = e.key.keysym.scancode;
        if (sc >= 0 && sc < SDL_NUM_SCANCODES) key_taps[sc] = 1;
    } else if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button < 32) {
        // The event carries a joystick instance id, not a slot number, so each open slot is
        // compared by id.
        for (int s = 0; s < 2; ++s)
            if (SDL_GameController* c = frontend::input.controllers[s];
                c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == e.cbutton.which)
                button_taps[s] |= 1u << e.cbutton.button;
    }
}

// Safe to repeat on each plug or unplug event: detached controllers are closed first so their
// slots can be reused, while those still attached keep their slot and therefore their player.
void open_pads() {
    for (auto& p : frontend::input.controllers) {
        if (p && !SDL_GameControllerGetAttached(p)) {
            SDL_GameControllerClose(p);
            p = nullptr;
        }
    }
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i)) continue;
        // The index i can shift as devices come and go; the instance id stays with a connected
        // device, so that is what identifies one already open.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        bool open = false;
        for (auto* p : frontend::input.controllers)
            if (p && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id) open = true;
        // Without this skip one controller could fill both slots.
        if (open) continue;
        for (auto& p : frontend::input.controllers) {
            if (!p) {
                // A failed open returns null, which leaves the slot free for the next device. With
                // both slots taken, further controllers are ignored.
                p = SDL_GameControllerOpen(i);
                break;
            }
        }
    }
}

uint32_t pad_bits(SDL_GameController* c) {
    if (!c) return 0;
    uint32_t w = 0;
    const int lx = axis(c, SDL_CONTROLLER_AXIS_LEFTX), ly = axis(c, SDL_CONTROLLER_AXIS_LEFTY);
    // SDL's vertical axis is negative upwards.
    if (button(c, SDL_CONTROLLER_BUTTON_DPAD_UP) || ly < -AXIS_DIR) w |= PAD_UP;
    if (button(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN) || ly > AXIS_DIR) w |= PAD_DOWN;
    if (button(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || lx < -AXIS_DIR) w |= PAD_LEFT;
    if (button(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || lx > AXIS_DIR) w |= PAD_RIGHT;
    if (button(c, SDL_CONTROLLER_BUTTON_A)) w |= PAD_RED;
    if (button(c, SDL_CONTROLLER_BUTTON_B)) w |= PAD_BLUE;
    if (button(c, SDL_CONTROLLER_BUTTON_X)) w |= PAD_YELLOW;
    if (button(c, SDL_CONTROLLER_BUTTON_Y)) w |= PAD_GREEN;
    // A shoulder or trigger acts as a plain pad button only while its move setting is 0; otherwise
    // input_pass uses it to start that special move.
    if ((settings::current.move_lb == 0 && button(c, SDL_CONTROLLER_BUTTON_LEFTSHOULDER)) ||
        (settings::current.move_lt == 0 && axis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > TRIGGER_ON))
        w |= PAD_REVERSE;
    if ((settings::current.move_rb == 0 && button(c, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)) ||
        (settings::current.move_rt == 0 && axis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > TRIGGER_ON))
        w |= PAD_FORWARD;
    // Start together with Back is the menu chord and must not also reach the game as Play.
    if (button(c, SDL_CONTROLLER_BUTTON_START) && !button(c, SDL_CONTROLLER_BUTTON_BACK)) w |= PAD_PLAY;
    return w;
}

// Expands a move string into one pad word per pass and returns the number written; words beyond
// cap are dropped. "236F" gives 3 passes each of down, down-right and right, 5 of Red with right,
// then 2 neutral: 16 steps. Unknown characters are skipped, and a null string yields just the
// neutral steps.
int macro_build(const char* seq, int mirror, uint32_t* steps, int cap) {
    int n = 0;
    auto put = [&](uint32_t word, int count) {
        for (int i = 0; i < count; ++i)
            if (n < cap) steps[n++] = word;
    };
    uint32_t last_dir = 0;
    for (const char* p = seq ? seq : ""; *p; ++p) {
        const char c = *p;
        if (c >= '1' && c <= '9') {
            uint32_t d = KEYPAD_DIR[size_t(c - '1')];
            if (mirror) d = mirror_dir(d);
            last_dir = d;
            int frames = 3;
            if (p[1] == 'h' && p[2] >= '0' && p[2] <= '9') {
                // A digit followed by h and a second digit is a long hold: "4h1" lasts 50 * 1 + 4
                // = 54 passes. The pointer then skips both extra characters so the second digit is
                // not read as a direction.
                frames = 50 * (p[2] - '0') + 4;
                p += 2;
            }
            put(d, frames);
        } else if (c == 'F') {
            // Fire keeps the latest direction held; a preceding 5 makes it neutral.
            put(PAD_RED | last_dir, 5);
        } else if (c == 'J') {
            put(PAD_UP, 4);
            put(0, 14);
        }
    }
    // Ends with the pad released, so the move's last button does not run straight into the next
    // input.
    put(0, 2);
    return n;
}

void macro_start(int player, int move) {
    if (player < 0 || player > 1 || move < 1 || move > 4) return;
    if (machine_game_resident(fe_machine()) || !frontend::runner.title_reached) return;
    const uint8_t f1 = game_memory()[FIGHTER_P1], f2 = game_memory()[FIGHTER_P1 + 1];
    // Both bytes must be valid fighter numbers, which also keeps the kv_moves index in range.
    if (f1 > 11 || f2 > 11) return;
    MacroPlayer& m = frontend::input.macros[player];
    // A running sequence is never restarted or replaced; the new request is dropped.
    if (m.pos < m.len) return;
    const int fighter = player == 0 ? f1 : f2;
    const uint8_t facing = game_memory()[FACING[size_t(player)]];
    // 0xFF means no mirroring and 0 means mirroring. Any other value falls back to the player
    // index, so player 1 plays the move as written and player 2 mirrored. The choice is fixed for
    // the whole sequence, even if the fighters change sides meanwhile.
    const int mirror = facing == 0xFF ? 0 : facing == 0 ? 1 : player;
    m.pos = 0;
    m.len = macro_build(kv_moves[size_t(fighter)].moves[size_t(move - 1)].input, mirror, m.steps, MACRO_STEPS);
}

void keyboard_words(const uint8_t* keys, uint32_t* p1, uint32_t* p2) {
    uint32_t a = 0, b = 0;
    for (const KeyBit& k : P1_KEYS)
        if (keys[k.key]) a |= k.bit;
    for (const KeyBit& k : P2_KEYS)
        if (keys[k.key]) b |= k.bit;
    // Alt+Return switches full screen, so with Alt down neither Return nor Space counts as Play.
    if (keys[SDL_SCANCODE_LALT] || keys[SDL_SCANCODE_RALT]) a &= ~PAD_PLAY;
    *p1 = a;
    *p2 = b;
}

// Turns held inputs into menu keys. A press at 1000 ms is sent at once; a direction still held
// repeats from 1320 ms and then every 80 ms or so, while the other four inputs act once per press.
// The signed time difference keeps this right when the millisecond counter wraps.
void nav_step(NavState& s, uint32_t held_mask, uint32_t now, int (*send)(int), int (*still_open)()) {
    for (int k = 0; k < NAV_INPUTS; ++k) {
        const bool held = (held_mask >> k) & 1u;
        bool sent = false;
        if (held && !s.held[k]) {
            s.held[k] = 1;
            s.next_rep[k] = now + 320;
            send(NAV_MAP[size_t(k)]);
            sent = true;
        } else if (held && k < 4 && int32_t(now - s.next_rep[k]) >= 0) {
            // Counted from now rather than from the missed deadline, so a slow pass does not cause
            // a burst of repeats.
            s.next_rep[k] = now + 80;
            send(NAV_MAP[size_t(k)]);
            sent = true;
        } else if (!held) {
            s.held[k] = 0;
        }
        if (sent && !still_open()) {
            // Whatever is still pressed must be released before it acts again.
            for (auto& h : s.held) h = 1;
            // Stops here so the remaining inputs are not sent to a menu that has just closed.
            return;
        }
    }
}

// Bit k must match entry k of NAV_MAP, and the directions must stay in bits 0 to 3 because
// nav_step repeats only those. Both controllers are merged, whichever player they are assigned to.
uint32_t nav_held_mask() {
    uint32_t m = 0;
    for (auto* c : frontend::input.controllers) {
        if (!c) continue;
        const int lx = axis(c, SDL_CONTROLLER_AXIS_LEFTX), ly = axis(c, SDL_CONTROLLER_AXIS_LEFTY);
        if (button(c, SDL_CONTROLLER_BUTTON_DPAD_UP) || ly < -AXIS_DIR) m |= 1u << 0;
        if (button(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN) || ly > AXIS_DIR) m |= 1u << 1;
        if (button(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || lx < -AXIS_DIR) m |= 1u << 2;
        if (button(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || lx > AXIS_DIR) m |= 1u << 3;
        if (button(c, SDL_CONTROLLER_BUTTON_A)) m |= 1u << 4;
        if (button(c, SDL_CONTROLLER_BUTTON_B)) m |= 1u << 5;
        if (button(c, SDL_CONTROLLER_BUTTON_LEFTSHOULDER)) m |= 1u << 6;
        if (button(c, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)) m |= 1u << 7;
    }
    return m;
}

void input_pass() {
    // The menu chord: Back + Start, or the right stick pressed.
    int chord = 0;
    for (auto* c : frontend::input.controllers) {
        if (!c) continue;
        if ((button(c, SDL_CONTROLLER_BUTTON_BACK) && button(c, SDL_CONTROLLER_BUTTON_START)) ||
            button(c, SDL_CONTROLLER_BUTTON_RIGHTSTICK))
            chord = 1;
    }
    if (chord && !prev_chord) menu_toggle();
    prev_chord = chord;

    // While the menu is open the controllers move through it.
    if (menu_is_open()) nav_step(frontend::input.menu_nav, nav_held_mask(), fe_clock.ticks_ms(), send_to_menu, menu_still_open);

    // The keyboard first, then each controller adds to the player it is
    // assigned to.
    uint32_t word[2];
    int nkeys = 0;
    const uint8_t* state = SDL_GetKeyboardState(&nkeys);
    uint8_t keys[SDL_NUM_SCANCODES];
    // SDL's array is read only up to the length it reports; latched taps are added on top.
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k) keys[k] = uint8_t((k < nkeys && state[k]) | key_taps[k]);
    keyboard_words(keys, &word[0], &word[1]);
    const int owner[2] = {settings::current.pad1, settings::current.pad2};
    for (int s = 0; s < 2; ++s) {
        // An owner other than 1 or 2 leaves the controller out of the game. Two controllers may
        // share a player, as their bits are ORed.
        if (!frontend::input.controllers[s] || owner[s] < 1 || owner[s] > 2) continue;
        uint32_t b = pad_bits(frontend::input.controllers[s]);
        if (button(frontend::input.controllers[s], SDL_CONTROLLER_BUTTON_BACK)) b &= ~PAD_PLAY;
        word[owner[s] - 1] |= b;
    }

    // Online, every keyboard key and controller of this side drives its own
    // player (the host player 1, the guest player 2); the other port is the
    // other side's.
    const int online_port = online_local_port();
    const int local = online_port == 1 ? 0 : 1;  // index into word[] of this side's player
    if (online_port >= 0) {
        word[local] |= word[1 - local];
        word[1 - local] = 0;
    }
    // Online, both sets of move keys and both controllers start moves for the local player;
    // offline the index is unchanged.
    auto player_of = [&](int p) { return online_port >= 0 ? local : p; };

    // The open menu keeps the game from seeing the pads; otherwise the
    // special-move buttons start their sequences and a running one plays.
    if (menu_is_open()) {
        word[0] = word[1] = 0;
    } else if (!frontend::runner.paused) {
        const int setting[4] = {settings::current.move_lt, settings::current.move_rt, settings::current.move_lb, settings::current.move_rb};
        for (int s = 0; s < 2; ++s) {
            if (!frontend::input.controllers[s]) continue;
            SDL_GameController* c = frontend::input.controllers[s];
            const uint8_t now[4] = {uint8_t(axis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > TRIGGER_ON),
                                    uint8_t(axis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > TRIGGER_ON),
                                    uint8_t(button(c, SDL_CONTROLLER_BUTTON_LEFTSHOULDER)),
                                    uint8_t(button(c, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER))};
            for (int k = 0; k < 4; ++k) {
                if (now[k] && !prev_ctl[s][k] && setting[k] != 0 && (owner[s] == 1 || owner[s] == 2))
                    macro_start(player_of(owner[s] - 1), setting[k]);
                // Recorded even when the setting is 0, so assigning a move to a button already
                // held does not fire it.
                prev_ctl[s][k] = now[k];
            }
        }
        for (int p = 0; p < 2; ++p) {
            for (int k = 0; k < 4; ++k) {
                const uint8_t down = keys[MOVE_KEYS[size_t(p)][size_t(k)]] ? 1 : 0;
                if (settings::current.move_keys && down && !prev_move_key[p][k]) macro_start(player_of(p), k + 1);
                prev_move_key[p][k] = down;
            }
        }
        for (int p = 0; p < 2; ++p) {
            MacroPlayer& m = frontend::input.macros[p];
            // The step replaces the player's own input instead of adding to it, one step per pass.
            // This loop comes after the starts, so a new move plays its first step in the same
            // pass; a pause or an open menu freezes it in place.
            if (m.pos < m.len) word[p] = m.steps[m.pos++];
        }
    }

    // KV_PLAY_AT holds Play for five passes.
    if (loop_env.play_at >= 0 && loop_counter >= loop_env.play_at && loop_counter < loop_env.play_at + 5)
        word[online_port >= 0 ? local : 0] |= PAD_PLAY;

    // The game reads player 1 on port 1 and player 2 on port 0.
    if (online_port >= 0) word[1 - local] = 0;  // a special move of the other player is the other side's
    pad_set(0, word[1]);
    pad_set(1, word[0]);
    // Cleared last, because button() consults the taps throughout the pass; clearing earlier would
    // hide a tap from the move buttons.
    std::memset(key_taps, 0, sizeof key_taps);
    button_taps[0] = button_taps[1] = 0;
}
