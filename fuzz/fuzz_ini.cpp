// kv.ini of any content: read line by line and as a whole file, every value
// ends inside its key's range, and a file written from the result reads back
// as the same settings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_scratch.h"
#include "settings/settings.h"

namespace {

void check_ranges(const Settings& s) {
    for (const SettingKey& k : settings::ini_keys)
        if (s.*k.field < k.min || s.*k.field > k.max) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Line by line, as the parser sees them.
    Settings s;
    std::string line;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            settings_parse_line(s, line.c_str());
            line.clear();
        } else if (data[i] != 0) {
            line += char(data[i]);
        }
    }
    check_ranges(s);
    // The same bytes as the file.
    const std::string path = (fuzz_scratch() / "kv.ini").string();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    settings_set_path(path.c_str());
    settings_load();
    check_ranges(settings::current);
    const Settings loaded = settings::current;
    if (!settings_save()) return 0;
    settings_load();
    for (const SettingKey& k : settings::ini_keys)
        if (settings::current.*k.field != loaded.*k.field) __builtin_trap();
    return 0;
}
