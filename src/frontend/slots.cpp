// The four save slots, restarting from the boot state, quitting. Every save
// and load says what really happened: in the menu's message line, in the
// window title and over the picture (fe_notice).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "frontend/fe_internal.h"
#include "frontend/frontend.h"
#include "frontend/time_control.h"
#include "frontend/online.h"
#include "lang/lang.h"
#include "machine/state_file.h"
#include "menu/menu.h"

namespace {

char slot_info_buf[4][80];

// "saves/statoN.kvs" in the data folder; false when it does not fit.
bool slot_path(int slot, char (&out)[1200]) {
    int n = std::snprintf(out, sizeof out, "%s/saves/stato%d.kvs", frontend::runner.data_folder, slot);
    return n > 0 && n < static_cast<int>(sizeof out);
}

// The outcome in the menu, the title and over the picture. The title of a
// success keeps its own longer text.
void slot_outcome(const char* format, int slot, const char* title_format) {
    char msg[200];
    std::snprintf(msg, sizeof msg, tr(format), slot);
    menu_message(msg);
    char title[240];
    if (title_format)
        std::snprintf(title, sizeof title, tr(title_format), slot);
    else
        std::snprintf(title, sizeof title, "Kelvaro CD32 - %s", msg);
    fe_notice(title, msg);
}

}  // namespace

WriteFailure write_failure_of(int error) {
    switch (error) {
    case ENOSPC:
    case EFBIG:  // the file may grow no further: as full as a disk for the player
#ifdef EDQUOT
    case EDQUOT:
#endif
        return WriteFailure::disk_full;
    case EACCES:
    case EPERM:
    case EROFS:
        return WriteFailure::read_only;
    default:
        return WriteFailure::other;
    }
}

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
    if (online_refuses_machine_change()) return;
    char path[1200];
    if (slot < 1 || slot > 4 || !slot_path(slot, path)) {
        slot_outcome("Non riesco a scrivere lo slot %d", slot, nullptr);
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(frontend::runner.data_folder) / "saves", ec);
    errno = 0;
    if (machine_state_file(path, 1)) {
        slot_outcome("Stato salvato nello slot %d", slot, "Kelvaro CD32 - stato salvato nello slot %d (F9 per ricaricarlo)");
        return;
    }
    const int why = errno;
    std::fprintf(stderr, "[slot] salvataggio nello slot %d non riuscito: %s\n", slot, std::strerror(why));
    switch (write_failure_of(why)) {
    case WriteFailure::disk_full:
        slot_outcome("Non riesco a salvare nello slot %d: disco pieno", slot, nullptr);
        break;
    case WriteFailure::read_only:
        slot_outcome("Non riesco a salvare nello slot %d: cartella in sola lettura", slot, nullptr);
        break;
    default:
        slot_outcome("Non riesco a scrivere lo slot %d", slot, nullptr);
        break;
    }
}

void fe_load_state(int slot) {
    if (online_refuses_machine_change()) return;
    char path[1200];
    const bool named = slot >= 1 && slot <= 4 && slot_path(slot, path);
    std::error_code ec;
    // Anything at the slot's name that does not load is damaged, a folder
    // or a FIFO as well; only a missing file is an empty slot.
    if (!named || !std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        slot_outcome("Lo slot %d è vuoto", slot, nullptr);
        return;
    }
    tc_settle_host_writes();
    if (!machine_state_file(path, 0)) {
        slot_outcome("Lo slot %d è danneggiato", slot, nullptr);
    } else {
        online_machine_replaced();
        slot_outcome("Stato dello slot %d caricato", slot, "Kelvaro CD32 - slot %d caricato");
        if (menu_is_open()) menu_toggle();
    }
}

void fe_restart() {
    if (online_refuses_machine_change()) return;
    tc_settle_host_writes();
    if (!machine_state_file(frontend::runner.boot_state_path, 0)) return;
    online_machine_replaced();
    if (menu_is_open()) menu_toggle();
}

void fe_quit() { frontend::runner.quit_requested = 1; }
