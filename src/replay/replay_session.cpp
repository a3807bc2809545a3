// Recording and playback of both pads on the running machine.
#include "replay/replay_session.h"

#include <utility>

#include "chipset/pad.h"
#include "machine/state_file.h"

// The state is saved into a local Replay first, so a failed save returns false and leaves the
// session, even one already running, as it was.
bool replay_record_start(ReplaySession& session, uint64_t kvcd_digest) {
    Replay r;
    r.kvcd_digest = kvcd_digest;
    if (!machine_state_save_bytes(r.start_state)) return false;
    // Room for two minutes at 50 frames a second, two words a frame; a longer recording grows the
    // vector.
    r.pads.reserve(50 * 60 * 2 * 2);
    session.replay = std::move(r);
    session.mode = ReplaySession::Mode::recording;
    session.next_frame = 0;
    return true;
}

// The replay is moved from only after the machine takes its start state; on an error the caller
// still holds it and the session is unchanged.
ReplayError replay_play_start(ReplaySession& session, Replay&& replay) {
    if (!machine_state_load_bytes(replay.start_state)) return ReplayError::state;
    session.replay = std::move(replay);
    session.mode = ReplaySession::Mode::playing;
    session.next_frame = 0;
    return ReplayError::none;
}

// Only a recording is handed over; when playing or off, out is left alone.
void replay_stop(ReplaySession& session, Replay* out) {
    if (out && session.mode == ReplaySession::Mode::recording) *out = std::move(session.replay);
    session.replay = Replay{};
    session.mode = ReplaySession::Mode::off;
    session.next_frame = 0;
}

// Call before the frame runs. False means playback has just ended, with the session now off and
// the pads not set, or the recording is full but still in recording mode.
bool replay_frame(ReplaySession& session) {
    switch (session.mode) {
    case ReplaySession::Mode::off:
        return true;
    case ReplaySession::Mode::playing: {
        if (session.next_frame >= session.replay.frames()) {
            replay_stop(session);
            return false;
        }
        // Frame 3 takes pads[6] for port 0 and pads[7] for port 1.
        const size_t at = size_t(session.next_frame++) * 2;
        pad_set(0, session.replay.pads[at]);
        pad_set(1, session.replay.pads[at + 1]);
        return true;
    }
    case ReplaySession::Mode::recording:
        return session.replay.frames() < REPLAY_MAX_FRAMES;
    }
    return true;
}

void replay_frame_done(ReplaySession& session) {
    if (session.mode != ReplaySession::Mode::recording || session.replay.frames() >= REPLAY_MAX_FRAMES) return;
    // What the game read: the front end's words and, headless, the frame's
    // scripted bits.
    session.replay.pads.push_back(pad_bits(0) & REPLAY_PAD_BITS);
    session.replay.pads.push_back(pad_bits(1) & REPLAY_PAD_BITS);
}

// Runs count frames regardless of what replay_frame returns.
void replay_run_frames(ReplaySession& session, Machine& machine, int count) {
    for (int i = 0; i < count; ++i) {
        machine_bind(machine);  // the pads set below are the machine's
        replay_frame(session);
        run_frames(machine, 1);
        replay_frame_done(session);
    }
}
