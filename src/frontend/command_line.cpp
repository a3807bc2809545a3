/*
 * Turns the program's arguments into a CommandLine and answers the ones that end in text instead
 * of a game. Parsing prints nothing: it records an action, the option values and, on an error, the
 * offending option with flags that later select the message. command_line_answer then prints help,
 * version or error and gives an exit code, or -1 when the start should go on. The texts exist in
 * Italian and English and are chosen at the moment of printing, so ui_lang has to be set before
 * that and not before parsing.
 */
#include "frontend/command_line.h"

#include <cstring>

#include "lang/lang.h"
#include "platform/platform.h"
#include "version/version.h"

namespace {

// Texts of the command line, kept here rather than in the interface table:
// they are read in a terminal, long and only by this module.
struct Text {
    // These strings serve as printf formats, so both languages need the same placeholders in the
    // same order, and a literal percent sign has to be doubled.
    const char* it;
    const char* en;
};
// Any language number other than 0 gets English.
const char* pick(const Text& t) { return ui_lang == 0 ? t.it : t.en; }

// The first placeholder is the program name, the second the user's data folder.
constexpr Text kUsage = {
    "Uso: %s [OPZIONE]... [DISCO.cue]\n"
    "Gioca con l'immagine del CD del giocatore (BIN/CUE). Con DISCO.cue il gioco\n"
    "viene prima installato da quell'immagine (anche sopra un gioco già installato);\n"
    "senza, parte il gioco installato, o la prima esecuzione chiede il file .cue.\n"
    "\n"
    "  --fullscreen   a schermo intero, solo per questo avvio\n"
    "  --windowed     in una finestra, solo per questo avvio\n"
    "  --data CARTELLA  la cartella dei dati del gioco (come la variabile KV_DATA)\n"
    "  --replay FILE  riproduce un replay (.kvr)\n"
    "  --host [PORTA] ospita una partita in rete (porta UDP, quella di kv.ini se manca: 7845)\n"
    "  --join INDIRIZZO[:PORTA]  si unisce alla partita di chi ospita\n"
    "  -h, --help     questo testo\n"
    "  --version      la versione del programma\n"
    "  --             quello che segue è il disco, anche se comincia con -\n"
    "\n"
    "Nel gioco: F1 o Esc il menu, F5/F9 salva/carica lo slot, F11 schermo intero,\n"
    "F12 una foto dello schermo, P pausa (in rete per tutti e due), F10 lo stato\n"
    "della partita in rete.\n"
    "I dati e kv.ini stanno accanto al programma, oppure, se quella cartella non\n"
    "si può scrivere, nella cartella dell'utente (%s).\n",
    "Usage: %s [OPTION]... [DISC.cue]\n"
    "Plays the game from the player's own CD image (BIN/CUE). With DISC.cue the game\n"
    "is first installed from that image (also over a game installed already);\n"
    "without it the installed game starts, or the first start asks for the .cue file.\n"
    "\n"
    "  --fullscreen   fullscreen, for this start only\n"
    "  --windowed     in a window, for this start only\n"
    "  --data DIR     the game's data folder (as the KV_DATA variable)\n"
    "  --replay FILE  plays a replay (.kvr)\n"
    "  --host [PORT]  hosts an online match (UDP port, kv.ini's when left out: 7845)\n"
    "  --join ADDRESS[:PORT]  joins the match of the one hosting\n"
    "  -h, --help     this text\n"
    "  --version      the program's version\n"
    "  --             what follows is the disc, even when it starts with -\n"
    "\n"
    "In the game: F1 or Esc the menu, F5/F9 save/load the slot, F11 fullscreen,\n"
    "F12 a screenshot, P pause (online for both players), F10 the online\n"
    "match's status.\n"
    "The data and kv.ini are kept beside the program or, when that folder cannot\n"
    "be written, in the user's folder (%s).\n",
};
constexpr Text kUnknown = {"%s: opzione sconosciuta: %s\n", "%s: unknown option: %s\n"};
constexpr Text kMissing = {"%s: manca il valore dell'opzione %s\n", "%s: the option %s needs a value\n"};
constexpr Text kBadValue = {"%s: valore non valido per %s\n", "%s: the option %s has a value that is not valid\n"};
constexpr Text kNoDisplay = {
    "Kelvaro CD32 non ha uno schermo su cui aprire la finestra (%s).\n"
    "Avvialo da una sessione grafica.",
    "Kelvaro CD32 has no display to open its window on (%s).\n"
    "Start it from a desktop session."};
constexpr Text kTry = {"Le opzioni: %s --help\n", "For the options: %s --help\n"};

bool is(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

// A port number 1-65535, digits only; 0 otherwise.
int port_of(const char* s) {
    // Port 0 is refused too, because its value is the same as the failure result.
    if (!s || !*s) return 0;
    long v = 0;
    for (const char* p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        v = v * 10 + (*p - '0');
        // Checked after every digit, so v never passes 655359 and a long run of digits cannot
        // overflow it: "65536" reaches 6553, then 65536, and is refused.
        if (v > 65535) return 0;
    }
    return int(v);
}

// Tests the form only and leaves the range to port_of. So "--host 70000" takes 70000 as its port
// and reports a bad value, instead of treating it as the disc.
bool digits_only(const char* s) {
    if (!s || !*s) return false;
    for (const char* p = s; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

}  // namespace

// Errors return at once, so the first one is reported. For an unknown option, bad points into
// argv, which must outlive the result.
CommandLine parse_command_line(int argc, char** argv) {
    CommandLine cl;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!a) continue;
        // The last disc named wins. After "--" even "--version" lands here, while a lone "-"
        // before it is an unknown option.
        if (options_end || a[0] != '-') {
            cl.disc = a;
            continue;
        }
        if (is(a, "--")) {
            options_end = true;
        } else if (is(a, "-h") || is(a, "--help")) {
            // Between help and version the first one given stays. Parsing goes on, so an error
            // further along still replaces either.
            if (cl.action == CommandLine::Run) cl.action = CommandLine::Help;
        } else if (is(a, "--version")) {
            if (cl.action == CommandLine::Run) cl.action = CommandLine::Version;
        } else if (is(a, "--fullscreen")) {
            cl.fullscreen = 1;
        } else if (is(a, "--windowed")) {
            cl.fullscreen = 0;
        } else if (is(a, "--data") || std::strncmp(a, "--data=", 7) == 0) {
            // The character after the name tells the two forms apart: in "--data=x" a[6] is '=',
            // in plain "--data" it is the terminator. The second form consumes the next argument
            // whatever it looks like, even one that starts with a dash.
            const char* value = a[6] == '=' ? a + 7 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!value || !value[0]) {
                cl.action = CommandLine::Bad;
                cl.bad = "--data";
                cl.bad_missing_value = true;
                return cl;
            }
            cl.data = value;
        } else if (is(a, "--replay") || std::strncmp(a, "--replay=", 9) == 0) {
            const char* value = a[8] == '=' ? a + 9 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!value || !value[0]) {
                cl.action = CommandLine::Bad;
                cl.bad = "--replay";
                cl.bad_missing_value = true;
                return cl;
            }
            cl.replay = value;
        } else if (is(a, "--host") || std::strncmp(a, "--host=", 7) == 0) {
            // The port is optional: a following argument of digits only is it.
            const char* value = a[6] == '=' ? a + 7 : (i + 1 < argc && digits_only(argv[i + 1]) ? argv[++i] : nullptr);
            // -1 means hosting without a port given, and 0 marks a refused one. "--host game.cue"
            // gives -1 and leaves game.cue to be read as the disc; "--host=" has an empty value
            // and is refused.
            cl.host_port = value ? port_of(value) : -1;
            if (!cl.host_port) {
                cl.action = CommandLine::Bad;
                cl.bad = "--host";
                cl.bad_value = true;
                return cl;
            }
        } else if (is(a, "--join") || std::strncmp(a, "--join=", 7) == 0) {
            const char* value = a[6] == '=' ? a + 7 : (i + 1 < argc ? argv[++i] : nullptr);
            if (!value || !value[0]) {
                cl.action = CommandLine::Bad;
                cl.bad = "--join";
                cl.bad_missing_value = true;
                return cl;
            }
            cl.join = value;
        } else {
            cl.action = CommandLine::Bad;
            cl.bad = a;
            return cl;
        }
    }
    // Hosting and joining exclude each other. Tested after the loop so that their order doesn't
    // matter; a request for help or version is still answered.
    if (cl.action == CommandLine::Run && cl.host_port && cl.join) {
        cl.action = CommandLine::Bad;
        cl.bad = "--join";
        cl.bad_value = true;
    }
    return cl;
}

// Writes the last path component without its .exe ending, cut to fit n bytes with the terminator:
// "C:\games\kv.exe" gives "kv". With n of 0 the buffer is left untouched.
char* program_name_of(const char* argv0, char* out, unsigned n) {
    if (!n) return out;
    const char* name = argv0 && argv0[0] ? argv0 : "Kelvaro";
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    std::size_t len = std::strlen(name);
    // The length must exceed 4, so a file named just ".exe" keeps its name.
    if (len > 4 && (std::strcmp(name + len - 4, ".exe") == 0 || std::strcmp(name + len - 4, ".EXE") == 0)) len -= 4;
    // A path that ends in a separator leaves nothing after it.
    if (len == 0) name = "Kelvaro", len = 7;
    if (len >= n) len = n - 1;
    std::memcpy(out, name, len);
    out[len] = 0;
    return out;
}

void print_usage(std::FILE* f, const char* program) {
#ifdef _WIN32
    // Passed as an argument and not as part of the format, so its percent signs print as they are.
    const char* user_folder = "%APPDATA%\\Kelvaro\\CD32";
#else
    const char* user_folder = "~/.local/share/Kelvaro/CD32";
#endif
    std::fprintf(f, pick(kUsage), program, user_folder);
}

void print_version(std::FILE* f, const char* program) {
    char name[200], line[300];
    std::snprintf(name, sizeof name, "%s (Kelvaro CD32)", program);
    std::fprintf(f, "%s\n", kv_version_line(line, sizeof line, name));
}

void print_bad_option(std::FILE* f, const char* program, const CommandLine& cl) {
    // A missing value takes precedence over a bad one, and with neither flag set the option is
    // unknown. All three formats take the program, then the option.
    std::fprintf(f, pick(cl.bad_missing_value ? kMissing : cl.bad_value ? kBadValue : kUnknown), program, cl.bad ? cl.bad : "");
    std::fprintf(f, pick(kTry), program);
}

void no_display_text(char* out, unsigned n, const char* why) {
    // The result is cut to n bytes; a null reason leaves the brackets empty.
    if (n) std::snprintf(out, n, pick(kNoDisplay), why ? why : "");
}

// Returns -1 to carry on, 0 when the text was written, 1 when writing it failed and 2 for a bad
// command line.
int command_line_answer(const CommandLine& cl, const char* argv0) {
    if (cl.action == CommandLine::Run) return -1;
    char program[200];
    program_name_of(argv0, program, sizeof program);
    plat_attach_console();
    switch (cl.action) {
    case CommandLine::Help:
        print_usage(stdout, program);
        // Output may sit in the buffer until now, so a full disk or closed pipe can first show up
        // in this flush.
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Version:
        print_version(stdout, program);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Bad:
        print_bad_option(stderr, program, cl);
        return 2;
    case CommandLine::Run:
        break;
    }
    return -1;
}
