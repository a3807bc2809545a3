#pragma once
// The machine's diagnostic switches from the environment, for the programs
// and tests that offer them (kvheadless, the runner, the test programs).
#include "bus/debug_options.h"

// The variables of the names DebugOptions lists; absent ones keep the defaults.
DebugOptions debug_options_from_environment();
// debug_options_set(debug_options_from_environment()).
void debug_options_load_environment();
