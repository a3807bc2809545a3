// lowlevel.library: the CD32 pad through ReadJoyPort, the language, and a
// scripted pad input (INPUT) for unattended runs.  The vertical-blank
// routines live with the interrupt chain.
#include <cstdlib>
#include <string>
#include <vector>

#include "bus/clock.h"
#include "bus/cpu_binding.h"
#include "bus/debug_options.h"
#include "chipset/pad.h"
#include "hle/hle_internal.h"

namespace {

constexpr uint32_t JP_TYPE_GAMECTLR = 0x10000000;
constexpr std::array<uint32_t, 3> lang = {2, 6, 3};  // English, Italian, German
constexpr uint32_t NO_KEY = 0xFF;

// Unsigned number in base 10 or 16 at p, of at most 32 bits; advances p.
bool parse_uint(const char*& p, int base, uint32_t& out) {
    while (*p == ' ' || *p == '\t') ++p;
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    uint64_t v = 0;
    const char* start = p;
    for (;; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9') digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
        else break;
        v = v * uint64_t(base) + uint64_t(digit);
        if (v > 0xFFFFFFFFull) return false;
    }
    out = uint32_t(v);
    return p != start;
}

bool expect(const char*& p, char c) {
    if (*p != c) return false;
    ++p;
    return true;
}

// "FROM-TO:PORT:BITS", decimal but for the bits in hexadecimal; anything
// after the bits is ignored.
bool parse_event(const char* p, JoyEvent& e) {
    return parse_uint(p, 10, e.from) && expect(p, '-') && parse_uint(p, 10, e.to) && expect(p, ':') &&
           parse_uint(p, 10, e.port) && expect(p, ':') && parse_uint(p, 16, e.bits);
}

void parse_script() {
    std::vector<JoyEvent>& ev = option_caches.script;
    option_caches.script_events = 0;
    ev.clear();
    option_caches.script_generation = debug_options_generation;
    const char* text = debug_options->input_script.c_str();
    if (!*text) return;
    ev.reserve(256);
    std::string item;
    for (const char* p = text;; ++p) {
        if (*p == ',' || *p == 0) {
            JoyEvent e;
            if (parse_event(item.c_str(), e)) ev.push_back(e);
            item.clear();
            if (*p == 0) break;
        } else {
            item += *p;
        }
    }
    option_caches.script_events = int32_t(ev.size());
}

void ret_d0(uint32_t v) {
    cpu::regs().d[0] = v;
    hle_return();
}

void ll_ReadJoyPort() { ret_d0(joy_state(int(cpu::regs().d[0]))); }

void ll_GetLanguageSelection() {
    if (debug_options->language_forced) {
        ret_d0(uint32_t(debug_options->language_selection));
        return;
    }
    ret_d0(lang[size_t((hle_language % 3 + 3) % 3)]);
}

void ll_GetKey() { ret_d0(NO_KEY); }

void ll_SystemControlA() {
    if (verbose >= 1) hle_trace("SystemControlA\n");
    ret_d0(0);
}

void ll_SetJoyPortAttrsA() { ret_d0(1); }

constexpr HleFunc lowlevel_funcs[] = {
    {30, ll_ReadJoyPort},     {36, ll_GetLanguageSelection}, {48, ll_GetKey},
    {72, ll_SystemControlA},  {132, ll_SetJoyPortAttrsA},
};

}  // namespace

const HleFuncTable lowlevel_table = {lowlevel_funcs, nullptr};

uint32_t joy_state(int port) { return JP_TYPE_GAMECTLR | pad_bits(port); }

void hle_frame_start() {
    if (option_caches.script_events < 0 ||
        option_caches.script_generation != debug_options_generation)
        parse_script();
    const int32_t nev = option_caches.script_events;
    if (nev == 0) return;
    const std::vector<JoyEvent>& ev = option_caches.script;
    // The script's bits for this frame go to the pad unit, where the
    // joystick registers and the CIAs see them too.
    const uint64_t f = bus::clock->frame_no;
    while (hle::state->joy_script_next < nev && ev[size_t(hle::state->joy_script_next)].to < f)
        ++hle::state->joy_script_next;
    uint32_t bits[2] = {0, 0};
    for (int32_t k = hle::state->joy_script_next; k < nev && ev[size_t(k)].from <= f; ++k) {
        const JoyEvent& e = ev[size_t(k)];
        if (e.to >= f && e.port < 2) bits[e.port] |= e.bits;
    }
    pad_set_scripted(0, bits[0]);
    pad_set_scripted(1, bits[1]);
}

uint32_t hle_joy_bits(int port) { return joy_state(port); }

void joy_script_reset() {
    option_caches.script.clear();
    option_caches.script_events = -1;
    hle::state->joy_script_next = 0;
}
