// The diagnostic switches the machine reads, and the parts that read some of
// them once and must read them again when they change.
#include "bus/debug_options.h"

#include "bus/cpu_binding.h"

namespace {
DebugOptions current;
}

const DebugOptions* debug_options = &current;
uint32_t debug_options_generation = 1;

void debug_options_set(const DebugOptions& options) {
    current = options;
    debug_options = &current;
    ++debug_options_generation;
    mach_debug_env_reload();
}
