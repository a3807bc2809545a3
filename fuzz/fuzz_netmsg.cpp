// A packet from the network: decoded as a message, then handed to the parts
// that act on it: the start state inflated and unbundled, inputs and digests
// fed to a rollback engine driving a small stand-in game.  A message that
// decodes must encode to the same bytes (a refusal: to bytes that decode to
// the same refusal).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/messages.h"
#include "net/pack.h"
#include "net/rollback.h"

namespace {

struct Stub {
    uint64_t now = 1;
    std::array<uint64_t, net::SNAPSHOT_SLOTS> slots{};
};

net::RollbackGame stub_game(Stub& s) {
    net::RollbackGame g;
    g.ctx = &s;
    g.save = [](void* c, uint32_t slot) { static_cast<Stub*>(c)->slots.at(slot) = static_cast<Stub*>(c)->now; };
    g.load = [](void* c, uint32_t slot) { static_cast<Stub*>(c)->now = static_cast<Stub*>(c)->slots.at(slot); };
    g.advance = [](void* c, uint32_t p0, uint32_t p1, bool) {
        auto* s = static_cast<Stub*>(c);
        s->now = s->now * 31 + p0 * 7 + p1;
    };
    g.digest = [](void* c) { return static_cast<Stub*>(c)->now; };
    g.slot_digest = [](void* c, uint32_t slot) { return static_cast<Stub*>(c)->slots.at(slot); };
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A few messages in one input, each prefixed by a length byte, so that
    // an engine sees a sequence of them.
    Stub stub;
    net::Rollback engine(stub_game(stub), size > 0 ? data[0] & 1 : 0, size > 1 ? data[1] % 5 : 0);
    size_t pos = size > 2 ? 2 : size;
    while (pos < size) {
        // 0xFF and two more bytes: a long message.
        const bool long_form = data[pos] == 0xFF && pos + 2 < size;
        const size_t n = long_form ? size_t(data[pos + 1]) << 8 | data[pos + 2] : data[pos];
        pos += long_form ? 3 : 1;
        const size_t take = n < size - pos ? n : size - pos;
        const std::span<const uint8_t> bytes(data + pos, take);
        pos += take;

        net::Message m;
        if (!net::decode(bytes, m)) {
            engine.tick(uint32_t(take));
            continue;
        }
        // Encoding what was decoded gives a message that decodes to itself
        // (a refusal's text comes back with its control characters blanked).
        const std::vector<uint8_t> again = net::encode(m);
        net::Message m2;
        if (!net::decode(again, m2) || net::encode(m2) != again) __builtin_trap();
        if (m.index() != 1 && again != std::vector<uint8_t>(bytes.begin(), bytes.end())) __builtin_trap();
        if (const auto* start = std::get_if<net::Start>(&m)) {
            std::vector<uint8_t> raw;
            net::StartState state;
            if (net::inflate_bytes(start->packed, start->unpacked, raw)) {
                if (raw.size() != start->unpacked) __builtin_trap();
                if (net::unbundle_start(raw, state))
                    for (const net::NvItem& item : state.nv)
                        if (!net::safe_file_name(item.name)) __builtin_trap();
            }
        } else if (const auto* in = std::get_if<net::Input>(&m)) {
            engine.receive(*in);
        } else if (const auto* d = std::get_if<net::Digest>(&m)) {
            engine.receive(*d);
        }
        engine.tick(uint32_t(take) * 0x10001u);
        (void)engine.outgoing_input();
        (void)engine.take_digests();
    }
    return 0;
}
