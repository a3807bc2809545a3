/*
 * Turns the Message variant into bytes and back. encode writes a version byte and a type byte,
 * then Encoder writes the body; decode checks those two bytes and picks the get overload for the
 * type. Fields carry no tags, so an Encoder overload and its get must handle the same fields in
 * the same order and widths. Reads are tested through the reader's ok flag, and a count or length
 * is checked against its limit before it sizes a buffer.
 */
#include "net/messages.h"

#include "net/wire.h"

namespace net {

namespace {

void put_settings(WireWriter& w, const SessionSettings& s) {
    w.u8(s.language);
    w.u8(s.language_sel);
    w.u8(s.cheats);
    w.u32(s.cheats_at);
    w.u8(s.skip_intro);
    w.u8(s.skip_waits);
    w.u8(s.fast_load);
}

// Settings are compared by value between the peers, so a flag has just one form for true: a 2 is
// refused, not taken as 1.
bool flag(uint8_t v) { return v <= 1; }

bool get_settings(WireReader& r, SessionSettings& s) {
    s.language = r.u8();
    s.language_sel = r.u8();
    s.cheats = r.u8();
    s.cheats_at = r.u32();
    s.skip_intro = r.u8();
    s.skip_waits = r.u8();
    s.fast_load = r.u8();
    return r.ok && s.language <= 2 && s.cheats <= 7 && flag(s.skip_intro) && flag(s.skip_waits) && flag(s.fast_load);
}

struct Encoder {
    WireWriter& w;
    void operator()(const Hello& h) {
        w.u8(h.delay);
        w.u16(uint32_t(h.files.size()));
        for (const GameFile& f : h.files) {
            w.text(f.name.substr(0, MAX_FILE_NAME));
            w.u32(f.size);
            w.u64(f.digest);
        }
        put_settings(w, h.settings);
    }
    void operator()(const Refuse& m) { w.text(m.reason.substr(0, MAX_REASON)); }
    void operator()(const Start& s) {
        w.u8(s.delay);
        w.u32(s.unpacked);
        w.u32(uint32_t(s.packed.size()));
        w.bytes(s.packed);
    }
    void operator()(const Ready&) {}
    void operator()(const Input& in) {
        w.u32(in.ack);
        w.u32(in.frame);
        // The sign survives the unsigned byte: -3 travels as 0xFD, and the int8_t cast in get
        // makes it -3 again.
        w.u8(uint8_t(in.advantage));
        w.u32(in.first);
        w.u8(uint32_t(in.pads.size()));
        for (uint32_t p : in.pads) w.u32(p);
    }
    void operator()(const Digest& d) {
        w.u32(d.frame);
        w.u64(d.digest);
    }
    void operator()(const Control& c) {
        w.u8(uint8_t(c.kind));
        w.u32(c.frame);
        w.u64(c.value);
    }
};

bool get(WireReader& r, Hello& h) {
    h.delay = r.u8();
    if (h.delay > MAX_DELAY && h.delay != DELAY_AUTO) return false;
    const size_t n = r.u16();
    if (n > MAX_GAME_FILES) return false;
    h.files.resize(n);
    for (GameFile& f : h.files) {
        f.name = r.text(MAX_FILE_NAME);
        f.size = r.u32();
        f.digest = r.u64();
        if (!r.ok || f.name.empty()) return false;
        for (char c : f.name)
            if (c < 0x20 || c == 0x7F) return false;  // shown in messages: printable only
    }
    return get_settings(r, h.settings);
}

bool get(WireReader& r, Refuse& m) {
    m.reason = r.text(MAX_REASON);
    // Control characters become spaces, so a refusal still reaches the player. The c >= 0 test
    // lets bytes from 0x80 up through where char is signed.
    for (char& c : m.reason)
        if ((c >= 0 && c < 0x20) || c == 0x7F) c = ' ';
    return r.ok;
}

bool get(WireReader& r, Start& s) {
    s.delay = r.u8();
    s.unpacked = r.u32();
    const uint32_t n = r.u32();
    // DELAY_AUTO is accepted in a Hello but not here: a Start has to name an actual delay. The
    // unpacked size is not limited here; inflate_bytes does that.
    if (!r.ok || s.delay > MAX_DELAY || n == 0 || n > MAX_PACKED_START) return false;
    const auto b = r.bytes(n);
    s.packed.assign(b.begin(), b.end());
    return r.ok;
}

bool get(WireReader&, Ready&) { return true; }

bool get(WireReader& r, Input& in) {
    in.ack = r.u32();
    in.frame = r.u32();
    in.advantage = int8_t(r.u8());
    in.first = r.u32();
    const size_t n = r.u8();
    if (!r.ok || n > MAX_INPUTS_PER_MESSAGE) return false;
    // The run must not wrap past the largest frame number.
    if (uint64_t(in.first) + n > 0xFFFFFFFFull) return false;
    in.pads.resize(n);
    for (uint32_t& p : in.pads) p = r.u32();
    return r.ok;
}

bool get(WireReader& r, Digest& d) {
    d.frame = r.u32();
    d.digest = r.u64();
    return r.ok;
}

bool get(WireReader& r, Control& c) {
    const uint8_t k = r.u8();
    c.frame = r.u32();
    c.value = r.u64();
    // Tested before the cast, so kind holds a named value. A kind added after pong needs this
    // upper bound moved.
    if (k < uint8_t(ControlKind::pause) || k > uint8_t(ControlKind::pong)) return false;
    c.kind = ControlKind(k);
    return r.ok;
}

template <class T>
bool decode_as(WireReader& r, Message& m) {
    // Parsed into a local, so m is replaced only after the body has been read whole with no bytes
    // left over.
    T body;
    if (!get(r, body) || !r.complete()) return false;
    m = std::move(body);
    return true;
}

}  // namespace

std::vector<uint8_t> encode(const Message& m) {
    std::vector<uint8_t> out;
    WireWriter w{out};
    w.u8(PROTOCOL_VERSION);
    // The type is the variant index plus one, so Message and MsgType must list their kinds in the
    // same order: Input has index 4 and is sent as 5, MsgType::input.
    w.u8(uint32_t(m.index()) + 1);
    std::visit(Encoder{w}, m);
    return out;
}

uint8_t message_version(std::span<const uint8_t> bytes) { return bytes.empty() ? 0 : bytes[0]; }

bool decode(std::span<const uint8_t> bytes, Message& m) {
    WireReader r{bytes};
    const uint8_t version = r.u8();
    const uint8_t type = r.u8();
    if (!r.ok || version != PROTOCOL_VERSION) return false;
    switch (MsgType(type)) {
    case MsgType::hello: return decode_as<Hello>(r, m);
    case MsgType::refuse: return decode_as<Refuse>(r, m);
    case MsgType::start: return decode_as<Start>(r, m);
    case MsgType::ready: return decode_as<Ready>(r, m);
    case MsgType::input: return decode_as<Input>(r, m);
    case MsgType::digest: return decode_as<Digest>(r, m);
    case MsgType::control: return decode_as<Control>(r, m);
    }
    return false;
}

}  // namespace net
