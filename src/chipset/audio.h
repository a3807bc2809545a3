#pragma once
// Paula's four channels, CD audio and the mix of one frame's sound.
#include <cstdint>

inline constexpr int ABUF_FRAMES = 4096;
extern int16_t abuf[ABUF_FRAMES * 2];  // stereo frames
extern int abuf_n;

void audio_open_wav_from_env();  // WAV capture, when the variable names a file
void audio_line();               // step 13 of the line
void audio_frame_start();        // before line 0: abuf_n = 0
void wav_close();
