/*
 * Reads base.bin whole and turns the three-column lines of base.sym into a map from name to
 * address. A file that cannot be opened leaves its part empty, so callers must check image and
 * entry before running anything.
 */
#pragma once
// Loading the compiled workload: the raw image and its symbol listing.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

inline constexpr uint32_t kWorkloadLoad = 0x10000;
inline constexpr uint32_t kWorkloadRounds = 50;

struct Workload {
    std::vector<char> image;
    std::map<std::string, uint32_t> symbols;
    uint32_t entry = 0;  // k_workload
};

inline Workload load_workload(const std::string& base) {
    Workload w;
    std::ifstream bin(base + ".bin", std::ios::binary);
    if (bin) w.image.assign(std::istreambuf_iterator<char>(bin), {});
    std::ifstream sym(base + ".sym");
    std::string line;
    while (std::getline(sym, line)) {
        std::istringstream fields(line);
        std::string value, type, name;
        // Shorter lines are skipped; the first column is hexadecimal, so 00010040 becomes 0x10040.
        if (fields >> value >> type >> name) w.symbols[name] = uint32_t(std::stoul(value, nullptr, 16));
    }
    w.entry = w.symbols["k_workload"];
    return w;
}
