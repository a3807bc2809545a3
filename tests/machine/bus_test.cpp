// Address decoding of the bus, checked against recorders standing in for the
// chipset's register functions, connected to the bus as the chipset connects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bus/bus.h"
#include "cpu/m68k.h"

namespace {

// One call from the bus to a recorder. The defaulted comparison lets a test compare whole logs, so
// the number, order and arguments of the calls all count. Reads store 0 as their value.
struct Event {
    char kind;  // 'R' custom read, 'W' custom write, 'r' CIA read, 'w' CIA write
    uint32_t addr;
    uint32_t value;
    bool operator==(const Event&) const = default;
};

// Shared by the four recorders, which are plain functions with no object to keep a log in. It
// grows until a test clears it.
std::vector<Event> events;

// Values the recorders answer: distinct per register, with bits above the
// register width so that missing masks show.
uint32_t custom_value(uint32_t offset) { return 0xA000u | offset; }
// Address 0xBFE001 gives 0x01 ^ 0xE0 = 0xE1 and so 0x3E1, of which the bus must pass on 0xE1.
uint32_t cia_value(uint32_t addr) { return 0x300u | ((addr ^ (addr >> 8)) & 0xFFu); }

// Adding i >> 8 keeps the pages apart, as i * 13 alone repeats every 256 bytes: offset 0 gives 1,
// offset 0x100 gives 2.
uint8_t chip_pattern(uint32_t i) { return uint8_t(i * 13u + (i >> 8) + 1u); }
// The factors differ from those of the chip pattern, so that a read from the wrong memory shows:
// offset 0 gives 5 here and 1 there.
uint8_t hle_pattern(uint32_t i) { return uint8_t(i * 7u + (i >> 9) + 5u); }

}  // namespace

namespace {
uint32_t custom_r16(uint32_t offset) {
    events.push_back({'R', offset, 0});
    return custom_value(offset);
}
// Logs the value as received, so that upper bits the bus failed to mask would appear in the
// comparison.
void custom_w16(uint32_t offset, uint32_t value) { events.push_back({'W', offset, value}); }
uint32_t cia_r8(uint32_t address) {
    events.push_back({'r', address, 0});
    return cia_value(address);
}
void cia_w8(uint32_t address, uint32_t value) { events.push_back({'w', address, value}); }
int no_ipl() { return 0; }

// The patterns are written straight into the memories, and the page marks and the log are cleared
// before each test. The connection takes its functions by position: CIA read, CIA write, custom
// read, custom write, interrupt level.
class MachineBus : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint32_t i = 0; i < CHIP_SIZE; ++i) bus::chip()[i] = chip_pattern(i);
        for (uint32_t i = 0; i < HLE_SIZE; ++i) bus::hle_ram()[i] = hle_pattern(i);
        std::memset(bus::memory->pagegen, 0, sizeof bus::memory->pagegen);
        events.clear();
        bus_connect_chipset({cia_r8, cia_w8, custom_r16, custom_w16, no_ipl});
    }
};

// Builds the expected big-endian value from the pattern and not from memory, so it stays
// independent of the bus. chip_be(0, 2) joins 0x01 and 0x0E to 0x010E. For an access past the end
// of chip memory the callers pass only the bytes inside and shift the result left.
uint32_t chip_be(uint32_t a, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | chip_pattern(a + i);
    return v;
}

// calls lists the expected chipset calls in order; it is empty where memory or empty space
// answers.
struct ReadCase {
    const char* what;
    int size;
    uint32_t addr;
    uint32_t expect;
    std::vector<Event> calls;
};

// Makes the same access either through the CPU core's callback or through the bus function. Sizes
// other than 1 and 2 are taken as a long.
uint32_t read_via(int size, uint32_t a, bool callback) {
    switch (size) {
    case 1: return callback ? m68k_read_memory_8(a) : mem_r8(a);
    case 2: return callback ? m68k_read_memory_16(a) : mem_r16(a);
    default: return callback ? m68k_read_memory_32(a) : mem_r32(a);
    }
}

// Addresses are cut to 24 bits, and bytes that fall in empty space read as 0. Address bits 1-8
// select a custom register: 0xDFF203 gives 0x002 and 0xDFFF1E gives 0x11E. A long from 0xDFFFFE
// has register 0x1FE in its high half and 0 in the low half, which comes from the empty 0xE00000.
TEST_F(MachineBus, ReadsDecodeEveryWindow) {
    const uint32_t last = CHIP_SIZE - 1;
    const std::vector<ReadCase> cases = {
        {"chip byte", 1, 0x000123, chip_pattern(0x123), {}},
        {"bits 24-31 ignored", 1, 0x01000005, chip_pattern(5), {}},
        {"high address byte ignored", 4, 0xFF000010, chip_be(0x10, 4), {}},
        {"odd chip word", 2, 0x000001, chip_be(1, 2), {}},
        {"odd chip long", 4, 0x012345, chip_be(0x12345, 4), {}},
        {"last chip byte", 1, last, chip_pattern(last), {}},
        {"word on last chip byte", 2, last, uint32_t(chip_pattern(last)) << 8, {}},
        {"long on last chip word", 4, last - 1, chip_be(last - 1, 2) << 16, {}},
        {"long crossing chip end", 4, last - 2, chip_be(last - 2, 3) << 8, {}},
        {"last long in chip", 4, CHIP_SIZE - 4, chip_be(CHIP_SIZE - 4, 4), {}},
        {"empty above chip", 4, 0x200000, 0, {}},
        {"empty below CIA", 2, 0xBEFFFE, 0, {}},
        {"empty C00000", 4, 0xC00000, 0, {}},
        {"empty below custom", 2, 0xDFEFFE, 0, {}},
        {"empty E00000", 4, 0xE00000, 0, {}},
        {"empty EFFFFF", 1, 0xEFFFFF, 0, {}},
        {"empty F80000", 4, 0xF80000, 0, {}},
        {"empty FFFFFF", 1, 0xFFFFFF, 0, {}},
        {"OS memory first byte", 1, 0xF00000, hle_pattern(0), {}},
        {"OS memory word", 2, 0xF12345, (uint32_t(hle_pattern(0x12345)) << 8) | hle_pattern(0x12346), {}},
        {"OS memory long", 4, 0xF40000,
         (uint32_t(hle_pattern(0x40000)) << 24) | (uint32_t(hle_pattern(0x40001)) << 16) |
             (uint32_t(hle_pattern(0x40002)) << 8) | hle_pattern(0x40003),
         {}},
        {"OS memory last byte, word", 2, 0xF7FFFF, uint32_t(hle_pattern(HLE_SIZE - 1)) << 8, {}},
        {"CIA byte masked", 1, 0xBFE001, cia_value(0xBFE001) & 0xFF, {{'r', 0xBFE001, 0}}},
        {"CIA word is two byte reads", 2, 0xBFD100,
         ((cia_value(0xBFD100) & 0xFF) << 8) | (cia_value(0xBFD101) & 0xFF),
         {{'r', 0xBFD100, 0}, {'r', 0xBFD101, 0}}},
        {"custom byte even is high", 1, 0xDFF006, (custom_value(0x006) >> 8) & 0xFF, {{'R', 0x006, 0}}},
        {"custom byte odd is low", 1, 0xDFF007, custom_value(0x006) & 0xFF, {{'R', 0x006, 0}}},
        {"custom odd word reads even register", 2, 0xDFF203, custom_value(0x002), {{'R', 0x002, 0}}},
        {"custom file repeats", 2, 0xDFFF1E, custom_value(0x11E), {{'R', 0x11E, 0}}},
        {"custom long is two reads, high first", 4, 0xDFF004,
         (custom_value(0x004) << 16) | custom_value(0x006), {{'R', 0x004, 0}, {'R', 0x006, 0}}},
        {"custom with high address bits", 2, 0x7FDFF01C, custom_value(0x01C), {{'R', 0x01C, 0}}},
        {"long from last register", 4, 0xDFFFFE, custom_value(0x1FE) << 16, {{'R', 0x1FE, 0}}},
    };
    for (bool callback : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (callback ? " (callback)" : ""));
            events.clear();
            EXPECT_EQ(read_via(c.size, c.addr, callback), c.expect);
            // Also catches a chipset call made by a plain memory access, as those cases expect an
            // empty log.
            EXPECT_EQ(events, c.calls);
        }
    }
}

// A disassembler read is not passive: in the custom and CIA areas it calls the chipset's read
// functions just as a program's read does, and the log shows both calls.
TEST_F(MachineBus, DisassemblerReadsTakeTheSamePaths) {
    EXPECT_EQ(m68k_read_disassembler_8(0x10), chip_pattern(0x10));
    EXPECT_EQ(m68k_read_disassembler_16(0xF00010), mem_r16(0xF00010));
    EXPECT_EQ(m68k_read_disassembler_32(0x100), chip_be(0x100, 4));
    events.clear();
    EXPECT_EQ(m68k_read_disassembler_16(0xDFF006), custom_value(0x006));
    EXPECT_EQ(m68k_read_disassembler_8(0xBFE001), cia_value(0xBFE001) & 0xFF);
    EXPECT_EQ(events, (std::vector<Event>{{'R', 0x006, 0}, {'r', 0xBFE001, 0}}));
}

struct ByteChange {
    uint32_t addr;
    uint8_t value;
};
// The page number is the address shifted right by 8. A nonzero delta means that the page takes the
// current epoch; it is not a count of writes.
struct PageChange {
    uint32_t page;
    uint32_t delta;
};

// Lists all the effects of one write. Whatever is not listed, in either memory or in the chip page
// marks, must stay as it was.
struct WriteCase {
    const char* what;
    int size;
    uint32_t addr;
    uint32_t value;
    std::vector<Event> calls;
    std::vector<ByteChange> chip_changes;
    std::vector<ByteChange> hle_changes;  // offsets into hle
    std::vector<PageChange> pages;
};

void write_via(int size, uint32_t a, uint32_t v, bool callback) {
    switch (size) {
    case 1: callback ? m68k_write_memory_8(a, v) : mem_w8(a, v); break;
    case 2: callback ? m68k_write_memory_16(a, v) : mem_w16(a, v); break;
    default: callback ? m68k_write_memory_32(a, v) : mem_w32(a, v); break;
    }
}

// Each byte of a word or long goes where its own address leads. 0x1122 at 0x0000FF puts 0x11 in
// page 0 and 0x22 in page 1 and marks both; 0x1234 at 0xFFFFFF loses 0x12 in empty space and puts
// 0x34 at address 0. A byte sent to a custom register fills both halves, so 0x3412 arrives as
// 0x1212.
TEST_F(MachineBus, WritesDecodeEveryWindowAndCountPages) {
    const uint32_t last = CHIP_SIZE - 1;
    const std::vector<WriteCase> cases = {
        {"chip byte", 1, 0x000010, 0x1AB, {}, {{0x10, 0xAB}}, {}, {{0, 1}}},
        {"high address byte ignored", 1, 0xFF000010, 0x5C, {}, {{0x10, 0x5C}}, {}, {{0, 1}}},
        {"chip word", 2, 0x001234, 0xFFFFBEEF, {}, {{0x1234, 0xBE}, {0x1235, 0xEF}}, {}, {{0x12, 1}}},
        {"word across a page marks both pages", 2, 0x0000FF, 0x1122, {},
         {{0xFF, 0x11}, {0x100, 0x22}}, {}, {{0, 1}, {1, 1}}},
        {"long across a page marks both pages", 4, 0x0001FE, 0x11223344, {},
         {{0x1FE, 0x11}, {0x1FF, 0x22}, {0x200, 0x33}, {0x201, 0x44}}, {}, {{1, 1}, {2, 1}}},
        {"last chip byte", 1, last, 0x77, {}, {{last, 0x77}}, {}, {{last >> 8, 1}}},
        {"word on last chip byte loses the low byte", 2, last, 0x8899, {}, {{last, 0x88}}, {},
         {{last >> 8, 1}}},
        {"long on last chip word", 4, last - 1, 0xA1B2C3D4, {}, {{last - 1, 0xA1}, {last, 0xB2}}, {},
         {{last >> 8, 1}}},
        {"long crossing chip end", 4, last - 2, 0xA1B2C3D4, {},
         {{last - 2, 0xA1}, {last - 1, 0xB2}, {last, 0xC3}}, {}, {{last >> 8, 1}}},
        {"word at top of the bus wraps to address 0", 2, 0xFFFFFF, 0x1234, {}, {{0, 0x34}}, {}, {{0, 1}}},
        {"empty above chip", 4, 0x200000, 0xFFFFFFFF, {}, {}, {}, {}},
        {"empty C00000", 2, 0xC00000, 0xFFFF, {}, {}, {}, {}},
        {"empty E00000", 4, 0xE00000, 0xFFFFFFFF, {}, {}, {}, {}},
        {"empty EFFFFF", 1, 0xEFFFFF, 0xFF, {}, {}, {}, {}},
        {"empty F80000", 4, 0xF80000, 0xFFFFFFFF, {}, {}, {}, {}},
        {"empty FFFFF0", 1, 0xFFFFF0, 0xFF, {}, {}, {}, {}},
        {"OS memory byte", 1, 0xF00000, 0x42, {}, {}, {{0, 0x42}}, {}},
        {"OS memory long", 4, 0xF20000, 0x01020304, {}, {},
         {{0x20000, 1}, {0x20001, 2}, {0x20002, 3}, {0x20003, 4}}, {}},
        {"OS memory last byte, word", 2, 0xF7FFFF, 0xABCD, {}, {}, {{HLE_SIZE - 1, 0xAB}}, {}},
        {"custom byte fills both halves", 1, 0xDFF181, 0x12, {{'W', 0x180, 0x1212}}, {}, {}, {}},
        {"custom byte at even address", 1, 0xDFF180, 0x3412, {{'W', 0x180, 0x1212}}, {}, {}, {}},
        {"custom odd word writes the even register", 2, 0xDFF181, 0xF00F, {{'W', 0x180, 0xF00F}}, {}, {}, {}},
        {"custom word masked to 16 bits", 2, 0xDFF096, 0x12348200, {{'W', 0x096, 0x8200}}, {}, {}, {}},
        {"custom file repeats", 2, 0xDFF380, 0x0FFF, {{'W', 0x180, 0x0FFF}}, {}, {}, {}},
        {"long to a pointer pair, high word first", 4, 0xDFF080, 0x00123456,
         {{'W', 0x080, 0x0012}, {'W', 0x082, 0x3456}}, {}, {}, {}},
        {"CIA byte", 1, 0xBFE201, 0x1FF, {{'w', 0xBFE201, 0xFF}}, {}, {}, {}},
        {"CIA word is two byte writes", 2, 0xBFE001, 0xABCD,
         {{'w', 0xBFE001, 0xAB}, {'w', 0xBFE002, 0xCD}}, {}, {}, {}},
        {"CIA long is four byte writes", 4, 0xBFD000, 0x01020304,
         {{'w', 0xBFD000, 1}, {'w', 0xBFD001, 2}, {'w', 0xBFD002, 3}, {'w', 0xBFD003, 4}}, {}, {}, {}},
    };
    // Taken after SetUp() has filled the memories. The copies are the base of each expectation and
    // the source for restoring memory after a case.
    std::vector<uint8_t> chip_before(bus::chip(), bus::chip() + CHIP_SIZE);
    std::vector<uint8_t> hle_before(bus::hle_ram(), bus::hle_ram() + HLE_SIZE);
    for (bool callback : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (callback ? " (callback)" : ""));
            events.clear();
            std::memset(bus::memory->pagegen, 0, sizeof bus::memory->pagegen);
            std::vector<uint8_t> chip_expect = chip_before, hle_expect = hle_before;
            for (auto& b : c.chip_changes) chip_expect[b.addr] = b.value;
            for (auto& b : c.hle_changes) hle_expect[b.addr] = b.value;
            std::vector<uint32_t> pages_expect(PAGE_COUNT, 0);
            // The marks were zeroed above, so 0 stands for an untouched page. The two can be told
            // apart only while page_epoch is not 0.
            for (auto& p : c.pages) pages_expect[p.page] = p.delta ? bus::page_epoch : 0;

            write_via(c.size, c.addr, c.value, callback);

            EXPECT_EQ(events, c.calls);
            // Comparing the whole memory also catches a stray write at an address that the case
            // does not list.
            EXPECT_TRUE(std::memcmp(bus::chip(), chip_expect.data(), CHIP_SIZE) == 0)
                << "chip memory differs";
            EXPECT_TRUE(std::memcmp(bus::hle_ram(), hle_expect.data(), HLE_SIZE) == 0)
                << "OS memory differs";
            EXPECT_TRUE(std::memcmp(bus::memory->pagegen, pages_expect.data(),
                                    sizeof bus::memory->pagegen) == 0)
                << "page generations differ";
            // Put memory back for the next case.
            std::memcpy(bus::chip(), chip_before.data(), CHIP_SIZE);
            std::memcpy(bus::hle_ram(), hle_before.data(), HLE_SIZE);
        }
    }
}

// A mark is assigned and not incremented: once the epoch has risen by one, seven writes to page
// 0x1FF still leave first + 1. The page of a long-past write keeps its older epoch.
TEST_F(MachineBus, PageMarksTakeTheEpochOfTheirLastWrite) {
    const uint32_t first = bus::page_epoch;
    mem_w8(0x1FF00, 1);
    EXPECT_EQ(bus::memory->pagegen[0x1FF], first);
    ++bus::page_epoch;
    for (int i = 0; i < 5; ++i) mem_w8(0x1FF00 + i, i);
    mem_w16(0x1FF10, 1);
    mem_w32(0x1FF20, 1);
    mem_w8(0x2020000, 0);  // page 0x200 through the high address bits
    EXPECT_EQ(bus::memory->pagegen[0x1FF], first + 1);
    EXPECT_EQ(bus::memory->pagegen[0x200], first + 1);
    // The page just below was not written and keeps the 0 from SetUp().
    EXPECT_EQ(bus::memory->pagegen[0x1FE], 0u);
    // Reads never mark; block writes around the bus mark every page they touch.
    ++bus::page_epoch;
    (void)mem_r32(0x1FF00);
    (void)mem_r8(0x1FF00);
    EXPECT_EQ(bus::memory->pagegen[0x1FF], first + 1);
    // The arguments are start and length: 0x300F0 + 0x120 = 0x30210 is the first address after the
    // block, so the last byte lies in page 0x302 and page 0x303 stays unmarked.
    bus_mark_written(0x300F0, 0x120);
    EXPECT_EQ(bus::memory->pagegen[0x300], first + 2);
    EXPECT_EQ(bus::memory->pagegen[0x302], first + 2);
    EXPECT_EQ(bus::memory->pagegen[0x303], 0u);
    mem_w8(0xF00105, 1);  // OS memory has marks of its own
    // Address 0xF00105 is offset 0x105 in the OS memory, which falls in its second 256-byte page.
    EXPECT_EQ(bus::memory->hle_pagegen[1], first + 2);
}

// Memory holds the high byte first: DE AD BE EF from 0x4000. The word at the odd address 0x4001
// therefore reads AD BE, with no alignment applied.
TEST_F(MachineBus, WordsRoundTripBigEndian) {
    mem_w32(0x4000, 0xDEADBEEF);
    EXPECT_EQ(bus::chip()[0x4000], 0xDE);
    EXPECT_EQ(bus::chip()[0x4003], 0xEF);
    EXPECT_EQ(mem_r16(0x4001), 0xADBEu);
    EXPECT_EQ(mem_r8(0x4002), 0xBEu);
    mem_w16(0xF10000, 0x60FE);
    EXPECT_EQ(mem_r32(0xF10000) >> 16, 0x60FEu);
}

}  // namespace
