// The host layer on Windows: the common dialogs, the shell's folder browser,
// the shortcut made by PowerShell through WScript.Shell, ShellExecute.
// Paths cross this layer in the system's ANSI code page, as the rest of the
// program opens files with the C runtime.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/shortcut_text.h"

namespace {

// The longest quoted path the shortcut command takes, and the command.
constexpr std::size_t kShortcutQuotedMax = 517;
constexpr std::size_t kShortcutCommandMax = 4096;

std::wstring widen(const char* s, UINT cp) {
    int n = MultiByteToWideChar(cp, 0, s, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(cp, 0, s, -1, w.data(), n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}

// UTF-16 to the code page; false when a character has no exact form there
// (a best-fit substitute would name a different file).
bool narrow(const wchar_t* w, UINT cp, std::string& out) {
    BOOL lossy = FALSE;
    BOOL* lossy_p = cp == CP_UTF8 ? nullptr : &lossy;
    DWORD flags = cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(cp, flags, w, -1, nullptr, 0, nullptr, lossy_p);
    if (n <= 0 || lossy) return false;
    out.assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(cp, flags, w, -1, out.data(), n, nullptr, lossy_p);
    out.resize(static_cast<std::size_t>(n - 1));
    return !lossy;
}

bool copy_out(const std::string& s, char* out, std::size_t n) {
    if (n == 0 || s.size() >= n) return false;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

// "label\0patterns\0...\0\0" for the open-file dialog.
std::wstring filter_text(const PlatFilter* filters, int count) {
    std::wstring f;
    for (int i = 0; i < count; ++i) {
        f += widen(filters[i].label, CP_UTF8);
        f.push_back(L'\0');
        f += widen(filters[i].patterns, CP_UTF8);
        f.push_back(L'\0');
    }
    f.push_back(L'\0');
    return f;
}

}  // namespace

int plat_program_path(char* out, std::size_t n) {
    wchar_t buf[32768];
    DWORD len = GetModuleFileNameW(nullptr, buf, 32768);
    if (len == 0 || len >= 32768) return 0;
    std::string s;
    return narrow(buf, CP_ACP, s) && copy_out(s, out, n) ? 1 : 0;
}

int plat_program_dir(char* out, std::size_t n) {
    char buf[4096];
    if (!plat_program_path(buf, sizeof buf)) return 0;
    std::string dir = program_folder_of(buf) + "\\";
    return copy_out(dir, out, n) ? 1 : 0;
}

int plat_home_dir(char* out, std::size_t n) {
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path))) return 0;
    std::string s;
    bool ok = narrow(path, CP_ACP, s);
    CoTaskMemFree(path);
    return ok && copy_out(s, out, n) ? 1 : 0;
}

int plat_pick_file(char* out, std::size_t n, const char* title, const PlatFilter* filters, int filter_count) {
    wchar_t buf[1200] = {0};
    std::wstring wtitle = widen(title ? title : "", CP_UTF8);
    std::wstring wfilter = filter_text(filters, filter_count);
    OPENFILENAMEW ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = wfilter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buf;
    ofn.nMaxFile = 1200;
    ofn.lpstrTitle = wtitle.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn)) return 0;
    std::string s;
    if (!narrow(buf, CP_ACP, s) || !copy_out(s, out, n)) {
        std::fprintf(stderr, "[dialogo] percorso non rappresentabile o troppo lungo, ignorato\n");
        return 0;
    }
    return 1;
}

int plat_pick_folder(char* out, std::size_t n, const char* title) {
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring wtitle = widen(title ? title : "", CP_UTF8);
    BROWSEINFOW bi;
    std::memset(&bi, 0, sizeof bi);
    bi.lpszTitle = wtitle.c_str();
    bi.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    int result = 0;
    if (PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&bi)) {
        wchar_t path[MAX_PATH * 4] = {0};
        std::string s;
        if (SHGetPathFromIDListW(item, path) && narrow(path, CP_ACP, s) && copy_out(s, out, n)) result = 1;
        CoTaskMemFree(item);
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return result;
}

int plat_make_shortcut(const char* target, const char* folder, int timeout_ms) {
    // The paths come in the ANSI code page; the command is built in UTF-8 so
    // that every quote character PowerShell knows is seen and doubled.
    std::string target8, folder8, cmd;
    if (!narrow(widen(target, CP_ACP).c_str(), CP_UTF8, target8) ||
        !narrow(widen(folder, CP_ACP).c_str(), CP_UTF8, folder8))
        return 0;
    if (!ps_shortcut_command(target8.c_str(), folder8.c_str(), kShortcutQuotedMax, kShortcutCommandMax, cmd)) {
        std::fprintf(stderr, "[collegamento] percorso del programma troppo lungo: collegamento non creato\n");
        return 0;
    }
    std::wstring wcmd = widen(cmd.c_str(), CP_UTF8);
    STARTUPINFOW si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    if (!CreateProcessW(nullptr, wcmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi))
        return 0;
    DWORD wait = WaitForSingleObject(pi.hProcess, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
    DWORD code = 1;
    if (wait == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return wait == WAIT_OBJECT_0 && code == 0 ? 1 : 0;
}

int plat_open(const char* path_or_url) {
    std::wstring w = widen(path_or_url, CP_ACP);
    HINSTANCE h = ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(h) > 32 ? 1 : 0;
}

int plat_start(const char* program, const char* folder) {
    std::wstring wp = widen(program, CP_ACP);
    std::wstring wf = widen(folder ? folder : "", CP_ACP);
    HINSTANCE h = ShellExecuteW(nullptr, L"open", wp.c_str(), nullptr, wf.empty() ? nullptr : wf.c_str(),
                                SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(h) > 32 ? 1 : 0;
}
#endif
