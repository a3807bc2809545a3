#pragma once
// Seams between the mixer, the CD stream and the WAV capture.
#include <cstdint>

// The CD's part of the line's n output frames, mixed in after Paula's
// channels (left, right stay 0 where nothing plays); false when no track
// plays, which leaves them all 0.
bool cd_mix_frames(int* left, int* right, int n);
// Appends n stereo frames to the capture, if one is open.
void wav_write_frames(const int16_t* frames, int n);
