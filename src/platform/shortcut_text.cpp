/*
 * Builds the text of a desktop entry and supplies the escaping, quoting and path splitting around
 * it. desktop_entry_text sends its target through desktop_exec_argument, and its folder and icon
 * straight to desktop_escape_string, which is also the last step for the Exec argument.
 * ps_single_quote and program_folder_of stand alone. Every input must be a non-null,
 * zero-terminated string.
 */
#include "platform/shortcut_text.h"

#include <cstring>

namespace {

// PowerShell closes a single-quoted string at U+2018, U+2019, U+201A and
// U+201B too; in UTF-8 they are E2 80 98 .. E2 80 9B.
std::size_t typographic_quote_at(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // Tested left to right, so a terminator in any of the three bytes ends the test before a read
    // past it.
    if (u[0] == 0xE2 && u[1] == 0x80 && u[2] >= 0x98 && u[2] <= 0x9B) return 3;
    return 0;
}

}  // namespace

bool ps_single_quote(const char* text, std::size_t max_len, std::string& out) {
    out.clear();
    for (const char* p = text; *p;) {
        std::size_t n = *p == '\'' ? 1 : typographic_quote_at(p);
        if (n) {
            out.append(p, n);
            out.append(p, n);
            p += n;
        } else {
            out.push_back(*p++);
        }
        // The limit counts the doubled output: "it's" becomes 5 bytes, which fits a max_len of 5
        // but not of 4.
        if (out.size() > max_len) {
            out.clear();
            return false;
        }
    }
    return true;
}

std::string desktop_escape_string(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out.push_back(*p);
        }
    }
    return out;
}

std::string desktop_exec_argument(const char* arg) {
    std::string quoted = "\"";
    for (const char* p = arg; *p; ++p) {
        if (*p == '"' || *p == '`' || *p == '$' || *p == '\\') quoted.push_back('\\');
        if (*p == '%') quoted.push_back('%');
        quoted.push_back(*p);
    }
    quoted.push_back('"');
    // The second layer doubles the backslashes of the first: $ became \$ above and leaves as \\$,
    // and one backslash leaves as four.
    return desktop_escape_string(quoted.c_str());
}

std::string desktop_entry_text(const char* target, const char* folder, const char* icon) {
    std::string t = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Kelvaro CD32\n";
    t += "Exec=" + desktop_exec_argument(target) + "\n";
    t += "Path=" + desktop_escape_string(folder) + "\n";
    t += "Icon=" + desktop_escape_string(icon) + "\n";
    t += "Terminal=false\nCategories=Game;\n";
    return t;
}

std::string program_folder_of(const char* path) {
    const char* cut = std::strrchr(path, '/');
#ifdef _WIN32
    const char* back = std::strrchr(path, '\\');
    if (!cut || (back && back > cut)) cut = back;
#endif
    if (!cut) return ".";
    // For "/prog" the text before the cut is empty, so the root is named outright.
    if (cut == path) return "/";
    return std::string(path, static_cast<std::size_t>(cut - path));
}
