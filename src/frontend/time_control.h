#pragma once
// The player's control of time: run-ahead, rewind (F3 held), fast-forward
// (F4 held), frame advance (F6 while paused), the input display (F7) and
// replays (F8 records; --replay FILE or the EXTRA tab plays one).
#include <SDL.h>

#include <cstdint>
#include <string>

// After the machine has booted: the rewind ring from the settings, and the
// replay named on the command line (--replay FILE) or by KV_REPLAY.
void tc_start(const char* replay);
// A key press while the menu is closed; 1 when it was one of ours.
int tc_hotkey(SDL_Scancode sc);
// The frames of an unpaused pass (the real frame, run-ahead, rewinding or
// fast-forward), their sound queued and the picture presented.
void tc_play();
// A paused pass: 1 when F6 asked for a frame and it was run and presented.
int tc_paused_pass();
// Every emulated frame of the runner goes through here: replay playback
// and recording see each one.
void tc_run_frames(int count);

// Plays a replay file from the start state it holds; 0 (and a window title
// that says why, and *why the reason's Italian text) when it is refused, and
// then nothing has changed.
int tc_play_replay(const char* path, const char** why = nullptr);
// Before the machine leaves its timeline (a slot or the boot state loaded):
// the host writes held so far are the kept frames' and go to their files; a
// replay's are forgotten.
void tc_settle_host_writes();
// The machine's timeline was replaced (an online session began or ended):
// rewinding starts again from the current frame.
void tc_forget_rewind();
// A free name for a new replay in the data folder's replays/ (made if
// missing): kv_<date>_<time><suffix>.kvr, numbered when taken.
std::string tc_new_replay_path(const char* suffix);
// At the end of the runner: a recording still running is written; with
// KV_DIGEST the log gets "digest=<16 hex digits>" of the machine.
void tc_finish();
// 1 while a replay plays; its pads replace the player's.
int tc_replay_playing();
void tc_replay_end();

// The input display: on or off, and both ports' words of the last frames,
// newest first.
inline constexpr int TC_INPUT_HISTORY = 40;
extern int tc_input_display_on;
// words[i][port] for the i-th newest frame; returns how many there are.
int tc_input_history(uint32_t (*words)[2], int max);
