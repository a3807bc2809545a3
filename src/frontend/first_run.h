#pragma once
// The first run's pieces, exposed for their tests.
struct SDL_Window;
struct SDL_Renderer;

// The installation window and its renderer; they exist only while installing.
namespace frontend {
extern SDL_Window* install_window;
extern SDL_Renderer* install_renderer;
}  // namespace frontend

// The disc image named on the command line: the last argument after the
// program's name that is longer than 4 characters and ends in ".cue" in any
// letter case; null when there is none.
const char* first_run_cue_argument(int argc, char** argv);

// The installation's progress callback: window title and bar.
void progress(const char* stage, double fraction);

// The longest quoted program path the desktop shortcut takes.
inline constexpr int kShortcutPathMax = 517;
// The desktop shortcut to the running program (after an installation).
void first_run_shortcut();
