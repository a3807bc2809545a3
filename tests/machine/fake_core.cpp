// Recording stand-in for the CPU core (see fake_machine.h).
#include <cstring>

#include "bus/bus.h"
#include "bus/cpu_binding.h"
#include "cpu/m68k.h"
#include "fake_machine.h"
#include "register_protocol.h"

int m68k_hook_abort;
void m68k_init() { fake::note("m68k_init"); }
void m68k_set_cpu_type(unsigned type) { fake::note("m68k_set_cpu_type " + std::to_string(type)); }
void m68k_pulse_reset() { fake::note("m68k_pulse_reset"); }
void m68k_set_fetch_window(const uint8_t* memory, unsigned size) {
    fake::note(std::string("m68k_set_fetch_window") +
               (memory == bus::chip() && size == CHIP_SIZE ? " chip" : " other"));
}
void m68k_set_hook_floor(unsigned) {}
unsigned m68k_get_reg(void*, m68k_register_t reg) { return fake::regs[reg]; }
void m68k_set_reg(m68k_register_t reg, unsigned value) {
    fake::regs[reg] = value;
    // Like the real core: the stack pointer of the current mode is A7.
    const bool super = fake::regs[M68K_REG_SR] & 0x2000;
    if ((reg == M68K_REG_USP && !super) || (reg == M68K_REG_ISP && super)) fake::regs[M68K_REG_A7] = value;
    fake::set_reg_log.emplace_back(int(reg), value);
}
// The register-by-register protocol that the real core's bulk transfer is
// equivalent to (checked against the real core in the CPU's tests).
void m68k_load_registers(const cpu::Registers& r) { kv_test::load_registers_one_by_one(r); }
void m68k_save_registers(cpu::Registers& r) {
    for (int i = 0; i < 8; ++i) r.d[i] = fake::regs[M68K_REG_D0 + i];
    for (int i = 0; i < 8; ++i) r.a[i] = fake::regs[M68K_REG_A0 + i];
    r.sr = uint16_t(fake::regs[M68K_REG_SR]);
    if (r.sr & 0x2000)
        r.usp = fake::regs[M68K_REG_USP];
    else
        r.ssp = fake::regs[M68K_REG_ISP];
    r.vbr = fake::regs[M68K_REG_VBR];
    r.pc = fake::regs[M68K_REG_PC];
}
void m68k_set_irq(unsigned level) { fake::irq_log.push_back(level); }
int m68k_execute(int cycles) {
    fake::execute_budgets.push_back(cycles);
    fake::active_seen = interp_active;
    return fake::execute(cycles);
}
int m68k_cycles_run() { return fake::cycles_run; }
unsigned m68k_disassemble(char* text, unsigned, unsigned) {
    std::strcpy(text, fake::disasm_text.c_str());
    return 2;
}

