// Runs the machine without a window: the same start-up as the runner's (data
// folder, saves folder, diagnostic variables, the boot), then FRAMES frames,
// or until the game's program ends, which ends the process.  The log stays on
// standard error.
//   KV_RECORD=FILE  records both pads of the run into a replay file
//   KV_REPLAY=FILE  plays a replay: its start state, then its pads (INPUT is
//                   not read); FRAMES defaults to the replay's length
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chipset/audio.h"
#include "chipset/display.h"
#include "debugenv/debug_environment.h"
#include "machine/machine.h"
#include "replay/replay_session.h"
#ifdef KV_WITH_NET
#include "net_play.h"
#endif

namespace {

constexpr size_t PATH_CAP = 1024;

int usage() {
    std::fprintf(stderr, "uso: kvheadless CARTELLA_DATI [FOTOGRAMMI]\n");
    return 2;
}

// A frame count: decimal digits only.
bool parse_frames(const char* s, long long& out) {
    if (!*s) return false;
    for (const char* p = s; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    errno = 0;
    out = std::strtoll(s, nullptr, 10);
    return errno == 0;
}

// The machine and its replay session outlive main's return: the recording
// is written at the process's exit.
Machine machine;
ReplaySession session;
const char* record_path;
int record_status;

// A recording is written when the run ends, also when the game's program
// ends the process.
void write_recording() {
    if (session.mode != ReplaySession::Mode::recording) return;
    Replay replay;
    replay_stop(session, &replay);
    const ReplayError e = replay_write_file(record_path, replay);
    if (e != ReplayError::none) {
        std::fprintf(stderr, "kvheadless: %s: %s (il file di prima resta com'era)\n", replay_error_text(e), record_path);
        record_status = 1;
    } else {
        std::fprintf(stderr, "kvheadless: replay di %u fotogrammi scritto in %s\n", replay.frames(), record_path);
    }
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || !argv[1][0]) return usage();
    long long frames = -1;  // -1: until the program ends
    if (argc == 3 && !parse_frames(argv[2], frames)) return usage();

    char datadir[PATH_CAP];
    char saves[PATH_CAP];
    size_t n = std::strlen(argv[1]);
    while (n > 1 && argv[1][n - 1] == '/') --n;  // no trailing separator
    if (n >= PATH_CAP || n + sizeof "/saves" > PATH_CAP) {
        std::fprintf(stderr, "kvheadless: percorso della cartella dati troppo lungo\n");
        return 2;
    }
    std::memcpy(datadir, argv[1], n);
    datadir[n] = 0;
    std::memcpy(saves, datadir, n);
    std::memcpy(saves + n, "/saves", sizeof "/saves");

    // As at start-up: the folders are created, an existing one is fine.
#ifdef _WIN32
    _mkdir(datadir);
    _mkdir(saves);
#else
    mkdir(datadir, 0755);
    mkdir(saves, 0755);
#endif
    if (const char* v = std::getenv("VERBOSE")) machine_log_verbosity(std::atoi(v));

#ifdef KV_WITH_NET
    if (std::getenv("KV_NET")) return net_play(datadir, saves, frames);
#endif
    const char* replay_path = std::getenv("KV_REPLAY");
    record_path = std::getenv("KV_RECORD");
    if (replay_path && *replay_path) {
        if (record_path && *record_path) {
            std::fprintf(stderr, "kvheadless: KV_RECORD e KV_REPLAY insieme non hanno senso\n");
            return 2;
        }
#ifdef _WIN32
        _putenv_s("INPUT", "");  // the replay's pads are the only input
#else
        unsetenv("INPUT");
#endif
    }

    debug_options_load_environment();
    MachineSetup setup;
    setup.datadir = datadir;
    setup.savedir = saves;
    setup.debug = *debug_options;
    machine_boot(machine, setup);

    if (replay_path && *replay_path) {
        Replay replay;
        ReplayError e = replay_read_file(replay_path, replay_kvcd_digest(datadir), replay);
        if (e == ReplayError::none) e = replay_play_start(session, std::move(replay));
        if (e != ReplayError::none) {
            std::fprintf(stderr, "kvheadless: %s: %s\n", replay_error_text(e), replay_path);
            return 1;
        }
        if (frames < 0) frames = session.replay.frames();
    } else if (record_path && *record_path) {
        if (!replay_record_start(session, replay_kvcd_digest(datadir))) {
            std::fprintf(stderr, "kvheadless: non riesco a prendere lo stato per il replay\n");
            return 1;
        }
        std::atexit(write_recording);
    }

    if (frames < 0) {
        for (;;)
            replay_run_frames(session, machine,
                              1);  // the OS emulation ends the process with the program
    }
    // KV_DIGEST=1: every frame's picture and sound folded into one figure,
    // and the machine's digest after the last frame.
    const char* digest_env = std::getenv("KV_DIGEST");
    const bool digest = digest_env && *digest_env == '1';
    uint64_t frames_hash = 0xCBF29CE484222325ull;
    auto fold = [&](const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) frames_hash = (frames_hash ^ p[i]) * 0x100000001B3ull;
    };
    while (frames > 0) {
        const int step = digest ? 1 : frames > 1000 ? 1000 : int(frames);
        replay_run_frames(session, machine, step);
        frames -= step;
        if (digest) {
            const FramePicture picture = machine_picture(machine);
            const FrameSound sound = machine_sound(machine);
            fold(picture.pixels,
                 size_t(picture.width) * size_t(picture.height) * sizeof picture.pixels[0]);
            fold(sound.samples, size_t(sound.frames) * 2 * sizeof sound.samples[0]);
        }
    }
    write_recording();
    if (digest) {
        std::printf("frames=%016llx\n", (unsigned long long)frames_hash);
        std::printf("digest=%016llx\n", (unsigned long long)machine_digest(machine));
    }
    wav_close();  // a WAV capture gets its header, as at the runner's end
    std::fflush(stderr);
    return record_status;
}
