/*
 * Judges from values passed in whether a started video system is visible, and writes the reason
 * into the caller's buffer. Only the two small functions at the end read the environment; their
 * results are meant to be passed in as has_display and allowed.
 */
#include "platform/display_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool set_and_not_empty(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0];
}

}  // namespace

bool display_problem(bool video_ok, const char* driver, const char* sdl_error, bool has_display,
                     bool allowed, char* out, std::size_t n) {
    if (n) out[0] = 0;
    if (allowed) return false;
    const bool unseen = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (video_ok && !unseen) return false;
    // A missing display is tested first: with video_ok false and has_display false the text names
    // the variables, not SDL's error.
    if (!has_display)
        std::snprintf(out, n, "neither DISPLAY nor WAYLAND_DISPLAY is set");
    else if (!video_ok)
        std::snprintf(out, n, "the video system did not start: %s", sdl_error && sdl_error[0] ? sdl_error : "?");
    else
        std::snprintf(out, n, "only SDL's %s video driver is available, which shows no window", driver);
    return true;
}

bool display_variables_set() {
#ifdef _WIN32
    return true;
#else
    return set_and_not_empty("DISPLAY") || set_and_not_empty("WAYLAND_DISPLAY");
#endif
}

bool display_check_disabled() { return set_and_not_empty(kAllowNoDisplayVar); }
