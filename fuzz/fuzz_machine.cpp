// Shared pieces of the machine's fuzz targets.
#include "fuzz_machine.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "chipset/audio.h"
#include "fuzz_scratch.h"
#include "hle/hle.h"
#include "machine/scheduler.h"
#include "machine/state_file.h"

namespace fs = std::filesystem;

// Prepares a scratch folder, boots the machine from it, runs frames and checks what was left
// behind. The folder on disk is the state these helpers share: fuzz_data_folder fills it, so it
// has to run before fuzz_boot, and fuzz_check_scratch comes after the frames. The remaining
// helpers produce seed inputs and place them in an empty corpus.
const std::string& fuzz_data_dir() {
    static const std::string dir = (fuzz_scratch() / "data").string();
    return dir;
}

bool fuzz_write(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// A file that cannot be opened gives an empty vector, which fuzz_seed_program takes as its cue to
// fall back.
std::vector<uint8_t> fuzz_read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void fuzz_data_folder(std::span<const uint8_t> kvcd) {
    const std::string& data = fuzz_data_dir();
    fuzz_clear(fuzz_scratch());
    fs::create_directories(data + "/saves");
    fuzz_write(data + "/KVCD", kvcd);
    // Two seconds of a square wave as CD track 2, and the file the busy
    // machine reads a little every frame.
    std::vector<uint8_t> track(44100 * 2 * 4);
    // Sets the high byte of both little-endian 16-bit channels, giving samples of +12,288 or
    // -12,288. The sign flips every 400 bytes, or 100 stereo frames, about 220 Hz.
    for (size_t i = 0; i < track.size(); i += 4) track[i + 1] = track[i + 3] = (i / 400) % 2 ? 0x30 : 0xD0;
    fuzz_write(data + "/track02.bin", track);
    std::vector<uint8_t> file(1000);
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7 + i / 13);
    fuzz_write(data + "/data.bin", file);
}

std::vector<uint8_t> fuzz_seed_program() {
    std::vector<uint8_t> hunk;
    if (*KV_FUZZ_BUSY_HUNK) hunk = fuzz_read(KV_FUZZ_BUSY_HUNK);
    if (!hunk.empty()) return hunk;
    // HUNK_HEADER, no names, one hunk of one long: "bra.s *" and a nop; HUNK_END.
    static constexpr uint8_t idle[] = {0, 0, 3, 0xF3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,    0,
                                       0, 0, 0, 0,    0, 1, 0, 0, 3, 0xE9, 0, 0, 0, 1, 0x60, 0xFE, 0x4E, 0x71,
                                       0, 0, 3, 0xF2};
    return std::vector<uint8_t>(std::begin(idle), std::end(idle));
}

void fuzz_boot() {
    std::snprintf(hle_savedir, sizeof hle_savedir, "%s/saves", fuzz_data_dir().c_str());
    hle_keep_running = 1;
    core_start(fuzz_data_dir().c_str());
}

// Frames run one at a time so that audio_frame_start precedes each of them.
void fuzz_frames(int count) {
    for (int f = 0; f < count; ++f) {
        audio_frame_start();
        run_frames(1);
    }
}

void fuzz_check_scratch() {
    // Looks only at the top level of the scratch folder; changes inside data are accepted.
    for (const auto& entry : fs::directory_iterator(fuzz_scratch()))
        if (entry.path().filename() != "data") __builtin_trap();
}

std::vector<uint8_t> fuzz_save_state() {
    const std::string path = fuzz_scratch().string() + "/seed.kvs";
    if (!machine_state_file(path.c_str(), 1)) return {};
    std::vector<uint8_t> bytes = fuzz_read(path);
    std::error_code ec;
    // The state file sits beside data, so leaving it there would make fuzz_check_scratch trap.
    fs::remove(path, ec);
    return bytes;
}

// Only the first argument that is not an option is considered, and it must be an existing folder.
void fuzz_seed_corpus(int argc, char** argv, const char* name, std::span<const uint8_t> seed) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        std::error_code ec;
        if (!fs::is_directory(argv[i], ec)) return;
        // An iterator equal to the end one means the folder has no entries, so a corpus already in
        // use gets no seed.
        if (fs::directory_iterator(argv[i], ec) == fs::directory_iterator()) fuzz_write(std::string(argv[i]) + "/" + name, seed);
        return;
    }
}
