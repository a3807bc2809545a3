// exec's device I/O and cd.device.  Every device answers its requests at
// once except cd.device's CD_PLAYTRACK, which stays pending until the music
// has played out (as the real drive replies), so the game can wait for it.
// Playback itself is the chipset's CD player.
#include <sys/stat.h>

#include <cctype>
#include <memory>

#include "bus/bus.h"
#include "bus/clock.h"
#include "bus/cpu_binding.h"
#include "chipset/audio.h"
#include "hle/hle_internal.h"
#include "platform/files/host_file.h"

namespace {

// IOStdReq fields.
constexpr uint32_t IO_REPLY_PORT = 14;
constexpr uint32_t IO_DEVICE = 20;
constexpr uint32_t IO_UNIT = 24;
constexpr uint32_t IO_COMMAND = 28;
constexpr uint32_t IO_ERROR = 31;
constexpr uint32_t IO_ACTUAL = 32;
constexpr uint32_t IO_LENGTH = 36;
constexpr uint32_t IO_DATA = 40;
constexpr uint32_t IO_OFFSET = 44;

constexpr uint32_t IOERR_ABORTED = 0xFE;

enum CdCommand : uint32_t {
    CD_STOP = 6,
    CD_INFO = 32,
    CD_PLAYTRACK = 37,
    CD_PAUSE = 40,
    CD_ATTENUATE = 44,
};
constexpr uint32_t CD_INFO_SIZE = 64;

// 44,100 samples a second, two channels, two bytes each: 44,100 * 4 = 176,400.
constexpr double CD_BYTES_PER_SECOND = 176400.0;
// Taken off each track's length in start_playback, so a track counts for two seconds less than its
// bytes.
constexpr double CD_PREGAP_SECONDS = 2.0;
constexpr int FRAMES_PER_SECOND = 50;
constexpr int FIRST_AUDIO_TRACK = 2;

// unique_ptr calls this only for a non-null pointer, so a file that failed to open needs no check
// before it goes out of scope.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using HostFile = std::unique_ptr<FILE, FileCloser>;

// The error field is a signed byte in the request, while d0 is a full register: IOERR_ABORTED,
// stored as 0xFE, comes back as 0xFFFFFFFE, which is -2.
uint32_t error_of(uint32_t req) { return uint32_t(int32_t(int8_t(mem_r8(req + IO_ERROR)))); }

// The index holds only until the next io_complete, which may move another entry into the slot.
int pio_find(uint32_t req) {
    for (int k = 0; k < hle::state->npio; ++k)
        if (hle::state->pio[k].request == req) return k;
    return -1;
}

void reply(uint32_t req) { mq_put(mem_r32(req + IO_REPLY_PORT), req); }

// Makes the request pending until `due`; a request has one entry at most, so
// issuing it again moves its due frame.  False when the table is full.
bool make_pending(uint32_t req, uint64_t due) {
    const int k = pio_find(req);
    if (k >= 0) {
        hle::state->pio[k].due = due;
        return true;
    }
    if (hle::state->npio >= PIO_CAP) {
        // Said once until devices_reset, however often the table overflows; the caller then treats
        // the request as finished.
        if (!hle::state->pio_full_told) {
            hle::state->pio_full_told = true;
            std::fprintf(stderr, "[hle] troppe richieste di I/O in attesa (%d): richiesta %06x conclusa subito\n",
                         PIO_CAP, req);
        }
        return false;
    }
    hle::state->pio[hle::state->npio++] = {req, 0, due};
    return true;
}

// Completes every other pending play request with "aborted".
void abort_other_plays(uint32_t req) {
    for (int k = 0; k < hle::state->npio;) {
        const uint32_t other = hle::state->pio[k].request;
        if (other != req && mem_r16(other + IO_COMMAND) == CD_PLAYTRACK) {
            // io_complete moves the last entry into the freed slot, so the scan starts over from 0
            // rather than skip it. Each completion shortens the table, so this ends.
            io_complete(other, IOERR_ABORTED);
            k = 0;
        } else {
            ++k;
        }
    }
}

// CD_PLAYTRACK; returns true when the request became pending.
bool start_playback(uint32_t req, bool do_io) {
    // For this command the offset field is the first track and the length field the number of
    // tracks, where 0 counts as one.
    const uint32_t start = mem_r32(req + IO_OFFSET), length = mem_r32(req + IO_LENGTH);
    const uint32_t count = length ? length : 1;
    double seconds = 0;
    // The sum is done in 64 bits so that a huge start or count cannot wrap; tracks past the table
    // add nothing.
    for (uint64_t t = start; t < uint64_t(start) + count && t < CD_TRACKS; ++t)
        seconds += hle::state->track_bytes[t] / CD_BYTES_PER_SECOND - CD_PREGAP_SECONDS;
    if (verbose >= 1) hle_trace("CD PLAYTRACK %u (+%u) %.1f s\n", start, length, seconds);
    hle::state->cd_track_playing = req;
    hle::state->cd_track_start = bus::clock->frame_no;
    hle::state->hle_loading = 0;
    audio_cd_play(int(start), int(count));
    // The conversion truncates and the 1 keeps a playable length from ending early. A track of
    // 17,640,000 bytes is 100 s, less 2 s of pregap 98 s, so 4,901 frames. A track with 0 bytes
    // known gives -2 s, so -99.
    const int64_t frames = int64_t(seconds * FRAMES_PER_SECOND) + 1;
    if (frames == 0) return false;
    // A track of unknown length comes out negative: it ends with this frame
    // (the due frame must not wrap below frame 0).
    const uint64_t due =
        frames < 0 ? bus::clock->frame_no : bus::clock->frame_no + uint64_t(frames);
    if (!make_pending(req, due)) return false;
    if (do_io) remove_msg(req);
    return true;
}

// DoIO and SendIO; returns true when the request became pending.
bool perform(uint32_t req, bool do_io) {
    const uint32_t device = mem_r32(req + IO_DEVICE), command = mem_r16(req + IO_COMMAND);
    const uint32_t length = mem_r32(req + IO_LENGTH), data = mem_r32(req + IO_DATA);
    const uint32_t offset = mem_r32(req + IO_OFFSET);
    if (verbose >= 2)
        hle_trace("%s dev=%06x cmd=%u len=%u data=%06x off=%u\n", do_io ? "DoIO" : "SendIO", device, command, length,
                  data, offset);
    // Success with the full length is written before the command is looked at, so other devices
    // and unknown commands finish at once with that result.
    mem_w8(req + IO_ERROR, 0);
    mem_w32(req + IO_ACTUAL, length);
    if (device != lib_base(LIB_CD_DEV)) return false;
    switch (command) {
    case CD_STOP:
        abort_other_plays(req);
        audio_cd_play(0, 0);
        return false;
    case CD_INFO:
        for (uint32_t k = 0; k < CD_INFO_SIZE; ++k) mem_w8(data + k, 0);
        mem_w16(data, 2);
        return false;
    case CD_PLAYTRACK:
        // Other plays are aborted first, so one play at most is pending. This request is left out:
        // if it is already in the table, make_pending just moves its due frame.
        abort_other_plays(req);
        return start_playback(req, do_io);
    case CD_PAUSE:
        abort_other_plays(req);
        audio_cd_pause(length != 0 ? 1 : 0);
        return false;
    case CD_ATTENUATE:
        // A negative offset leaves the volume as it is.
        if (int32_t(offset) >= 0) audio_cd_attenuate(int(offset), int(length));
        return false;
    default:
        return false;
    }
}

void ret_d0(uint32_t v) {
    cpu::regs().d[0] = v;
    hle_return();
}

// ---- exec functions ----

void exec_OpenDevice() {
    char name[HLE_TEXT_MAX + 1];
    read_text(cpu::regs().a[0], name, HLE_TEXT_MAX);
    int i = lib_lookup(name);
    // An unknown name still opens, on the generic base. perform compares that base with
    // cd.device's, so such requests succeed without doing anything.
    if (i < 0) i = LIB_GENERIC;
    const uint32_t req = cpu::regs().a[1], unit = cpu::regs().d[0];
    mem_w32(req + IO_DEVICE, lib_base(i));
    mem_w32(req + IO_UNIT, unit);
    mem_w8(req + IO_ERROR, 0);
    if (verbose >= 1) hle_trace("OpenDevice('%s',%u)\n", name, unit);
    ret_d0(0);
}

void exec_CloseDevice() { hle_return(); }

void exec_DoIO() {
    const uint32_t req = cpu::regs().a[1];
    // No reply is posted here, unlike in SendIO: the caller gets the error in d0.
    perform(req, true);
    ret_d0(error_of(req));
}

void exec_SendIO() {
    const uint32_t req = cpu::regs().a[1];
    // A request that did not become pending is replied to now; a pending one gets its reply from
    // io_complete.
    if (!perform(req, false)) reply(req);
    ret_d0(error_of(req));
}

// A finished request is returned as its own address, a pending one as 0.
void exec_CheckIO() { ret_d0(io_pending(cpu::regs().a[1]) ? 0 : cpu::regs().a[1]); }

void exec_WaitIO() {
    const uint32_t req = cpu::regs().a[1];
    // While the request is pending, neither d0 nor hle_return is touched; both wait for a call
    // that finds it completed.
    if (io_pending(req)) {
        hle_block();
        return;
    }
    hle::state->blocking = 0;
    remove_msg(req);
    ret_d0(error_of(req));
}

void exec_AbortIO() {
    const uint32_t req = cpu::regs().a[1];
    if (io_pending(req)) {
        io_complete(req, IOERR_ABORTED);
        // The music stops only if the aborted request is the one that last started it.
        if (req == hle::state->cd_track_playing) {
            hle::state->cd_track_playing = 0;
            audio_cd_play(0, 0);
        }
    }
    hle_return();
}

// The keys are exec's library vector offsets without their minus sign: OpenDevice is at -444.
constexpr HleFunc exec_device_funcs[] = {
    {444, exec_OpenDevice}, {450, exec_CloseDevice}, {456, exec_DoIO},    {462, exec_SendIO},
    {468, exec_CheckIO},    {474, exec_WaitIO},      {480, exec_AbortIO},
};

// One decimal number of tracks.txt: digits only, at most 32 bits.
bool read_number(FILE* f, uint32_t& out) {
    int c;
    do c = std::fgetc(f);
    while (c != EOF && std::isspace(c));
    if (c == EOF || !std::isdigit(c)) return false;
    uint64_t v = 0;
    for (; c != EOF && std::isdigit(c); c = std::fgetc(f)) {
        // v is at most 0xFFFFFFFF before this step, so the product fits in 64 bits and the check
        // below sees the true value.
        v = v * 10 + uint64_t(c - '0');
        if (v > 0xFFFFFFFFull) return false;
    }
    // The character after the number goes back for the next call, which skips it if it is a space
    // and fails on anything else but a digit.
    if (c != EOF) std::ungetc(c, f);
    out = uint32_t(v);
    return true;
}

}  // namespace

const HleFuncTable exec_device_table = {exec_device_funcs, nullptr};

int io_pending(uint32_t request) { return pio_find(request) >= 0 ? 1 : 0; }

// The entry is removed before the reply is posted, so io_pending already says 0 when the message
// arrives. The last entry fills the gap, so order is not kept: completing entry 0 of 3 puts entry
// 2 in its place. A request without an entry is still replied to.
void io_complete(uint32_t request, uint32_t error) {
    mem_w8(request + IO_ERROR, error);
    const int k = pio_find(request);
    if (k >= 0) hle::state->pio[k] = hle::state->pio[--hle::state->npio];
    reply(request);
}

// Pending requests are dropped without a reply, and the measured track lengths are kept.
void devices_reset() {
    for (PendingIo& p : hle::state->pio) p = PendingIo{};
    hle::state->npio = 0;
    hle::state->cd_track_playing = 0;
    hle::state->cd_track_start = 0;
    hle::state->pio_full_told = false;
}

void cd_measure_tracks() {
    for (uint32_t& n : hle::state->track_bytes) n = 0;
    char path[HLE_PATH_MAX + 16];
    for (int n = FIRST_AUDIO_TRACK; n < CD_TRACKS; ++n) {
        std::snprintf(path, sizeof path, "%s/track%02d.bin", hle_datadir, n);
        HostFile f(host_open_regular(path));
        struct stat st;
        if (!f || fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Lengths past 4 GB cannot be a CD track; they are kept at the top.
        const int64_t size = st.st_size;
        hle::state->track_bytes[n] = size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(size);
    }
    // tracks.txt, read from the working directory, holds pairs of track number and byte count. It
    // only fills tracks still at 0, so a measured file wins, as does the first non-zero pair for a
    // track. Reading stops at the first thing that is not a number.
    HostFile list(std::fopen("tracks.txt", "r"));
    if (!list) return;
    uint32_t n, bytes;
    while (read_number(list.get(), n) && read_number(list.get(), bytes))
        if (n < uint32_t(CD_TRACKS) && hle::state->track_bytes[n] == 0)
            hle::state->track_bytes[n] = bytes;
}
