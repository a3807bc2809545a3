#include "frontend/sound_edges.h"

#include <algorithm>

void SoundEdges::record(const int16_t* samples, int frames) {
    for (int i = 0; i < frames; ++i) {
        const size_t at = size_t(recorded_++ % HISTORY_FRAMES) * 2;
        history_[at] = samples[i * 2];
        history_[at + 1] = samples[i * 2 + 1];
    }
    if (frames > 0) stopped_ = false;
}

int SoundEdges::fade_in(const int16_t* samples, int frames, int16_t* head) {
    if (!stopped_) return 0;
    const int n = std::min(frames, FADE_FRAMES);
    for (int i = 0; i < n * 2; ++i) head[i] = int16_t(int32_t(samples[i]) * (i / 2 + 1) / (n + 1));
    return n;
}

int SoundEdges::stop(uint64_t queued_frames, int16_t* tail) {
    if (stopped_) return 0;
    stopped_ = true;
    if (recorded_ == 0 || queued_frames > recorded_ || queued_frames > uint64_t(HISTORY_FRAMES))
        return 0;
    // Past what was handed over (the device is playing its last frames, or
    // has played them) the last frame is held: the fade then starts where
    // the device stops.
    const uint64_t from = recorded_ - queued_frames, last = recorded_ - 1;
    for (int i = 0; i < FADE_FRAMES; ++i) {
        const size_t at = size_t(std::min(from + uint64_t(i), last) % HISTORY_FRAMES) * 2;
        for (int c = 0; c < 2; ++c)
            tail[i * 2 + c] =
                int16_t(int32_t(history_[at + c]) * (FADE_FRAMES - i) / (FADE_FRAMES + 1));
    }
    return FADE_FRAMES;
}
