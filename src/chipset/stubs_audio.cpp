// Placeholders for audio entry points whose code has not landed yet.
// Each goes away when its real definition arrives.
#include "chipset/audio.h"

int16_t abuf[ABUF_FRAMES * 2];
int abuf_n;
void audio_open_wav_from_env() {}
void audio_line() {}
void audio_frame_start() {}
void wav_close() {}
