#pragma once
// Whether the video system SDL started can show a window to anyone. Without
// a display SDL falls back to its offscreen driver and a program would run
// unseen; both programs refuse to start then.
#include <cstddef>

// The environment variable that lets a program run on SDL's offscreen or
// dummy driver anyway (in-process tests and tools that draw unseen).
inline constexpr const char* kAllowNoDisplayVar = "KV_ALLOW_NO_DISPLAY";

// True, with the reason in out (English, for the log), when no window can
// be shown: the video system did not start, or it runs on SDL's offscreen or
// dummy driver. False when it can, or when `allowed` (kAllowNoDisplayVar).
// video_ok: SDL's video system started; driver: SDL's current video driver
// (null when none); sdl_error: SDL's error text when it did not start;
// has_display: DISPLAY or WAYLAND_DISPLAY is set (always true on Windows).
bool display_problem(bool video_ok, const char* driver, const char* sdl_error, bool has_display,
                     bool allowed, char* out, std::size_t n);

// Reads the environment for display_problem: DISPLAY / WAYLAND_DISPLAY on
// Linux, always true elsewhere.
bool display_variables_set();
// kAllowNoDisplayVar is set to a non-empty value.
bool display_check_disabled();
