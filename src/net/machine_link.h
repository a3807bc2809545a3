#pragma once
// The rollback engine and the session set-up bound to the emulated machine:
// snapshots of the machine in slots, a frame run with both pad words, the
// start state from the host's machine and NV items.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"

#include "net/rollback.h"
#include "net/session.h"

namespace net {

struct MachineLink {
    Machine machine;
    std::array<Snapshot, SNAPSHOT_SLOTS> slots;
    Snapshot spare;        // the present, while a saved slot is digested
    std::string scratch;   // a private folder of the session (start state, the guest's NV items)
    std::string savedir;   // the session's save folder (NV items)
    // Called after every frame that is shown (not while re-simulating).
    void (*on_present)(void* ctx) = nullptr;
    void* present_ctx = nullptr;
    uint64_t frames_run = 0;
    // The state file both machines started the session from (a recording
    // of the session starts there).
    std::vector<uint8_t> start_state;
    // For tests: after the machine's frame `alter_frame` has run (every time
    // it is run, re-simulations included) chip memory is altered, so this
    // side's machine differs from the other's from then on.
    uint64_t alter_frame = ~0ull;
};

// Creates link.scratch; false when it cannot.  The machine is booted by
// the caller (machine_boot(link.machine, ...)).
bool machine_link_open(MachineLink& link, std::string& error);
void machine_link_close(MachineLink& link);

RollbackGame machine_rollback_game(MachineLink& link);
SessionHooks machine_session_hooks(MachineLink& link);


}  // namespace net
