// The four save slots, restarting from the boot state, quitting.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "frontend/frontend.h"
#include "lang/lang.h"
#include "machine/state_file.h"
#include "menu/menu.h"

namespace {

char slot_info_buf[4][80];

// "saves/statoN.kvs" in the data folder; false when it does not fit.
bool slot_path(int slot, char (&out)[1200]) {
    int n = std::snprintf(out, sizeof out, "%s/saves/stato%d.kvs", datadir, slot);
    return n > 0 && n < static_cast<int>(sizeof out);
}

void slot_message(const char* format, int slot) {
    char msg[200];
    std::snprintf(msg, sizeof msg, tr(format), slot);
    menu_message(msg);
}

}  // namespace

const char* fe_slot_info(int slot) {
    char path[1200];
    if (slot < 1 || slot > 4 || !slot_path(slot, path)) return nullptr;
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    std::time_t t = st.st_mtime;
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &t) != 0) return nullptr;
#else
    if (!localtime_r(&t, &local)) return nullptr;
#endif
    char* buf = slot_info_buf[slot - 1];
    if (std::strftime(buf, sizeof slot_info_buf[0], tr("salvato il %d/%m alle %H:%M"), &local) == 0) return nullptr;
    return buf;
}

void fe_save_state(int slot) {
    char path[1200];
    bool ok = slot >= 1 && slot <= 4 && slot_path(slot, path);
    if (ok) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(datadir) / "saves", ec);
        ok = machine_state_file(path, 1) != 0;
    }
    slot_message(ok ? "Stato salvato nello slot %d" : "Non riesco a scrivere lo slot %d", slot);
}

void fe_load_state(int slot) {
    char path[1200];
    if (slot >= 1 && slot <= 4 && slot_path(slot, path) && machine_state_file(path, 0)) {
        slot_message("Stato dello slot %d caricato", slot);
        if (menu_is_open()) menu_toggle();
    } else {
        slot_message("Lo slot %d e' vuoto", slot);
    }
}

void fe_restart() {
    if (machine_state_file(boot_state, 0) && menu_is_open()) menu_toggle();
}

void fe_quit() { want_quit = 1; }
