#pragma once
// The rewind ring: one machine state a frame, kept as the difference from
// the state before it, compressed.  The newest state is kept whole; stepping
// back undoes one difference at a time.  Memory is bounded twice: at most
// `max_frames` states and at most `max_bytes` of compressed differences (the
// oldest go first).  Nothing is allocated once the ring has been set up and
// the states keep their size.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

class RewindRing {
public:
    RewindRing() = default;
    ~RewindRing();
    RewindRing(const RewindRing&) = delete;
    RewindRing& operator=(const RewindRing&) = delete;

    // Empties the ring and sets its bounds; 0 frames turns it off.
    void configure(size_t max_frames, size_t max_bytes);
    void clear();

    // Adds the state after a frame, with a word of the caller's (the pads
    // of that frame).  False (and the ring emptied) only when compression
    // fails.
    bool push(std::span<const uint8_t> state, uint64_t tag = 0);
    // Steps back one frame: `state` and `tag` become those before the
    // newest, which is dropped.  False when there is none (the ring holds
    // one state or none); then nothing changes.
    bool step_back(std::vector<uint8_t>& state, uint64_t* tag = nullptr);

    size_t states() const { return head_.empty() ? 0 : count_ + 1; }
    size_t stored_bytes() const { return used_; }  // compressed differences
    size_t max_frames() const { return max_frames_; }
    size_t max_bytes() const { return arena_.size(); }

private:
    struct Entry {
        size_t offset;       // in arena_
        size_t packed;       // compressed bytes
        size_t older_bytes;  // size of the state before this one
        uint64_t older_tag;
    };
    void drop_oldest();
    bool make_room(size_t bytes, size_t& offset);

    std::vector<uint8_t> arena_;
    std::vector<Entry> entries_;  // a circle of max_frames_ - 1 entries
    size_t first_ = 0, count_ = 0, used_ = 0;
    size_t max_frames_ = 0;
    std::vector<uint8_t> head_;      // the newest state, whole
    uint64_t head_tag_ = 0;
    std::vector<uint8_t> scratch_;   // a difference before compression
    std::vector<uint8_t> packed_;    // a compressed difference
    ZSTD_CCtx_s* cctx_ = nullptr;
    ZSTD_DCtx_s* dctx_ = nullptr;
};
