// The machine the runner runs: its own, or an online session's while one
// plays.
#include "frontend/fe_internal.h"
#include "machine/machine.h"

namespace {

Machine own_machine;
Machine* running = &own_machine;

}  // namespace

Machine& fe_machine() { return *running; }
const uint8_t* game_memory() { return machine_memory(*running); }

void fe_machine_use(Machine* machine) { running = machine ? machine : &own_machine; }
