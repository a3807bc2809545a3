// The rewind ring's storage: compressed differences in one arena used as a
// circle, their index in a circle of entries.
#include "replay/rewind_ring.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>

namespace {

// The fastest of zstd's levels that still finds the long runs of zeros a
// difference is made of (bench/timectl).
constexpr int RING_LEVEL = 1;

// a ^ b over the longer of the two, the shorter one taken as zeros past its end.
void xor_into(std::vector<uint8_t>& out, std::span<const uint8_t> a, std::span<const uint8_t> b) {
    const size_t common = std::min(a.size(), b.size());
    out.resize(std::max(a.size(), b.size()));
    uint8_t* o = out.data();
    for (size_t i = 0; i < common; ++i) o[i] = a[i] ^ b[i];
    if (a.size() > common) std::memcpy(o + common, a.data() + common, a.size() - common);
    if (b.size() > common) std::memcpy(o + common, b.data() + common, b.size() - common);
}

}  // namespace

RewindRing::~RewindRing() {
    ZSTD_freeCCtx(cctx_);
    ZSTD_freeDCtx(dctx_);
}

void RewindRing::configure(size_t max_frames, size_t max_bytes) {
    max_frames_ = max_bytes ? max_frames : 0;
    arena_.assign(max_frames_ ? max_bytes : 0, 0);
    arena_.shrink_to_fit();
    entries_.assign(max_frames_ > 1 ? max_frames_ - 1 : 0, Entry{});
    if (max_frames_ && !cctx_) cctx_ = ZSTD_createCCtx();
    if (max_frames_ && !dctx_) dctx_ = ZSTD_createDCtx();
    clear();
}

void RewindRing::clear() {
    first_ = count_ = used_ = 0;
    head_.clear();
}

void RewindRing::drop_oldest() {
    used_ -= entries_[first_].packed;
    first_ = (first_ + 1) % entries_.size();
    --count_;
}

// The arena is filled front to back and starts again at 0 when the end is
// reached; the oldest differences make way for a new one.
bool RewindRing::make_room(size_t bytes, size_t& offset) {
    if (bytes > arena_.size()) return false;
    for (;;) {
        if (count_ == 0) {
            offset = 0;
            return true;
        }
        if (count_ == entries_.size()) {
            drop_oldest();
            continue;
        }
        const Entry& newest = entries_[(first_ + count_ - 1) % entries_.size()];
        const Entry& oldest = entries_[first_];
        const size_t end = newest.offset + newest.packed;
        if (oldest.offset < end) {
            // Not wrapped: free space after the newest, and before the oldest.
            if (arena_.size() - end >= bytes) {
                offset = end;
                return true;
            }
            if (oldest.offset >= bytes) {
                offset = 0;
                return true;
            }
        } else if (oldest.offset - end >= bytes) {
            // Wrapped: the gap between the newest and the oldest.
            offset = end;
            return true;
        }
        drop_oldest();
    }
}

bool RewindRing::push(std::span<const uint8_t> state, uint64_t tag) {
    if (!max_frames_) return true;
    if (head_.empty() || entries_.empty()) {
        head_.assign(state.begin(), state.end());
        head_tag_ = tag;
        return true;
    }
    xor_into(scratch_, state, head_);
    packed_.resize(ZSTD_compressBound(scratch_.size()));
    const size_t n = ZSTD_compressCCtx(cctx_, packed_.data(), packed_.size(), scratch_.data(), scratch_.size(),
                                       RING_LEVEL);
    if (ZSTD_isError(n)) {
        clear();
        return false;
    }
    size_t offset = 0;
    if (!make_room(n, offset)) {
        // A difference larger than the whole ring: only the new state is kept.
        first_ = count_ = used_ = 0;
        head_.assign(state.begin(), state.end());
        head_tag_ = tag;
        return true;
    }
    std::memcpy(arena_.data() + offset, packed_.data(), n);
    entries_[(first_ + count_) % entries_.size()] = Entry{offset, n, head_.size(), head_tag_};
    ++count_;
    used_ += n;
    head_.assign(state.begin(), state.end());
    head_tag_ = tag;
    return true;
}

bool RewindRing::step_back(std::vector<uint8_t>& state, uint64_t* tag) {
    if (count_ == 0) return false;
    const Entry& e = entries_[(first_ + count_ - 1) % entries_.size()];
    const size_t diff_bytes = std::max(e.older_bytes, head_.size());
    scratch_.resize(diff_bytes);
    const size_t n = ZSTD_decompressDCtx(dctx_, scratch_.data(), scratch_.size(), arena_.data() + e.offset, e.packed);
    if (ZSTD_isError(n) || n != diff_bytes) return false;
    // older = head ^ difference, cut to its own size.
    const size_t common = std::min(head_.size(), diff_bytes);
    for (size_t i = 0; i < common; ++i) head_[i] ^= scratch_[i];
    if (diff_bytes > head_.size()) head_.insert(head_.end(), scratch_.begin() + long(common), scratch_.end());
    head_.resize(e.older_bytes);
    head_tag_ = e.older_tag;
    if (tag) *tag = head_tag_;
    used_ -= e.packed;
    --count_;
    state.assign(head_.begin(), head_.end());
    return true;
}
