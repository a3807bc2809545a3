// exec memory, messages and the library-call paths, driven through the
// dispatcher with the game's registers.
#include "hle_test_util.h"

using namespace hle_test;

namespace {

// Exercises exec's allocator, message queue, memory copies and fixed-answer calls on a fresh
// machine for each test. The helpers load the registers, go through the dispatcher and return d0,
// and the tests then compare the result with the tables in hle::state. The arena runs from 0x1000
// to 0x1F0000, 0x1EF000 bytes in all, and as nothing is booted the first allocation gets 0x1000.
// Messages of all ports share one queue, which host code can also fill directly with mq_put.
class Exec : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { fresh_machine(dir.str()); }

    uint32_t alloc(uint32_t size, uint32_t flags) {
        cpu::regs().d[0] = size;
        cpu::regs().d[1] = flags;
        EXPECT_TRUE(call(LIB_EXEC, 198));
        return cpu::regs().d[0];
    }
    void free_mem(uint32_t block, uint32_t size) {
        cpu::regs().a[1] = block;
        cpu::regs().d[0] = size;
        EXPECT_TRUE(call(LIB_EXEC, 210));
    }
    uint32_t avail(uint32_t flags) {
        cpu::regs().d[1] = flags;
        EXPECT_TRUE(call(LIB_EXEC, 216));
        return cpu::regs().d[0];
    }
    void put_msg(uint32_t port, uint32_t msg) {
        cpu::regs().a[0] = port;
        cpu::regs().a[1] = msg;
        EXPECT_TRUE(call(LIB_EXEC, 366));
    }
    uint32_t get_msg(uint32_t port) {
        cpu::regs().a[0] = port;
        EXPECT_TRUE(call(LIB_EXEC, 372));
        return cpu::regs().d[0];
    }
};

// 10 bytes round up to 16, so the free block moves to 0x1010 and shrinks from 0x1EF000 to
// 0x1EEFF0. The request for 1 byte then takes 8.
TEST_F(Exec, AllocMemIsFirstFitInEightByteUnits) {
    EXPECT_EQ(alloc(10, 0), 0x1000u);
    ASSERT_EQ(hle::state->nfree, 1);
    EXPECT_EQ(hle::state->freel[0].address, 0x1010u);
    EXPECT_EQ(hle::state->freel[0].size, 0x1EEFF0u);
    // Free memory is dirtied beforehand so that the clearing can be seen, along with the point
    // where it stops.
    std::memset(bus::chip() + 0x1010, 0xFF, 16);
    EXPECT_EQ(alloc(1, MEMF_CLEAR), 0x1010u);
    for (uint32_t a = 0x1010; a < 0x1018; ++a) EXPECT_EQ(bus::chip()[a], 0) << a;
    EXPECT_EQ(bus::chip()[0x1018], 0xFF);  // only the rounded size is cleared
    EXPECT_EQ(hle::state->nused, 2);
}

// Freeing the first block leaves two entries, the block and the tail. Freeing the second closes
// the gap between them, and one entry covers the whole arena again.
TEST_F(Exec, FreeingNeighboursMergesTheWholeArenaBack) {
    const uint32_t a = alloc(100, 0), b = alloc(100, 0);
    free_mem(a, 100);
    EXPECT_EQ(hle::state->nfree, 2);
    free_mem(b, 100);
    ASSERT_EQ(hle::state->nfree, 1);
    EXPECT_EQ(hle::state->freel[0].address, 0x1000u);
    EXPECT_EQ(hle::state->freel[0].size, 0x1EF000u);
    EXPECT_EQ(hle::state->nused, 0);
}

TEST_F(Exec, FreeInTheMiddleMergesBothSides) {
    const uint32_t a = alloc(8, 0), b = alloc(8, 0), c = alloc(8, 0);
    // This block stays allocated and keeps c apart from the free tail, so that freeing c makes an
    // entry of its own.
    alloc(8, 0);
    free_mem(a, 8);
    free_mem(c, 8);
    EXPECT_EQ(hle::state->nfree, 3);
    free_mem(b, 8);
    ASSERT_EQ(hle::state->nfree, 2);
    EXPECT_EQ(hle::state->freel[0].address, a);
    EXPECT_EQ(hle::state->freel[0].size, 24u);
}

TEST_F(Exec, AvailMem) {
    EXPECT_EQ(avail(0), 0x1EF000u);
    const uint32_t a = alloc(0x100, 0);
    alloc(0x10, 0);
    free_mem(a, 0x100);
    EXPECT_EQ(avail(0), 0x1EF000u - 0x10);
    // The hole of 0x100 counts towards the total but not towards the largest block, which is the
    // tail after 0x100 + 0x10 bytes.
    EXPECT_EQ(avail(MEMF_LARGEST), 0x1EF000u - 0x110);
    // Taking the whole tail leaves only the 0x100 hole, which the next allocation fits exactly.
    // Both figures must then be 0.
    alloc(avail(MEMF_LARGEST), 0);
    alloc(0x100, 0);
    EXPECT_EQ(avail(MEMF_LARGEST), 0u);
    EXPECT_EQ(avail(0), 0u);
}

TEST_F(Exec, FailedAllocationLogsTheRoundedSize) {
    testing::internal::CaptureStderr();
    // One byte more than the arena holds rounds up to 0x1EF008, the 2,027,528 in the message.
    cpu::regs().d[0] = 0x1EF001;
    cpu::regs().d[1] = 0;
    ASSERT_TRUE(call(LIB_EXEC, 198));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[hle] AllocMem(2027528) fallita\n");
    EXPECT_EQ(cpu::regs().d[0], 0u);
}

// Rounding 0xFFFFFFFF up to a multiple of 8 in 32 bits would give 0, and 0xFFFFFFFC plus the
// header would give 4. Either would look like a small request that can be met, so both must fail
// and leave the tables as they were.
TEST_F(Exec, HugeRequestsDoNotWrapToSmallBlocks) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(alloc(0xFFFFFFFF, MEMF_CLEAR), 0u);
    cpu::regs().d[0] = 0xFFFFFFFC;  // AllocVec adds its 8-byte header
    cpu::regs().d[1] = 0;
    ASSERT_TRUE(call(LIB_EXEC, 684));
    EXPECT_EQ(cpu::regs().d[0], 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(hle::state->nused, 0);
    EXPECT_EQ(hle::state->freel[0].size, 0x1EF000u);
}

// The size kept in front is 108, the 100 bytes plus the header, while the arena gives up 112.
// FreeVec gets only the pointer and relies on that stored size to return the whole block.
TEST_F(Exec, AllocVecKeepsItsSizeInFront) {
    cpu::regs().d[0] = 100;
    cpu::regs().d[1] = 0;
    ASSERT_TRUE(call(LIB_EXEC, 684));
    const uint32_t p = cpu::regs().d[0];
    EXPECT_EQ(p, 0x1008u);
    EXPECT_EQ(mem_r32(p - 8), 108u);
    EXPECT_EQ(hle::state->freel[0].address, 0x1000u + 112);
    cpu::regs().a[1] = p;
    ASSERT_TRUE(call(LIB_EXEC, 690));
    EXPECT_EQ(hle::state->freel[0].address, 0x1000u);
    EXPECT_EQ(hle::state->freel[0].size, 0x1EF000u);
    cpu::regs().a[1] = 0;  // FreeVec(NULL) does nothing
    ASSERT_TRUE(call(LIB_EXEC, 690));
    EXPECT_EQ(hle::state->nfree, 1);
}

// A block must lie wholly inside the arena to be freed. The last one starts inside but ends at
// 0x1F0008, 8 bytes too far. None of them may change the free list.
TEST_F(Exec, FreeMemOutsideTheArenaIsIgnored) {
    testing::internal::CaptureStderr();
    free_mem(0x1FFFF0, 0x100);  // would reach past chip memory
    free_mem(0x10, 0x20);       // low memory
    free_mem(0x1EFFF8, 16);     // straddles the arena's end
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hle::state->nfree, 1);
    EXPECT_EQ(hle::state->freel[0].size, 0x1EF000u);
    EXPECT_NE(log.find("[hle] FreeMem(1ffff0,256)"), std::string::npos) << log;
}

// A free list that slipped past every check must still never clear memory
// outside chip memory: the block is refused and nothing is written.
TEST_F(Exec, ClearedAllocationFromABlockOutsideTheArenaIsRefused) {
    // One block starts where chip memory ends, one begins inside it and runs past the end, and one
    // lies below the arena. They are put straight into the free list, since FreeMem would not
    // accept them.
    const MemBlock outside[] = {{0x200000, 0x10000}, {0x1FFFF0, 0x100}, {0x800, 0x100}};
    for (const MemBlock& b : outside) {
        hle::state->nfree = 1;
        hle::state->freel[0] = b;
        testing::internal::CaptureStderr();
        EXPECT_EQ(alloc(64, MEMF_CLEAR), 0u) << std::hex << b.address;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("fuori dall'area"), std::string::npos);
        EXPECT_EQ(hle::state->nused, 0);
    }
}

// A block freed twice, or a free reaching into free memory, would hand the
// same memory to two later allocations; the free list keeps its blocks apart.
TEST_F(Exec, FreeOfMemoryAlreadyFreeIsIgnored) {
    const uint32_t a = alloc(64, 0), b = alloc(64, 0);
    alloc(64, 0);
    free_mem(a, 64);
    testing::internal::CaptureStderr();
    free_mem(a, 64);       // twice
    free_mem(a + 8, 16);   // inside a free block
    // The first 8 bytes belong to the free block a and the other 8 to b, which is still in use.
    // The overlap alone is enough to refuse the whole request.
    free_mem(b - 8, 16);   // reaching into one
    EXPECT_NE(testing::internal::GetCapturedStderr().find("gia' libera"), std::string::npos);
    ASSERT_EQ(hle::state->nfree, 2);
    EXPECT_EQ(hle::state->freel[0].address, a);
    EXPECT_EQ(hle::state->freel[0].size, 64u);
    // The first request fits the hole left by a and the second has to come from the tail, so one
    // block is not handed out twice.
    EXPECT_NE(alloc(64, 0), alloc(64, 0));
}

TEST_F(Exec, FullFreeListRefusesOnlyBlocksThatWouldNeedANewEntry) {
    std::vector<uint32_t> blocks;
    // The blocks lie side by side, so freeing every other one leaves a used neighbour on each side
    // and nothing can merge.
    for (int k = 0; k < 600; ++k) blocks.push_back(alloc(8, 0));
    // Free every other block: each becomes an entry of its own.
    int k = 0;
    // The free tail already takes one entry, so the list is full after FREEL_CAP - 1 frees. k then
    // points to the next block that would need a new entry.
    while (hle::state->nfree < FREEL_CAP) {
        free_mem(blocks[size_t(k)], 8);
        k += 2;
    }
    testing::internal::CaptureStderr();
    free_mem(blocks[size_t(k)], 8);  // isolated: no room
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hle::state->nfree, FREEL_CAP);
    EXPECT_NE(log.find("lista dei blocchi liberi piena"), std::string::npos);
    // A block between two free entries still goes back and merges them.
    free_mem(blocks[1], 8);
    // Blocks 0, 1 and 2 become one entry of 24 bytes, so a full list still accepts a free that
    // makes it shorter.
    EXPECT_EQ(hle::state->nfree, FREEL_CAP - 1);
    EXPECT_EQ(hle::state->freel[0].address, blocks[0]);
    EXPECT_EQ(hle::state->freel[0].size, 24u);
}

TEST_F(Exec, FullUsedTableRefusesTheAllocation) {
    // The arena has plenty of room left after these 8-byte blocks, so the next refusal comes from
    // the table of used blocks being full.
    for (int k = 0; k < USED_CAP; ++k) ASSERT_NE(alloc(8, 0), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(alloc(8, 0), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[hle] AllocMem(8) fallita"), std::string::npos);
    EXPECT_EQ(hle::state->nused, USED_CAP);
}

// The messages for P and Q are queued interleaved. Each GetMsg takes the oldest one for its own
// port and leaves the others in place.
TEST_F(Exec, MessagesComeBackInOrderPerPort) {
    const uint32_t P = 0x20000, Q = 0x20100, M1 = 0x21000, M2 = 0x21100, M3 = 0x21200;
    put_msg(P, M1);
    put_msg(Q, M3);
    put_msg(P, M2);
    EXPECT_EQ(bus::chip()[M1 + 8], 7);
    EXPECT_EQ(get_msg(P), M1);
    EXPECT_EQ(get_msg(P), M2);
    EXPECT_EQ(get_msg(P), 0u);
    EXPECT_EQ(get_msg(Q), M3);
    put_msg(0, M1);  // no port: nothing queued
    EXPECT_EQ(hle::state->nmq, 0);
}

TEST_F(Exec, ReplyMsgGoesToTheReplyPort) {
    const uint32_t R = 0x20000, M = 0x21000;
    // A message keeps its reply port at +14. When that is 0, ReplyMsg queues nothing.
    mem_w32(M + 14, R);
    cpu::regs().a[1] = M;
    ASSERT_TRUE(call(LIB_EXEC, 378));
    EXPECT_EQ(get_msg(R), M);
    mem_w32(M + 14, 0);
    ASSERT_TRUE(call(LIB_EXEC, 378));
    EXPECT_EQ(hle::state->nmq, 0);
}

TEST_F(Exec, The257thMessageIsDropped) {
    const uint32_t P = 0x20000;
    testing::internal::CaptureStderr();
    // The messages are 32 bytes apart, so the 257th is at 0x30000 + 32 * 256 = 0x32000, the
    // address in the log line.
    for (uint32_t k = 0; k < 257; ++k) put_msg(P, 0x30000 + 32 * k);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[hle] coda dei messaggi piena (256): messaggio 032000 scartato\n");
    EXPECT_EQ(hle::state->nmq, MQ_CAP);
    // Queueing a message writes its byte at +8, so the 0 here shows that the room was checked
    // before the message was changed.
    EXPECT_EQ(bus::chip()[0x30000 + 32 * 256 + 8], 0);  // the dropped one was not touched
    for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(get_msg(P), 0x30000 + 32 * k);
    EXPECT_EQ(get_msg(P), 0u);
}

TEST_F(Exec, WaitPortBlocksUntilAMessageArrivesAndLeavesItQueued) {
    const uint32_t P = 0x20000, M = 0x21000;
    cpu::regs().a[7] = TEST_STACK;
    cpu_push32(TEST_RETURN);
    cpu::regs().a[0] = P;
    // The vector is dispatched by hand because the call is expected not to return. While it is
    // blocked, the program counter stays on the vector and the return address stays on the stack,
    // so every further dispatch is a fresh try.
    cpu::regs().pc = EXEC_BASE - 384;
    hle_dispatch();
    EXPECT_EQ(hle::state->blocking, 1);
    EXPECT_EQ(cpu::regs().pc, EXEC_BASE - 384);
    hle_dispatch();  // the next line tries again
    EXPECT_EQ(hle::state->blocking, 1);
    ASSERT_TRUE(mq_put(P, M));  // a completion from the host side
    hle_dispatch();
    EXPECT_EQ(hle::state->blocking, 0);
    EXPECT_EQ(cpu::regs().pc, TEST_RETURN);
    EXPECT_EQ(cpu::regs().d[0], M);
    // WaitPort has only reported the message; it takes a GetMsg to remove it.
    EXPECT_EQ(get_msg(P), M);
}

// The same message is queued for two ports. Only its first entry goes, and the later ones move up
// without changing their order.
TEST_F(Exec, RemoveMsgTakesTheOldestEntryOfThatMessage) {
    put_msg(0x20000, 0x21000);
    put_msg(0x20100, 0x21100);
    put_msg(0x20200, 0x21000);
    remove_msg(0x21000);
    ASSERT_EQ(hle::state->nmq, 2);
    EXPECT_EQ(hle::state->mq[0].port, 0x20100u);
    EXPECT_EQ(hle::state->mq[1].port, 0x20200u);
}

TEST_F(Exec, CopyMemHandlesOverlapAndStopsAtTheEndOfChipMemory) {
    for (uint32_t k = 0; k < 16; ++k) bus::chip()[0x5000 + k] = uint8_t(k);
    // Source and target overlap by 4 bytes. A plain ascending copy would read bytes it had already
    // overwritten and repeat 0 to 3, while the next copy overlaps in the other direction.
    cpu::regs().a[0] = 0x5000; cpu::regs().a[1] = 0x5004; cpu::regs().d[0] = 8;
    ASSERT_TRUE(call(LIB_EXEC, 624));
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(bus::chip()[0x5004 + k], k);
    cpu::regs().a[0] = 0x5004; cpu::regs().a[1] = 0x5000; cpu::regs().d[0] = 8;
    ASSERT_TRUE(call(LIB_EXEC, 630));
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(bus::chip()[0x5000 + k], k);
    std::memset(bus::chip() + CHIP_SIZE - 16, 0x77, 16);
    // Only 4 of the 0x10000 bytes fit, the values 0 to 3, so the last byte of chip memory becomes
    // 3 and the one before the target keeps its 0x77.
    cpu::regs().a[0] = 0x5000; cpu::regs().a[1] = CHIP_SIZE - 4; cpu::regs().d[0] = 0x10000;
    ASSERT_TRUE(call(LIB_EXEC, 624));
    EXPECT_EQ(bus::chip()[CHIP_SIZE - 1], 3);
    EXPECT_EQ(bus::chip()[CHIP_SIZE - 5], 0x77);
    cpu::regs().a[0] = CHIP_SIZE + 0x100; cpu::regs().a[1] = 0x5000; cpu::regs().d[0] = 4;
    ASSERT_TRUE(call(LIB_EXEC, 624));
    EXPECT_EQ(bus::chip()[0x5000], 0);
}

// A request for 40 bytes records 40 at +18 and its reply port at +14 but takes 64 from the arena.
// The port created next therefore starts at 0x1040.
TEST_F(Exec, IoRequestsAndPortsComeFromTheAllocator) {
    cpu::regs().a[0] = 0x22220;
    cpu::regs().d[0] = 40;
    ASSERT_TRUE(call(LIB_EXEC, 654));
    const uint32_t req = cpu::regs().d[0];
    EXPECT_EQ(req, 0x1000u);
    EXPECT_EQ(mem_r32(req + 14), 0x22220u);
    EXPECT_EQ(mem_r16(req + 18), 40u);
    EXPECT_EQ(hle::state->freel[0].address, 0x1000u + 64);  // at least 64 bytes
    ASSERT_TRUE(call(LIB_EXEC, 666));
    EXPECT_EQ(cpu::regs().d[0], 0x1040u);
    // Allocation failure: nothing is written at address 0.
    alloc(avail(MEMF_LARGEST), 0);
    // The low bytes are filled so that a reply port written through a null request would show at
    // address 14.
    std::memset(bus::chip(), 0x11, 64);
    testing::internal::CaptureStderr();
    cpu::regs().a[0] = 0x22220;
    cpu::regs().d[0] = 40;
    ASSERT_TRUE(call(LIB_EXEC, 654));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cpu::regs().d[0], 0u);
    EXPECT_EQ(bus::chip()[14], 0x11);
}

TEST_F(Exec, VerboseLinesOfAllocMemAndFreeMem) {
    verbose = 1;
    bus::clock->frame_no = 12345;
    testing::internal::CaptureStderr();
    // The size is logged in decimal as it was asked for, 10 and not the rounded 16, and the flags
    // in hexadecimal.
    const uint32_t b = alloc(10, 0x10002);
    free_mem(b, 10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[12345] AllocMem(10,10002) = 001000\n[12345] FreeMem(001000,10)\n");
}

struct Answer {
    // The offset is the distance of the call's vector below the exec base.
    uint32_t offset;
    uint32_t d0_after;
};

TEST_F(Exec, StubFunctionsAnswerFixedValues) {
    // FindTask (294) answers with the long stored here, so a recognisable value is planted.
    mem_w32(EXEC_THIS_TASK, 0x4440);
    const Answer answers[] = {
        {294, 0x4440}, {300, 0}, {306, 0}, {318, 0x1234}, {330, 16}, {576, 1}, {648, 0}, {204, 0x8888},
        {132, 0x1234}, {138, 0x1234}, {324, 0x1234}, {336, 0x1234}, {558, 0x1234}, {636, 0x1234}, {420, 0},
    };
    for (const Answer& a : answers) {
        // An expected 0x1234 means that the call hands d0 back as it was, and 0x8888 that it
        // answers with a1. Both are loaded anew for each call, so one answer cannot leak into the
        // next.
        cpu::regs().d[0] = 0x1234;
        cpu::regs().a[1] = 0x8888;
        ASSERT_TRUE(call(LIB_EXEC, a.offset)) << a.offset;
        EXPECT_EQ(cpu::regs().d[0], a.d0_after) << a.offset;
    }
}

}  // namespace
