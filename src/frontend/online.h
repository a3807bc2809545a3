#pragma once
// Online play in the runner: hosting or joining a match (the ONLINE tab,
// --host and --join), the session's frames in the loop, its pause, its status
// line (F10), the features it turns off, its recording, and its end.  The
// host is player 1 (game port 1), the guest player 2 (game port 0).
#include <SDL.h>

#include <cstddef>
#include <cstdint>

// Whether this build has online play (the network module).
int online_available();

// Starts hosting on `port` or joining `address` ("HOST", "HOST:PORT",
// "[v6]:PORT"); the set-up runs beside the loop and the game waits for it.
// A session already running or being set up is kept.
void online_host(int port);
void online_join(const char* address);
// Leaves the match (or gives up its set-up); the machine plays on locally.
void online_leave();

// A session is being set up or played: the loop calls online_pass instead
// of its own play.
int online_active();
// Held by the loop for a whole pass: while a session is being set up, its
// thread takes the machine (the host's start state, the guest's loading of
// it) only between passes.  A set-up started before the loop or within a
// pass waits for that pass's end.
struct OnlinePassTurn {
    OnlinePassTurn();
    ~OnlinePassTurn();
    OnlinePassTurn(const OnlinePassTurn&) = delete;
    OnlinePassTurn& operator=(const OnlinePassTurn&) = delete;
};
// The game port of this side's player while a session runs, else -1.
int online_local_port();
// One pass of the loop while online_active: the network, one session frame
// (or none while waiting or paused), its sound and the picture.  1 when a
// frame was shown, whose sound then paces the loop; otherwise the loop
// keeps time by the clock.
int online_pass();
// A key press while the menu is closed and a session is active; 1 when it
// was taken (P pauses both sides, F10 the status line, Esc gives up a
// set-up, the features that would part the two machines say why not).
int online_hotkey(SDL_Scancode sc);
// For the runner's own actions (slots, restart): 1, with a notice, when a
// session forbids them now.
int online_refuses_machine_change();
// A slot was loaded or the game restarted after a session: the guest's
// own save folder is the game's again.
void online_machine_replaced();
// The menu's status text (already translated).
const char* online_status();
// The status line shown on F10 during a session; null when hidden.
const char* online_status_line();
// The other side paused the match: the text over the picture, else null.
const char* online_pause_text();
// At the end of the runner: the session ends politely and is recorded.
void online_shutdown();
