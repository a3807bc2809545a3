#pragma once
// Recording and playing back the pads, one frame at a time, on the running
// machine.  The frame loop calls replay_frame() before each frame it runs
// and replay_frame_done() after it.
#include <cstdint>

#include "machine/machine.h"
#include "replay/replay_file.h"

struct ReplaySession {
    enum class Mode { off, recording, playing } mode = Mode::off;
    Replay replay;
    uint32_t next_frame = 0;  // playing: the frame whose words come next
};

// Starts recording from the machine as it is now; false when its state
// could not be taken.
bool replay_record_start(ReplaySession& session, uint64_t kvcd_digest);
// Loads the replay's start state into the machine and starts playing it.
// On an error (the start state refused) the machine and the session are as
// they were.
ReplayError replay_play_start(ReplaySession& session, Replay&& replay);
// Ends recording or playback; recording hands its replay to `out` when given.
void replay_stop(ReplaySession& session, Replay* out = nullptr);

// Before a frame: playing sets both pads from the recording (false once it
// has no more frames, which ends the playback); recording: false once the
// recording is full.
bool replay_frame(ReplaySession& session);
// After a frame: recording stores the words the game read in it.
void replay_frame_done(ReplaySession& session);

// Runs `count` frames of machine, each through replay_frame.
void replay_run_frames(ReplaySession& session, Machine& machine, int count);
