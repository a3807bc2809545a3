// The shortcut texts: PowerShell quoting that never cuts a path, and the
// desktop entry's quoting read back by the rules a launcher applies.
#include <gtest/gtest.h>

#include <string>

#include "platform/shortcut_text.h"

namespace {

// Compares the quoting functions with results written out by hand and, for the desktop entry, also
// undoes the quoting to see the path come back. The reverse step is written separately here, so a
// mistake shared by the function and the expected text would still show. The remaining cases fix
// the layout of the whole entry and the split of a path into its folder.
TEST(PowerShellQuote, DoublesEveryQuoteAndNeverCuts) {
    struct Case {
        std::string text;
        // Counts the bytes of the quoted text, without terminator or outer quotes. Two quotes grow
        // to four bytes, which fit a limit of 4 but not 3.
        std::size_t limit;
        bool fits;
        std::string want;
    } cases[] = {
        {"C:\\Games\\Kelvaro", 517, true, "C:\\Games\\Kelvaro"},
        {"C:\\O'Brien's\\k.exe", 517, true, "C:\\O''Brien''s\\k.exe"},
        {"''", 4, true, "''''"},
        {"''", 3, false, ""},
        {"C:\\\xE2\x80\x99x\xE2\x80\x98", 517, true, "C:\\\xE2\x80\x99\xE2\x80\x99x\xE2\x80\x98\xE2\x80\x98"},
        {"\xE2\x80\x9C", 517, true, "\xE2\x80\x9C"},  // a double quote mark is no single quote
        {std::string(517, 'a'), 517, true, std::string(517, 'a')},
        {std::string(518, 'a'), 517, false, ""},
        {std::string(258, 'a') + "'", 517, true, std::string(258, 'a') + "''"},
        {std::string(516, 'a') + "'", 517, false, ""},  // would grow to 518
    };
    for (const Case& c : cases) {
        // The old content shows that out is replaced on success and emptied when the text does not
        // fit.
        std::string out = "stale";
        EXPECT_EQ(ps_single_quote(c.text.c_str(), c.limit, out), c.fits) << c.text.size();
        EXPECT_EQ(out, c.want);
    }
}

// What a launcher does with an Exec value: the string escapes first, then
// the quoting of one argument.
std::string launcher_reads(const std::string& value) {
    // Two passes in this order: two backslashes and a dollar in the file become one backslash and
    // a dollar here, and a bare dollar in the second pass.
    std::string s;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            s.push_back(n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == 's' ? ' ' : n);
        } else {
            s.push_back(value[i]);
        }
    }
    EXPECT_GE(s.size(), 2u);
    EXPECT_EQ(s.front(), '"');
    EXPECT_EQ(s.back(), '"');
    std::string arg;
    // Starts after the opening quote and stops before the closing one.
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == '\\') {
            const char n = s[++i];
            EXPECT_TRUE(n == '"' || n == '`' || n == '$' || n == '\\') << "stray escape before " << n;
            arg.push_back(n);
        } else if (s[i] == '%') {
            // A single percent sign would begin a field code such as %f, which a launcher
            // replaces.
            EXPECT_EQ(s[i + 1], '%') << "a field code";
            arg.push_back(s[++i]);
        } else {
            EXPECT_TRUE(s[i] != '"' && s[i] != '`' && s[i] != '$') << "unescaped " << s[i];
            arg.push_back(s[i]);
        }
    }
    return arg;
}

TEST(DesktopEntry, ExecArgumentReadsBackAsThePath) {
    // A backslash in a path takes four in the file, because the quoting doubles it and the string
    // escape doubles each of those.
    struct Case {
        std::string path, written;
    } cases[] = {
        {"/opt/kelvaro/Kelvaro", "\"/opt/kelvaro/Kelvaro\""},
        {"/home/a b/Kelvaro", "\"/home/a b/Kelvaro\""},
        {"/g/$HOME/`id`/\"q\"", "\"/g/\\\\$HOME/\\\\`id\\\\`/\\\\\"q\\\\\"\""},
        {"/g/back\\slash", "\"/g/back\\\\\\\\slash\""},
        {"/g/100%/%f", "\"/g/100%%/%%f\""},
        {"/g/it's;&|<>*?#()~", "\"/g/it's;&|<>*?#()~\""},
        {"/g/new\nline\ttab", "\"/g/new\\nline\\ttab\""},
    };
    for (const Case& c : cases) {
        const std::string got = desktop_exec_argument(c.path.c_str());
        EXPECT_EQ(got, c.written) << c.path;
        EXPECT_EQ(launcher_reads(got), c.path);
    }
}

TEST(DesktopEntry, NamesTheProgramItsFolderAndIcon) {
    EXPECT_EQ(desktop_entry_text("/a b/Kelvaro", "/a b", "/a b/kelvaro-cd32.png"),
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Kelvaro CD32\n"
              "Exec=\"/a b/Kelvaro\"\nPath=/a b\nIcon=/a b/kelvaro-cd32.png\nTerminal=false\nCategories=Game;\n");
    // The newline must be escaped, or the rest of the path would start a new line of the entry.
    EXPECT_EQ(desktop_escape_string("/x\\y\nz"), "/x\\\\y\\nz");
}

TEST(ProgramFolder, IsEverythingBeforeTheLastSeparator) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {{"/opt/k/Kelvaro", "/opt/k"}, {"/Kelvaro", "/"}, {"Kelvaro", "."}, {"a/b/", "a/b"}};
    // A file directly under the root keeps "/" as its folder, and a name without a separator gives
    // ".", so the result is not empty in these cases.
    for (const Case& c : cases) EXPECT_EQ(program_folder_of(c.path), c.folder) << c.path;
}

}  // namespace
