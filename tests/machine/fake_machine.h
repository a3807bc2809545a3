#pragma once
// Stand-ins for the CPU core, the chipset and the OS emulation, so that the
// machine library's binding and scheduler can be watched call by call.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fake {

// CPU core.
extern unsigned regs[32];
extern std::vector<std::pair<int, unsigned>> set_reg_log;  // (register, value) in call order
extern std::vector<int> execute_budgets;
extern std::vector<unsigned> irq_log;
extern int cycles_run;           // what m68k_cycles_run answers
extern int active_seen;          // interp_active observed inside execute
// Called by m68k_execute with its budget; returns the cycles consumed.
// Default: consumes the whole budget.
extern std::function<int(int)> execute;
extern std::string disasm_text;

// Chipset.
extern std::vector<int> lines;   // chipset_line arguments
extern int ipl;
extern int frames_done;
extern std::function<void(int)> on_line;
extern std::function<void(uint32_t)> on_custom_read;  // register offset

// OS emulation.
extern int dispatches;
extern std::function<void()> dispatch;  // default: pops a return address
extern int frame_ticks;
extern std::vector<std::string> calls;  // start-up and end-of-frame call order

void note(const std::string& what);  // appends to calls
void reset();

}  // namespace fake
