// The edges of the sound the runner hands to the audio device.  Where the
// game's sound stops (rewind, the menu, a pause) the device would otherwise
// cut from the middle of a wave to silence, and where it starts again jump
// back into one: both are heard as clicks.  Kept apart from SDL so that the
// arithmetic can be checked on its own.
#pragma once

#include <cstdint>

struct SoundEdges {
    static constexpr int FADE_FRAMES = 128;       // about 3 ms: heard as an edge, not as a fade
    // 1.5 s: more than the loop ever lets wait for the device (0.8 s), so
    // that a stop finds what comes next even after the device fell behind.
    static constexpr int HISTORY_FRAMES = 65536;

    // Frames just handed to the device, remembered so that a stop can find
    // what the device was about to play.
    void record(const int16_t* samples, int frames);
    // The start of the first sound after a stop, faded in from silence into
    // head (FADE_FRAMES frames at most; head may be samples); returns its
    // frames, 0 when the sound did not stop before.
    int fade_in(const int16_t* samples, int frames, int16_t* head);
    // The sound stops with queued_frames handed over but not yet taken by the
    // device (they are dropped): writes into tail a fade to silence of what
    // the device would have played next (the last frame held where the queue
    // runs out) and returns its frames (0 when that is no longer remembered,
    // nothing was ever played, or the sound had stopped already).
    int stop(uint64_t queued_frames, int16_t* tail);

    bool stopped() const { return stopped_; }

  private:
    int16_t history_[HISTORY_FRAMES * 2] = {};
    uint64_t recorded_ = 0;  // frames recorded in all
    bool stopped_ = false;
};
