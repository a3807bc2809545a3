#pragma once
// The installer: one fixed window drawn with the SDL 2D renderer, a form, and a
// worker thread that copies the programs and installs the player's disc.
#include <SDL.h>
#include <stb_truetype.h>

#include <array>
#include <span>
#include <string>
#include <cstdint>
#include <vector>

namespace setup {

// ---- Window, drawing and widgets -------------------------------------------

inline constexpr int WIN_W = 960;
inline constexpr int WIN_H = 760;

// Colours packed as red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return r | g << 8 | b << 16 | a << 24;
}
inline constexpr uint32_t BRONZE = rgb(214, 158, 82);
inline constexpr uint32_t BRONZE_D = rgb(140, 104, 60);
inline constexpr uint32_t BLUE = rgb(70, 140, 255);
inline constexpr uint32_t FIRE = rgb(240, 96, 30);
inline constexpr uint32_t GOLD = rgb(255, 206, 110);
inline constexpr uint32_t WHITE = rgb(232, 234, 245);
inline constexpr uint32_t GREY = rgb(140, 150, 175);
inline constexpr uint32_t OKC = rgb(150, 220, 150);
inline constexpr uint32_t ERRC = rgb(255, 120, 100);

inline constexpr int FONT_SLOTS = 8;
inline constexpr int ATLAS = 1024;
inline constexpr int FIRST_CP = 32;
inline constexpr int GLYPHS = 224;  // code points 32 ... 255

struct Font {
    SDL_Texture* tex = nullptr;
    std::array<stbtt_bakedchar, GLYPHS> glyphs{};
    int px = 0;
    int ascent = 0;
    const unsigned char* data = nullptr;
};

extern SDL_Window* win;
extern SDL_Renderer* ren;
extern SDL_Texture* bg;
extern SDL_Texture* logo_tex;
extern int logo_w, logo_h;
extern std::array<Font, FONT_SLOTS> fonts;
extern int nfonts;
extern int mx, my;
extern bool clicked;

// The background picture, 960 x 760 pixels of 0xAARRGGBB.
std::vector<uint32_t> background_pixels();
// Window, renderer, background, logo and icon. false when no window could be made.
bool window_open();
void window_close();
// Bakes nothing, draws nothing: the renderer the drawing operations use (tests
// give a software renderer on a surface).
void use_renderer(SDL_Renderer* r);
// Forgets every cached font (their textures belong to the renderer).
void fonts_reset();

// The installer's own texts first, then the shared table.
const char* ui_tr(const char* text);
// Code points of a UTF-8 text, each outside 32 ... 255 given as '?'.
std::vector<int> code_points(const char* text);

Font* font(const unsigned char* data, int px);
Font* body(int px);
Font* title(int px);
void fill(int x, int y, int w, int h, uint32_t colour);
void frame(int x, int y, int w, int h, uint32_t colour, int t);
void text(Font* f, int x, int y, const char* s, uint32_t colour);
int text_w(Font* f, const char* s);
// The text text_fit draws: as is when it fits, else shortened in its middle.
std::string text_fit_string(Font* f, int maxw, const char* s);
void text_fit(Font* f, int x, int y, int maxw, const char* s, uint32_t colour);
void text_wrap(Font* f, int x, int y, int width, const char* s, uint32_t colour, int line_h);
void field(int y, const char* s, const char* placeholder);
bool button(int x, int y, int w, int h, const char* label, bool enabled, bool big);
// Draws the whole window for the current state; true when the player asked to leave.
bool draw();

// ---- Flow and installation ---------------------------------------------------

inline constexpr int PATH_MAX_BYTES = 1200;
inline constexpr int STATE_IDLE = 0, STATE_INSTALLING = 1, STATE_DONE = 2, STATE_FAILED = 3;

#ifdef _WIN32
inline constexpr char SEP = '\\';
#else
inline constexpr char SEP = '/';
#endif

// A program file copied from beside the installer; a non-null message makes
// its failure end the installation.
struct ProgramFile {
    const char* name;
    const char* fail_msg;
};
extern const std::span<const ProgramFile> files;
extern const char* const PROGRAM_NAME;  // the runner's file name
extern const std::array<const char*, 4> lab;
extern const std::array<const char*, 4> nm;
extern const std::array<const char*, 3> lang_names;

extern char here[PATH_MAX_BYTES];
extern char dest[PATH_MAX_BYTES];
extern char src[PATH_MAX_BYTES];
extern bool src_ok;
extern char src_info[600];
extern char src_err[600];
extern char exf[4][PATH_MAX_BYTES];
extern int lang;
extern bool lang_touched;
extern bool shortcut;
extern int state;
extern double progress;
extern char lastline[600];
extern char fail_msg[700];
extern SDL_mutex* mtx;
extern int shown_state;  // the state the last draw showed

// Program-wide state back to its start values (tests run several forms).
void form_reset();
void set_source(const char* path);
// The destination for a folder the player chose: the folder itself when it
// already names the game's folder, else the game's folder inside it.
// false (dest unchanged) when the result would not fit.
bool dest_from_choice(const char* chosen, char* out, std::size_t n);
bool pickf(char* out, bool folder, const char* title, int type);
// One window event; false when it asks the program to end.
bool handle_event(const SDL_Event& e);
// Form actions, as the window's buttons run them.
void act_ui_lang();
void act_pick_source();
void act_pick_dest();
void act_game_lang(int step);
void act_toggle_shortcut();
void act_extra(int slot);
void act_help();
void act_install();
void act_back();
void act_play();
// Locked reads for the window.
int current_state();

// The final line when the desktop shortcut asked for could not be made.
inline constexpr const char* kInstalledWithoutShortcut =
    "Installato, ma il collegamento sul desktop non si è potuto creare. I dati vengono dal tuo CD.";
// The message of a Help button that could not open the read-me (a format
// with the read-me's path).
inline constexpr const char* kHelpNotOpened = "Non riesco ad aprire il testo di aiuto. Lo trovi qui:\n%s";
// Where the installer copies the file `name` from: beside it (`folder`,
// ending in a separator), or where the Linux package keeps it.
std::string program_source(const char* folder, const char* name);
void on_progress(const char* text, double fraction);
int install_thread(void*);
// Copies in 64 KiB blocks through a temporary name renamed into place; a target
// that is the source itself (reached by any path) is left as it is.
bool copy_file(const char* from, const char* to);
void make_dirs(const char* path);

// The command line: a disc image, --help, --version.
struct SetupArgs {
    enum Action { Run, Help, Version, Bad };
    Action action = Run;
    const char* disc = nullptr;  // the last argument that is not an option
    const char* bad = nullptr;   // the unknown option
};
SetupArgs parse_setup_args(int argc, char** argv);
// Prints the answer to Help, Version or Bad and returns the exit status
// (0, or 2 for Bad); -1 for Run.
int setup_answer(const SetupArgs& a, const char* argv0);

// The program: start-up, event loop, exit code.
int setup_main(int argc, char** argv);

}  // namespace setup
