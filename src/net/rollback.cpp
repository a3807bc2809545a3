#include "net/rollback.h"

#include <algorithm>

namespace net {

namespace {

constexpr uint32_t NONE = 0xFFFFFFFFu;
constexpr uint32_t FRAME_MS = 20;
constexpr uint32_t BALANCE_WINDOW = 32;
constexpr uint32_t STALL_SPACING = 20;  // frames between two given-up ticks

}  // namespace

Rollback::Rollback(const RollbackGame& game, int local_port, uint32_t delay)
    : game_(game), local_port_(local_port), delay_(std::min<uint32_t>(delay, MAX_DELAY)) {
    // The first `delay` frames have no pad yet on either side: neutral.
    local_.assign(delay_, 0);
}

uint32_t Rollback::remote_for(uint32_t f) const {
    if (f < remote_count_) return remote_[f];
    if (local_only_ && f >= local_only_from_) return 0;
    return remote_count_ ? remote_[remote_count_ - 1] : 0;
}

void Rollback::pads_of(uint32_t f, uint32_t& port0, uint32_t& port1) const {
    const uint32_t mine = f < local_.size() ? local_[f] : 0;
    const uint32_t theirs = f < used_remote_.size() ? used_remote_[f] : 0;
    port0 = local_port_ == 0 ? mine : theirs;
    port1 = local_port_ == 0 ? theirs : mine;
}

void Rollback::save_slot(uint32_t f) {
    game_.save(game_.ctx, f % SNAPSHOT_SLOTS);
    // A checkpoint's digest is taken once every input before it is known.
    if (f == next_check_ && f <= remote_count_ && !local_only_) {
        checkpoint(f, game_.digest(game_.ctx));
        next_check_ += DIGEST_INTERVAL;
    }
}

void Rollback::run_frame(uint32_t f, bool present) {
    save_slot(f);
    const uint32_t theirs = remote_for(f);
    if (used_remote_.size() <= f) used_remote_.resize(f + 1);
    used_remote_[f] = theirs;
    const uint32_t mine = local_[f];
    if (local_port_ == 0) game_.advance(game_.ctx, mine, theirs, present);
    else game_.advance(game_.ctx, theirs, mine, present);
}

void Rollback::fix_mispredictions() {
    if (first_wrong_ == NONE) return;
    const uint32_t from = first_wrong_;
    first_wrong_ = NONE;
    if (from >= frame_) return;
    const uint32_t depth = frame_ - from;
    ++stats_.rollbacks;
    stats_.deepest = std::max(stats_.deepest, depth);
    stats_.resimulated += depth;
    game_.load(game_.ctx, from % SNAPSHOT_SLOTS);
    for (uint32_t f = from; f < frame_; ++f) run_frame(f, false);
}

bool Rollback::should_stall() {
    // Each side estimates how far it is ahead of the other; when this side
    // is ahead by a frame or more on average, it gives up a tick now and then.
    if (balance_samples_ < BALANCE_WINDOW || frame_ - last_stall_ < STALL_SPACING) return false;
    const int32_t balance = balance_sum_ / int32_t(balance_samples_);
    balance_sum_ = 0;
    balance_samples_ = 0;
    if (balance < 2) return false;  // (ours - theirs), twice the frames ahead
    last_stall_ = frame_;
    return true;
}

bool Rollback::tick(uint32_t local_pad) {
    fix_mispredictions();
    if (frame_ >= end_) return false;
    if (!local_only_) {
        if (frame_ >= remote_count_ + MAX_PREDICTION) {
            ++stats_.waits;
            return false;
        }
        if (should_stall()) {
            ++stats_.stalls;
            return false;
        }
    }
    local_.push_back(local_pad & PAD_WORD_MASK);  // the word for frame_ + delay
    run_frame(frame_, true);
    ++frame_;
    return true;
}

bool Rollback::receive(const Input& in) {
    if (local_only_) return true;
    if (in.ack > local_.size()) return false;
    const uint64_t last = uint64_t(in.first) + in.pads.size();
    if (last > uint64_t(frame_) + MAX_REMOTE_AHEAD + delay_) return false;
    if (uint64_t(in.frame) > uint64_t(frame_) + MAX_REMOTE_AHEAD) return false;
    peer_ack_ = std::max(peer_ack_, in.ack);
    peer_frame_ = std::max(peer_frame_, in.frame);
    peer_advantage_ = in.advantage;

    if (in.first <= remote_count_ && last > remote_count_) {
        if (remote_.size() < last) remote_.resize(size_t(last));
        for (uint64_t f = remote_count_; f < last; ++f) {
            const uint32_t word = in.pads[size_t(f - in.first)] & PAD_WORD_MASK;
            remote_[size_t(f)] = word;
            if (f < frame_ && used_remote_[size_t(f)] != word) first_wrong_ = std::min(first_wrong_, uint32_t(f));
        }
        remote_count_ = uint32_t(last);
    }

    // How far ahead we are: our frame against the peer's, moved on by half
    // a round trip.
    const int64_t peer_now = int64_t(in.frame) + rtt_ms_ / 2 / FRAME_MS;
    advantage_ = int32_t(std::clamp<int64_t>(int64_t(frame_) - peer_now, -100, 100));
    balance_sum_ += advantage_ - peer_advantage_;
    ++balance_samples_;

    // A checkpoint run before its inputs were all here, and now confirmed
    // without a misprediction: digest its snapshot.
    if ((first_wrong_ == NONE || first_wrong_ >= next_check_) && next_check_ < frame_ && next_check_ <= remote_count_ &&
        frame_ - next_check_ < SNAPSHOT_SLOTS) {
        checkpoint(next_check_, game_.slot_digest(game_.ctx, next_check_ % SNAPSHOT_SLOTS));
        next_check_ += DIGEST_INTERVAL;
    }
    return true;
}

Input Rollback::outgoing_input() const {
    Input in;
    in.ack = remote_count_;
    in.frame = frame_;
    in.advantage = int8_t(std::clamp(advantage_, -127, 127));
    in.first = peer_ack_;
    const size_t end = std::min(local_.size(), size_t(peer_ack_) + MAX_INPUTS_PER_MESSAGE);
    if (end > peer_ack_) in.pads.assign(local_.begin() + std::ptrdiff_t(peer_ack_), local_.begin() + std::ptrdiff_t(end));
    return in;
}

Rollback::Checkpoint& Rollback::check_for(uint32_t f) {
    Checkpoint& c = checks_[(f / DIGEST_INTERVAL) % checks_.size()];
    if (c.frame != f) c = Checkpoint{f};
    return c;
}

void Rollback::compare(Checkpoint& c) {
    if (c.have_mine && c.have_theirs && c.mine != c.theirs && !desync_.frame) desync_ = Desync{c.frame, c.mine, c.theirs};
}

void Rollback::checkpoint(uint32_t f, uint64_t digest) {
    Checkpoint& c = check_for(f);
    c.mine = digest;
    c.have_mine = true;
    out_digests_.push_back(Digest{f, digest});
    compare(c);
}

void Rollback::receive(const Digest& d) {
    if (d.frame == 0 || d.frame % DIGEST_INTERVAL) return;
    // Only checkpoints near ours are kept; an old or far one says nothing.
    if (d.frame + DIGEST_INTERVAL * checks_.size() / 2 < next_check_ || d.frame > next_check_ + DIGEST_INTERVAL * 2) return;
    Checkpoint& c = check_for(d.frame);
    c.theirs = d.digest;
    c.have_theirs = true;
    compare(c);
}

std::vector<Digest> Rollback::take_digests() {
    std::vector<Digest> out;
    out.swap(out_digests_);
    return out;
}

void Rollback::go_local() {
    fix_mispredictions();
    local_only_ = true;
    local_only_from_ = frame_;
}

bool Rollback::settled() const {
    if (local_only_) return frame_ >= end_;
    return frame_ >= end_ && remote_count_ >= end_ && peer_ack_ >= end_ && first_wrong_ == NONE;
}

}  // namespace net
