// The game's sound on its way to the audio device, with smooth edges where
// it stops and starts again (see SoundEdges).
#include <SDL.h>

#include <algorithm>

#include "frontend/fe_internal.h"
#include "frontend/sound_edges.h"

namespace {

SoundEdges edges;
static_assert(AUDIO_CEILING / 4 + 2 * 1024 < uint32_t(SoundEdges::HISTORY_FRAMES),
              "a stop must find what the device plays next in the fullest queue");

void queue_recorded(const int16_t* samples, int frames) {
    if (frames <= 0) return;
    SDL_QueueAudio(audio_dev, samples, uint32_t(frames) * 4);
    edges.record(samples, frames);
}

}  // namespace

void sound_out_queue(const int16_t* samples, int frames, const int16_t* head, int head_frames) {
    if (!audio_dev || frames <= 0 || !audio_has_room()) return;
    // The frame's first frames as they are heard: the given head over its
    // own start, faded in after a stop.
    int16_t start[SoundEdges::FADE_FRAMES * 2];
    const int n = std::min(frames, SoundEdges::FADE_FRAMES);
    const int from_head = std::clamp(head_frames, 0, n) * 2;
    for (int i = 0; i < n * 2; ++i) start[i] = i < from_head ? head[i] : samples[i];
    edges.fade_in(start, n, start);
    queue_recorded(start, n);
    queue_recorded(samples + n * 2, frames - n);
}

void sound_out_stop() {
    if (!audio_dev || edges.stopped()) return;
    // The device's thread must not take more between the look and the drop.
    SDL_LockAudioDevice(audio_dev);
    const uint32_t queued = SDL_GetQueuedAudioSize(audio_dev);
    SDL_ClearQueuedAudio(audio_dev);
    SDL_UnlockAudioDevice(audio_dev);
    int16_t tail[SoundEdges::FADE_FRAMES * 2];
    const int n = edges.stop(queued / 4, tail);
    if (n > 0) SDL_QueueAudio(audio_dev, tail, uint32_t(n) * 4);
}
