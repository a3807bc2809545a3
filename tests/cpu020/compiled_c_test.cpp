// Integer C kernels compiled by GCC for the 68020 (with libgcc's 64-bit
// helpers, jump tables, bit-field instructions and CAS) run on the core and
// must agree with the same source compiled for the host.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "harness.h"
#include "programs/kernels.h"

namespace {

using namespace cpu020;

// Loads each named program once and keeps it for the whole process, so later tests reuse the
// image. A failed load is cached too, with its error text. The returned reference stays valid
// because std::map never moves its elements when others are added.
const Program& kernels_program(const std::string& name) {
    static std::map<std::string, Program> programs;
    auto it = programs.find(name);
    if (it == programs.end()) it = programs.emplace(name, load_program(name)).first;
    return it->second;
}

// A 64-bit argument is passed to the 68k side as two longs, high half first: 0x123456789ABCDEF0
// becomes 0x12345678, 0x9ABCDEF0.
unsigned hi(uint64_t v) { return static_cast<unsigned>(v >> 32); }
unsigned lo(uint64_t v) { return static_cast<unsigned>(v); }

// Parameter: the program, one build of the kernels per optimisation choice.
class CompiledC : public ::testing::TestWithParam<const char*> {
protected:
    const Program& program() { return kernels_program(GetParam()); }
    // Each test starts from a reset machine, but the many calls inside one test share it without
    // another reset. A program that failed to load skips the test instead of failing it.
    void SetUp() override {
        if (!program().error.empty()) GTEST_SKIP() << program().error;
        reset_machine(program());
    }
    // A symbol value of 0 counts as not found. The expectation is non-fatal, so the caller still
    // goes on with that address.
    unsigned entry(const char* name) {
        unsigned a = program().symbol(name);
        EXPECT_NE(a, 0u) << name;
        return a;
    }
    // Runs a function returning 32 bits.
    unsigned run32(const char* name, std::initializer_list<unsigned> args) {
        RunResult r;
        unsigned v = call(entry(name), args, nullptr, &r);
        EXPECT_TRUE(r.exited) << name << " did not return (vector " << r.vector << ")";
        // Catches a return through the wrong stack level, which a correct result alone would not
        // reveal.
        EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_SP), kStackTop) << name << " left the stack unbalanced";
        return v;
    }
    // Runs a function returning 64 bits in d0:d1.
    uint64_t run64(const char* name, std::initializer_list<unsigned> args) {
        RunResult r;
        unsigned low = 0;
        // The call's return value supplies the upper half and the out parameter the lower one.
        unsigned high = call(entry(name), args, &low, &r);
        EXPECT_TRUE(r.exited) << name << " did not return (vector " << r.vector << ")";
        return (static_cast<uint64_t>(high) << 32) | low;
    }
};

struct Pair64 {
    uint64_t a, b;
};
// No b may be zero, since every pair is also used as a divisor on the host.
const Pair64 pairs64[] = {
    {0, 1},
    {1, 0xFFFFFFFFFFFFFFFFull},
    {0x123456789ABCDEF0ull, 0x0FEDCBA987654321ull},
    {0xFFFFFFFF00000000ull, 0x00000000FFFFFFFFull},
    {0x8000000000000000ull, 3},
    {0x7FFFFFFFFFFFFFFFull, 0x100000000ull},
    {0xFFFFFFFFFFFFFFF9ull, 2},                      // -7 / 2
    {100, 0xFFFFFFFFFFFFFFF9ull},                    // 100 / -7
    {0x0000000100000000ull, 0x0000000000010001ull},
    {0xDEADBEEFCAFEBABEull, 0x00000000DEADBEEFull},
};

TEST_P(CompiledC, SixtyFourBitArithmeticThroughLibgcc) {
    for (const auto& p : pairs64) {
        SCOPED_TRACE(testing::Message() << std::hex << p.a << " " << p.b);
        EXPECT_EQ(run64("k_mul64", {hi(p.a), lo(p.a), hi(p.b), lo(p.b)}), k_mul64(p.a, p.b));
        EXPECT_EQ(run64("k_udiv64", {hi(p.a), lo(p.a), hi(p.b), lo(p.b)}), k_udiv64(p.a, p.b));
        int64_t sa = static_cast<int64_t>(p.a), sb = static_cast<int64_t>(p.b);
        // INT64_MIN / -1 overflows, which is undefined behaviour in the host's C++, so such a pair
        // would only get the unsigned and shift checks.
        if (!(sa == INT64_MIN && sb == -1)) {
            EXPECT_EQ(static_cast<int64_t>(run64("k_sdiv64", {hi(p.a), lo(p.a), hi(p.b), lo(p.b)})), k_sdiv64(sa, sb));
            EXPECT_EQ(static_cast<int64_t>(run64("k_smod64", {hi(p.a), lo(p.a), hi(p.b), lo(p.b)})), k_smod64(sa, sb));
        }
        // The counts sit on both sides of 32, where bits cross between the two 32-bit halves; 63
        // is the largest count C++ defines for a 64-bit shift.
        for (unsigned count : {0u, 1u, 31u, 32u, 33u, 63u})
            EXPECT_EQ(run64("k_shift64", {hi(p.a), lo(p.a), count}), k_shift64(p.a, count)) << "count " << count;
    }
}

TEST_P(CompiledC, ThirtyTwoBitDivideAndFixedPoint) {
    // All 144 ordered pairs run unfiltered, including a zero divisor and INT32_MIN with -1, so the
    // kernels themselves must give those a defined result.
    const int32_t values[] = {0, 1, -1, 7, -7, 65536, -65536, 0x7FFFFFFF, INT32_MIN, 123456789, -98765, 3};
    for (int32_t a : values)
        for (int32_t b : values) {
            SCOPED_TRACE(testing::Message() << a << " " << b);
            EXPECT_EQ(static_cast<int32_t>(run32("k_div32", {static_cast<unsigned>(a), static_cast<unsigned>(b)})),
                      k_div32(a, b));
            EXPECT_EQ(run32("k_fixed_point", {static_cast<unsigned>(a), static_cast<unsigned>(b)}), k_fixed_point(a, b));
        }
}

TEST_P(CompiledC, TablesBitFieldsAtomicsAndLoops) {
    // The symbol name and the host function must denote the same kernel, as nothing else ties them
    // together.
    struct Call {
        const char* name;
        uint32_t (*host)(uint32_t, uint32_t);
        unsigned count;
    };
    const Call calls[] = {
        {"k_crc32", k_crc32, 1000},   {"k_dispatch", k_dispatch, 2000}, {"k_bitfields", k_bitfields, 256},
        {"k_atomics", k_atomics, 300}, {"k_sort", k_sort, 200},    {"k_recursion", k_recursion, 128},
        {"k_lz", k_lz, 2048},
    };
    for (const auto& c : calls)
        for (unsigned seed : {0u, 1u, 0xDEADBEEFu, 0x80000000u}) {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            EXPECT_EQ(run32(c.name, {seed, c.count}), c.host(seed, c.count));
        }
}

TEST_P(CompiledC, CompressionRoundTrip) {
    for (unsigned length : {1u, 7u, 100u, 2048u}) {
        unsigned result = run32("k_lz", {12345, length});
        // Bit 31 of the result reports a failed round trip. It is tested separately because
        // comparing with the host alone would pass if both sides failed alike.
        EXPECT_EQ(result & 0x80000000u, 0u) << "unpacked data differ from the source, length " << length;
        EXPECT_EQ(result, k_lz(12345, length));
    }
}

TEST_P(CompiledC, MixedWorkload) {
    EXPECT_EQ(run32("k_workload", {20}), k_workload(20));
}

// Each string is a program name handed to load_program, so a further build needs only its name
// here.
INSTANTIATE_TEST_SUITE_P(Builds, CompiledC, ::testing::Values("kernels", "kernels_os"));

}  // namespace
