// The processor state the core works on while no machine is bound.
#include "cpu/state.h"

namespace cpu {

namespace {
State unbound{};
}  // namespace

// Constant-initialised: valid before any other start-up code runs.
State* state = &unbound;

State& unbound_state() { return unbound; }

}  // namespace cpu
