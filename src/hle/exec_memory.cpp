// exec memory, message ports, messages and signals.  One task runs, so
// signals and semaphores are answered without effect; messages live in one
// host-side queue of (port, message) pairs, oldest first.
#include <algorithm>
#include <cstring>

#include "bus/bus.h"
#include "bus/clock.h"
#include "bus/cpu_binding.h"
#include "hle/hle_internal.h"

namespace {

// Serves memory and message calls from tables kept in hle::state, while the memory handed out lies
// in the emulated chip memory. mem_alloc cuts blocks from an address-ordered free list and notes
// them in the used table; mem_free puts them back in order and lets merge_free_list join
// neighbours. The handlers for AllocMem, AllocVec, I/O requests and ports all go through this
// pair. Messages enter through mq_put and leave through GetMsg or remove_msg, which close the gap
// so that arrival order holds. mem_reset must run before the first allocation, as it creates the
// initial free block.
constexpr uint32_t ARENA_END = ARENA_START + ARENA_SIZE;
constexpr uint32_t MSG_NODE_TYPE = 8;
constexpr uint32_t MSG_REPLY_PORT = 14;
constexpr uint32_t MSG_LENGTH = 18;
constexpr uint8_t NT_REPLYMSG = 7;

// Relies on the list being sorted by address, so only adjacent entries need comparing. Entries
// {0x1000, 0x10} and {0x1010, 0x20} become {0x1000, 0x30}. After a join k stays put, because the
// grown block may now touch the next one too.
void merge_free_list() {
    int k = 0;
    while (k + 1 < hle::state->nfree) {
        if (hle::state->freel[k].address + hle::state->freel[k].size ==
            hle::state->freel[k + 1].address) {
            hle::state->freel[k].size += hle::state->freel[k + 1].size;
            std::copy(hle::state->freel + k + 2, hle::state->freel + hle::state->nfree,
                      hle::state->freel + k + 1);
            --hle::state->nfree;
        } else {
            ++k;
        }
    }
}

// ---- exec functions ----

void ret() { hle_return(); }
void ret_d0(uint32_t v) {
    cpu::regs().d[0] = v;
    hle_return();
}

void exec_AllocMem() {
    const uint32_t size = cpu::regs().d[0], req = cpu::regs().d[1];
    cpu::regs().d[0] = mem_alloc(size, req);
    if (verbose >= 1) hle_trace("AllocMem(%u,%x) = %06x\n", size, req, cpu::regs().d[0]);
    hle_return();
}

// Grants whatever address was asked for; neither the free list nor the used table changes.
void exec_AllocAbs() { ret_d0(cpu::regs().a[1]); }

void exec_FreeMem() {
    if (verbose >= 1) hle_trace("FreeMem(%06x,%u)\n", cpu::regs().a[1], cpu::regs().d[0]);
    mem_free(cpu::regs().a[1], cpu::regs().d[0]);
    hle_return();
}

// With free blocks of 0x100 and 0x400 bytes, MEMF_LARGEST gives 0x400 and any other request gives
// the sum, 0x500. The remaining flag bits play no part.
void exec_AvailMem() {
    uint32_t r = 0;
    if (cpu::regs().d[1] & MEMF_LARGEST) {
        for (int k = 0; k < hle::state->nfree; ++k) r = std::max(r, hle::state->freel[k].size);
    } else {
        for (int k = 0; k < hle::state->nfree; ++k) r += hle::state->freel[k].size;
    }
    ret_d0(r);
}

// The name in A1 is not looked at: the answer is the current task held in the exec base.
void exec_FindTask() { ret_d0(mem_r32(EXEC_THIS_TASK)); }
void exec_zero() { ret_d0(0); }
// Every caller gets the same signal number, which does no harm while signals have no effect here.
void exec_AllocSignal() { ret_d0(16); }
void exec_AttemptSemaphore() { ret_d0(1); }

void exec_PutMsg() {
    mq_put(cpu::regs().a[0], cpu::regs().a[1]);
    hle_return();
}

// The first entry for the port is its oldest message. Later entries move down one place instead of
// the last filling the gap, which would break the order.
void exec_GetMsg() {
    const uint32_t port = cpu::regs().a[0];
    for (int k = 0; k < hle::state->nmq; ++k) {
        if (hle::state->mq[k].port == port) {
            const uint32_t msg = hle::state->mq[k].message;
            std::copy(hle::state->mq + k + 1, hle::state->mq + hle::state->nmq, hle::state->mq + k);
            --hle::state->nmq;
            ret_d0(msg);
            return;
        }
    }
    // An empty poll of the port that awaits the playing CD track's reply is recorded with its
    // frame number. The zero test comes first, so no reply port is read when no track is playing.
    if (hle::state->cd_track_playing != 0 &&
        mem_r32(hle::state->cd_track_playing + MSG_REPLY_PORT) == port) {
        hle::state->cd_wait_poll_frame = bus::clock->frame_no;
        hle::state->cd_wait_port = port;
    }
    ret_d0(0);
}

// A message whose reply port is 0 is not queued, because mq_put refuses port 0.
void exec_ReplyMsg() {
    mq_put(mem_r32(cpu::regs().a[1] + MSG_REPLY_PORT), cpu::regs().a[1]);
    hle_return();
}

// Returns the oldest message but leaves it queued, so the game still has to fetch it with GetMsg.
// With nothing for the port it blocks, and each new call searches the queue afresh.
void exec_WaitPort() {
    const uint32_t port = cpu::regs().a[0];
    for (int k = 0; k < hle::state->nmq; ++k) {
        if (hle::state->mq[k].port != port) continue;
        if (hle::state->mq[k].message == 0) break;
        hle::state->blocking = 0;
        ret_d0(hle::state->mq[k].message);
        return;
    }
    cpu::regs().d[0] = 0;
    hle_block();
}

void exec_CopyMem() {
    const uint32_t src = cpu::regs().a[0], dst = cpu::regs().a[1];
    uint32_t n = cpu::regs().d[0];
    // Only chip memory is copied; a range running past it is cut there.
    if (src >= CHIP_SIZE || dst >= CHIP_SIZE) n = 0;
    else n = std::min({n, CHIP_SIZE - src, CHIP_SIZE - dst});
    if (n) {
        // The two ranges may overlap, which memcpy does not allow.
        std::memmove(bus::chip() + dst, bus::chip() + src, n);
        bus_mark_written(dst, n);
    }
    hle_return();
}

// Allocates at least 64 bytes but records the size asked for: a request of 48 takes 64 and stores
// 48 in the length field. When memory runs out nothing is written and D0 is 0.
void exec_CreateIORequest() {
    const uint32_t port = cpu::regs().a[0], size = cpu::regs().d[0];
    const uint32_t b = mem_alloc(std::max<uint32_t>(size, 64), MEMF_CLEAR);
    if (b) {
        mem_w32(b + MSG_REPLY_PORT, port);
        mem_w16(b + MSG_LENGTH, size & 0xFFFF);
    }
    ret_d0(b);
}

void exec_CreateMsgPort() { ret_d0(mem_alloc(64, MEMF_CLEAR)); }

void exec_AllocVec() {
    // Summed in 64 bits, since a size of 0xFFFFFFFC plus 8 would wrap to 4 and get a tiny block.
    const uint64_t total = uint64_t(cpu::regs().d[0]) + 8;
    const uint32_t b = mem_alloc(total, cpu::regs().d[1]);
    if (b) {
        // The total goes in front of the game's memory for FreeVec to find. A request of 20 stores
        // 28, occupies 32 bytes after rounding, and returns b + 8, which keeps the eight-byte
        // alignment.
        mem_w32(b, uint32_t(total));
        ret_d0(b + 8);
    } else {
        ret_d0(0);
    }
}

void exec_FreeVec() {
    const uint32_t p = cpu::regs().a[1];
    // Steps back over the header to the true start of the block and its stored size; a null
    // pointer is ignored.
    if (p != 0) mem_free(p - 8, mem_r32(p - 8));
    hle_return();
}

constexpr HleFunc exec_memory_funcs[] = {
    {132, ret},                    // Forbid
    {138, ret},                    // Permit
    {198, exec_AllocMem},
    {204, exec_AllocAbs},
    {210, exec_FreeMem},
    {216, exec_AvailMem},
    {294, exec_FindTask},
    {300, exec_zero},              // SetTaskPri
    {306, exec_zero},              // SetSignal
    {318, ret},                    // Wait
    {324, ret},                    // Signal
    {330, exec_AllocSignal},
    {336, ret},                    // FreeSignal
    {366, exec_PutMsg},
    {372, exec_GetMsg},
    {378, exec_ReplyMsg},
    {384, exec_WaitPort},
    {558, ret},                    // InitSemaphore
    {564, ret},                    // ObtainSemaphore
    {570, ret},                    // ReleaseSemaphore
    {576, exec_AttemptSemaphore},
    {624, exec_CopyMem},
    {630, exec_CopyMem},           // CopyMemQuick
    {636, ret},                    // CacheClearU
    {642, ret},                    // CacheClearE
    {648, exec_zero},              // CacheControl
    {654, exec_CreateIORequest},
    {660, ret},                    // DeleteIORequest: the memory stays allocated
    {666, exec_CreateMsgPort},
    {672, ret},                    // DeleteMsgPort
    {684, exec_AllocVec},
    {690, exec_FreeVec},
};

}  // namespace

const HleFuncTable exec_memory_table = {exec_memory_funcs, nullptr};

void mem_reset() {
    hle::state->nfree = 1;
    hle::state->freel[0] = {ARENA_START, ARENA_SIZE};
    // Zeroing the counts is enough, because entries beyond them are not read.
    hle::state->nused = 0;
    hle::state->nmq = 0;
    hle::state->mq_full_told = false;
}

// First fit: takes the lowest free block that is large enough and cuts from its front, so the rest
// keeps its place in the address order. Returns 0 on failure, with both tables unchanged.
uint32_t mem_alloc(uint64_t size, uint32_t flags) {
    // Rounds up to a multiple of 8, so 13 becomes 16. In 64 bits 0xFFFFFFFF becomes 0x100000000,
    // which no free block can satisfy, instead of wrapping to 0.
    const uint64_t n = (size + 7) & ~uint64_t(7);
    int k = 0;
    while (k < hle::state->nfree && hle::state->freel[k].size < n) ++k;
    if (k == hle::state->nfree) {
        std::fprintf(stderr, "[hle] AllocMem(%llu) fallita\n", (unsigned long long)n);
        return 0;
    }
    if (hle::state->nused == USED_CAP) {
        std::fprintf(stderr, "[hle] AllocMem(%llu) fallita: %d blocchi gia' assegnati\n", (unsigned long long)n, USED_CAP);
        return 0;
    }
    const uint32_t block = hle::state->freel[k].address;
    // The free list is checked when a state file brings it; this keeps any
    // block that slipped past inside chip memory all the same.
    if (block < ARENA_START || uint64_t(block) + n > ARENA_END) {
        std::fprintf(stderr, "[hle] AllocMem(%llu): blocco libero %06x fuori dall'area, ignorato\n",
                     (unsigned long long)n, block);
        return 0;
    }
    hle::state->freel[k].address += uint32_t(n);
    hle::state->freel[k].size -= uint32_t(n);
    if (hle::state->freel[k].size == 0) {
        std::copy(hle::state->freel + k + 1, hle::state->freel + hle::state->nfree,
                  hle::state->freel + k);
        --hle::state->nfree;
    }
    if (flags & MEMF_CLEAR) {
        std::memset(bus::chip() + block, 0, size_t(n));
        bus_mark_written(block, uint32_t(n));
    }
    hle::state->used[hle::state->nused++] = {block, uint32_t(n)};
    return block;
}

void mem_free(uint32_t address, uint32_t size) {
    // Must round exactly as mem_alloc does, or the tail of a block would be lost: 28 bytes go back
    // as 32.
    const uint64_t n = (uint64_t(size) + 7) & ~uint64_t(7);
    // Only arena memory goes back to the free list: anything else would later
    // be handed out as memory that is not there.
    if (address < ARENA_START || address > ARENA_END || n > ARENA_END - address) {
        std::fprintf(stderr, "[hle] FreeMem(%06x,%u) fuori dall'area di allocazione: ignorata\n", address, size);
        return;
    }
    // Leaves i at the first free block at or above the address, which is both the place to insert
    // and the upper neighbour for the checks below.
    int i = 0;
    while (i < hle::state->nfree && hle::state->freel[i].address < address) ++i;
    // A block freed twice, or a range reaching into a free block, would let
    // two allocations share memory; the free list stays as it was.
    const bool overlaps =
        n != 0 &&
        ((i > 0 &&
          uint64_t(hle::state->freel[i - 1].address) + hle::state->freel[i - 1].size > address) ||
         (i < hle::state->nfree && address + n > hle::state->freel[i].address));
    if (overlaps) {
        std::fprintf(stderr, "[hle] FreeMem(%06x,%u): memoria gia' libera, ignorata\n", address, size);
        return;
    }
    if (n == 0) {
        // nothing to return; an empty entry would only take a slot
    } else if (hle::state->nfree == FREEL_CAP) {
        // Full list: the block is accepted only when it joins a neighbour.
        const bool joins_prev =
            i > 0 && hle::state->freel[i - 1].address + hle::state->freel[i - 1].size == address;
        const bool joins_next =
            i < hle::state->nfree && address + n == hle::state->freel[i].address;
        if (!joins_prev && !joins_next) {
            std::fprintf(stderr, "[hle] FreeMem(%06x,%u): lista dei blocchi liberi piena, blocco non liberato\n",
                         address, size);
            return;
        }
        // When the block touches both neighbours it is added to the lower one, and merge_free_list
        // then joins that to the upper, freeing an entry.
        if (joins_prev) {
            hle::state->freel[i - 1].size += uint32_t(n);
        } else {
            hle::state->freel[i].address = address;
            hle::state->freel[i].size += uint32_t(n);
        }
    } else {
        // Opens a gap at i by shifting the tail up one entry. Copying from the back keeps entries
        // from being overwritten before they have moved.
        std::copy_backward(hle::state->freel + i, hle::state->freel + hle::state->nfree,
                           hle::state->freel + hle::state->nfree + 1);
        hle::state->freel[i] = {address, uint32_t(n)};
        ++hle::state->nfree;
    }
    for (int k = 0; k < hle::state->nused; ++k) {
        if (hle::state->used[k].address == address) {
            // The used table has no order to keep, so the last entry can fill the hole.
            hle::state->used[k] = hle::state->used[--hle::state->nused];
            break;
        }
    }
    merge_free_list();
}

// Returns 1 when the message was queued and 0 when the port is 0 or the queue is full. The node
// type is written only after queueing, so a dropped message is left as it was.
int mq_put(uint32_t port, uint32_t message) {
    if (port == 0) return 0;
    if (hle::state->nmq >= MQ_CAP) {
        // Dropped; said once per boot, since a game that floods a port would flood the log too.
        if (!hle::state->mq_full_told)
            std::fprintf(stderr, "[hle] coda dei messaggi piena (%d): messaggio %06x scartato\n",
                         MQ_CAP, message);
        hle::state->mq_full_told = true;
        return 0;
    }
    hle::state->mq[hle::state->nmq++] = {port, message};
    mem_w8(message + MSG_NODE_TYPE, NT_REPLYMSG);
    return 1;
}

// Withdraws a message whatever port it waits on. If it is queued twice, only the older entry goes;
// if it is absent, nothing changes.
void remove_msg(uint32_t message) {
    for (int k = 0; k < hle::state->nmq; ++k) {
        if (hle::state->mq[k].message == message) {
            std::copy(hle::state->mq + k + 1, hle::state->mq + hle::state->nmq, hle::state->mq + k);
            --hle::state->nmq;
            return;
        }
    }
}
