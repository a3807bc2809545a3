// The register-by-register way into the CPU core that its one-pass block
// transfer must match: SR first, as it decides which stack USP and ISP name.
// Header-only, for the real core's tests and for the machine's stand-in core.
#pragma once

#include "cpu/m68k.h"
#include "cpu/state.h"

namespace kv_test {

inline void load_registers_one_by_one(const cpu::Registers& r) {
    const bool super = r.sr & 0x2000;
    m68k_set_reg(M68K_REG_SR, r.sr);
    m68k_set_reg(M68K_REG_USP, super ? r.usp : r.a[7]);
    m68k_set_reg(M68K_REG_ISP, super ? r.a[7] : r.ssp);
    for (int i = 0; i < 8; ++i) m68k_set_reg(m68k_register_t(M68K_REG_D0 + i), r.d[i]);
    for (int i = 0; i < 7; ++i) m68k_set_reg(m68k_register_t(M68K_REG_A0 + i), r.a[i]);
    m68k_set_reg(M68K_REG_VBR, r.vbr);
    m68k_set_reg(M68K_REG_PC, r.pc);
}

}  // namespace kv_test
