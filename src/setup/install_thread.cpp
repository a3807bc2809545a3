// The installation worker: copies the programs beside the installer, installs
// the player's disc into the data folder, seeds the settings file, brings in
// the player's pictures and makes the desktop shortcut.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "install/install.h"
#include "lang/lang.h"
#include "platform/platform.h"
#include "setup/setup.h"

namespace setup {

namespace fs = std::filesystem;

namespace {

void report(double fraction, const char* message) {
    SDL_LockMutex(mtx);
    progress = fraction;
    std::snprintf(lastline, sizeof lastline, "%s", message);
    SDL_UnlockMutex(mtx);
}

int fail(const char* message) {
    SDL_LockMutex(mtx);
    std::snprintf(fail_msg, sizeof fail_msg, "%s", message);
    state = STATE_FAILED;
    SDL_UnlockMutex(mtx);
    return 0;
}

std::string join(const char* folder, const char* name) { return std::string(folder) + SEP + name; }

// The extension of the file's own name (".jpg" when it has none).
std::string extension_of(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    if (!dot || !dot[1] || std::strlen(dot) > 16) return ".jpg";
    return dot;
}

}  // namespace

std::string program_source(const char* folder, const char* name) {
    std::string from = std::string(folder) + name;
#ifndef _WIN32
    // Installed from the package, the runner is /usr/games/kelvaro beside
    // /usr/games/kelvaro-setup and the texts are in /usr/share/doc/kelvaro.
    std::error_code ec;
    if (fs::exists(from, ec)) return from;
    const bool readme = std::strcmp(name, "README.txt") == 0 || std::strcmp(name, "LEGGIMI.txt") == 0;
    const std::string packaged = std::strcmp(name, PROGRAM_NAME) == 0 ? std::string(folder) + "kelvaro"
                                 : readme ? std::string(folder) + "../share/doc/kelvaro/README.Debian"
                                          : std::string(folder) + "../share/doc/kelvaro/" + name;
    if (fs::exists(packaged, ec)) return packaged;
#endif
    return from;
}

void on_progress(const char* text, double fraction) {
    SDL_LockMutex(mtx);
    progress = fraction * 0.9 + 0.05;
    if (text) std::snprintf(lastline, sizeof lastline, "%s", text);
    SDL_UnlockMutex(mtx);
}

void make_dirs(const char* path) {
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
}

bool copy_file(const char* from, const char* to) {
    std::error_code ec;
    // Copying a file onto itself would empty it first: the same file reached by
    // another name (the installer's own folder, a link) is already in place.
    if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) return true;

    std::FILE* in = std::fopen(from, "rb");
    if (!in) return false;
    // A fresh temporary file, never one a stale link of that name points to.
    const std::string part = std::string(to) + ".kvpart";
    fs::remove(part, ec);
    std::FILE* out = std::fopen(part.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    static char block[64 * 1024];  // only the worker copies
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, in);
        if (got && std::fwrite(block, 1, got, out) != got) {
            ok = false;
            break;
        }
        if (got < sizeof block) {
            if (std::ferror(in)) ok = false;
            break;
        }
    }
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    if (ok) {
        // The runner must stay runnable: the copy keeps the source's permissions.
        fs::permissions(part, fs::status(from, ec).permissions(), ec);
        ec.clear();
        fs::rename(part, to, ec);
        ok = !ec;
    }
    if (!ok) fs::remove(part, ec);
    return ok;
}

int install_thread(void*) {
    make_dirs(dest);
    report(0.05, "Copio il programma...");

    for (const ProgramFile& f : files) {
        const std::string from = program_source(here, f.name);
        if (!copy_file(from.c_str(), join(dest, f.name).c_str()) && f.fail_msg) return fail(f.fail_msg);
    }

    const std::string data = join(dest, "Kelvaro_data");
    make_dirs(data.c_str());
    install_translate = tr;
    // KV_SETUP_HOLD: the disc is read only once that file is gone (for
    // tests that look at the window half-way).
    if (const char* hold = std::getenv("KV_SETUP_HOLD"))
        for (std::error_code ec; std::filesystem::exists(hold, ec);) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (const char* err = install_from_cue(src, data.c_str(), on_progress)) return fail(err);

    // A first settings file; one already there keeps the player's settings.
    const std::string ini_path = join(dest, "kv.ini");
    std::error_code ec;
    if (std::FILE* ini = fs::exists(ini_path, ec) || ec ? nullptr : std::fopen(ini_path.c_str(), "wb")) {
        std::fprintf(ini, "[sistema]\nlanguage=%d\nui_language=%d\n", lang, ui_lang);
        std::fclose(ini);
    }

    const std::string extra = join(data.c_str(), "extra");
    for (std::size_t k = 0; k < 4; ++k) {
        const char* path = exf[k];
        if (!path[0]) continue;
        report(0.95, "Copio copertina, disco e manuale...");
        make_dirs(extra.c_str());
        const std::string ext = extension_of(path);
        if (is_ext(ext.c_str(), ".pdf"))
            pdf_extract_jpegs(path, extra.c_str(), nm[k]);
        else
            copy_file(path, (join(extra.c_str(), nm[k]) + ext).c_str());
    }

    bool shortcut_failed = false;
    if (shortcut) {
        report(0.95, "Creo il collegamento sul desktop...");
        shortcut_failed = !plat_make_shortcut(join(dest, PROGRAM_NAME).c_str(), dest, 20000);
        std::fprintf(stderr, shortcut_failed ? "[setup] collegamento sul desktop non creato\n"
                                             : "[setup] collegamento sul desktop creato\n");
    }

    SDL_LockMutex(mtx);
    state = STATE_DONE;
    progress = 1;
    std::snprintf(lastline, sizeof lastline, "%s",
                  shortcut_failed ? kInstalledWithoutShortcut
                                  : "Installato. I dati vengono dal tuo CD: il programma non ne contiene.");
    SDL_UnlockMutex(mtx);
    return 0;
}

}  // namespace setup
