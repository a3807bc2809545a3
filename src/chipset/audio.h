#pragma once
// Paula's four channels, CD audio and the mix of one frame's sound.
#include <cstddef>
#include <cstdint>

inline constexpr int ABUF_FRAMES = 4096;  // the output's sound buffer, stereo frames

// Output timing: 44,100 Hz over 313 lines × 50 frames, Paula at 3,546,895 Hz.
inline constexpr double AUDIO_FRAMES_PER_LINE = 2.817891373801917;
inline constexpr double PAULA_TICKS_PER_FRAME = 80.42845804988661;
inline constexpr int PAULA_MIN_PERIOD = 124;

// One channel exactly as the machine state file stores it (48 bytes, little-endian).
struct AudChannel {
    uint32_t location;    // AUDxLCH/AUDxLCL
    uint32_t address;     // current word address
    uint16_t length;      // AUDxLEN, words; 0 means 65,536
    uint16_t period;      // AUDxPER
    uint16_t volume;      // AUDxVOL
    uint16_t reserved0;
    uint32_t active;      // DMA running
    uint32_t words_left;  // before the restart
    uint32_t byte_index;  // 0 or 1 within the current word
    uint32_t reserved1;
    double phase;         // Paula clock ticks
    int8_t sample;        // current sample
    uint8_t reserved2[7];
};
static_assert(sizeof(AudChannel) == 48);
static_assert(offsetof(AudChannel, active) == 16 && offsetof(AudChannel, phase) == 32);
static_assert(offsetof(AudChannel, sample) == 40);

// LED filter history (not saved in state files).
struct LedFilterSide {
    double x1, x2, y1, y2;
};

// CD audio.
inline constexpr int CDBUF_FRAMES = 1024;
inline constexpr long CD_TRACK_SKIP_BYTES = 352800;  // two seconds at the start of each track file
void audio_open_wav_from_options();  // WAV capture, when the debug options name a file
void audio_line();               // the line's sound, after its picture
void audio_frame_start();        // before line 0: the output's sound starts empty
void wav_close();                // writes the header and closes the capture; safe to call twice
int audio_wav_open(const char* path);  // starts a capture into path; 1 when the file was created

// CD drive (used by the OS emulation's CD device and its CD-wait skip).
// The data folder whose trackNN.bin files are the disc's audio tracks; the
// OS emulation hands it over at boot.
void audio_cd_folder(const char* datadir);
void audio_cd_play(int track, int count);
void audio_cd_pause(int flag);
void audio_cd_attenuate(int volume, int frames);
int cd_open(int track);
void cd_close();
int cd_is_open();
// Byte offset in the open track file of the next frame the mixer will play
// (frames already buffered are counted as not yet played), or -1 when no track is open.
int64_t cd_play_offset();
// Reopens the track of a saved state and positions it; closes any track when
// offset < 0 or the file cannot be opened.  The read buffer starts empty.
void cd_restore(int track, int64_t offset);

// Where the CD stream stands in its track file, for in-memory snapshots: the
// read buffer is kept with the snapshot, so this is the file's own offset.
struct CdStreamPlace {
    int32_t open;
    int32_t track;
    int64_t read_offset;
};
CdStreamPlace cd_stream_place();
// Back to a place: the track is opened again only when another one (or none)
// is open, and the file seeks only when it stands elsewhere.  The read buffer
// is the caller's to put back.
void cd_stream_return(const CdStreamPlace& place);
