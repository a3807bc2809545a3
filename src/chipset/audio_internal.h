#pragma once
// Seams between the mixer, the CD stream and the WAV capture.
#include <cstdint>

// The CD's part of one output frame, mixed in after Paula's channels (left,
// right stay 0 when nothing plays).
void cd_mix_frame(int& left, int& right);
// Appends n stereo frames to the capture, if one is open.
void wav_write_frames(const int16_t* frames, int n);
