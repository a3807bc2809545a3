// The host layer on Windows: the common dialogs, the shell's folder browser,
// the desktop shortcut made through the shell's IShellLinkW, ShellExecute.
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
#include <shobjidl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/shortcut_text.h"

namespace {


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

namespace {

// Releases a COM interface at the end of a scope.
template <class T>
struct ComRef {
    T* p = nullptr;
    ~ComRef() {
        if (p) p->Release();
    }
};

// Logs a failed step of the shortcut; false, so a caller can return it.
bool shortcut_step(HRESULT hr, const char* step) {
    if (SUCCEEDED(hr)) return true;
    std::fprintf(stderr, "[collegamento] %s non riuscito (0x%08lx): collegamento non creato\n", step,
                 static_cast<unsigned long>(hr));
    return false;
}

}  // namespace

int plat_make_shortcut(const char* target, const char* folder, int /*timeout_ms*/) {
    // "Kelvaro CD32.lnk" on the desktop through the shell's own COM objects,
    // no helper program. Each step is checked; the first one that fails is
    // logged and no shortcut is reported.
    const std::wstring wtarget = widen(target, CP_ACP), wfolder = widen(folder, CP_ACP);
    if (wtarget.empty() || wfolder.empty()) {
        std::fprintf(stderr, "[collegamento] percorso del programma non valido: collegamento non creato\n");
        return 0;
    }
    if (wtarget.size() >= MAX_PATH || wfolder.size() >= MAX_PATH) {
        std::fprintf(stderr, "[collegamento] percorso del programma troppo lungo: collegamento non creato\n");
        return 0;
    }
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A thread already in another apartment can still make the objects.
    if (FAILED(init) && init != RPC_E_CHANGED_MODE) return shortcut_step(init, "CoInitializeEx") ? 1 : 0;
    int made = 0;
    {
        ComRef<IShellLinkW> link;
        ComRef<IPersistFile> file;
        PWSTR desktop = nullptr;
        std::wstring path;
        if (shortcut_step(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&link.p)),
                          "CoCreateInstance(ShellLink)") &&
            shortcut_step(link.p->SetPath(wtarget.c_str()), "SetPath") &&
            shortcut_step(link.p->SetWorkingDirectory(wfolder.c_str()), "SetWorkingDirectory") &&
            shortcut_step(link.p->SetIconLocation(wtarget.c_str(), 0), "SetIconLocation") &&
            shortcut_step(link.p->SetDescription(L"Kelvaro CD32"), "SetDescription") &&
            shortcut_step(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)),
                          "QueryInterface(IPersistFile)") &&
            shortcut_step(SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_CREATE, nullptr, &desktop),
                          "SHGetKnownFolderPath(Desktop)")) {
            path = std::wstring(desktop) + L"\\Kelvaro CD32.lnk";
            if (shortcut_step(file.p->Save(path.c_str(), TRUE), "IPersistFile::Save")) made = 1;
        }
        if (desktop) CoTaskMemFree(desktop);
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return made;
}

void plat_attach_console() {
    // Output already redirected (a pipe, a file) is left as it is.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!std::freopen("CONOUT$", "w", stdout)) return;
    std::freopen("CONOUT$", "w", stderr);
    std::fputc('\n', stdout);  // the prompt was written before the program's text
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
