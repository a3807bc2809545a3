// The messages' byte form: every message survives a round trip, and every
// damaged or hostile form is refused without reading outside the bytes.
#include <gtest/gtest.h>

#include "net/game_id.h"
#include "net/messages.h"
#include "net/pack.h"

namespace net {
namespace {

// Checks the byte form of the network messages, the packing of the start state and the comparison
// of two games. One shared set of filled-in messages feeds both the round trip and the cutting
// test, while the range checks mostly patch single bytes of a valid encoding, so their offsets
// follow the message layout and must move with it. The pack tests run bundle, deflate, inflate and
// unbundle in that order, then spoil one input at a time.
Hello sample_hello() {
    Hello h;
    h.delay = 2;
    h.files = {{"FIGHTERS.BIN", 57392, 0x1122334455667788ull}, {"KVCD", 16988, 42}};
    h.settings.language = 1;
    h.settings.cheats = 5;
    h.settings.cheats_at = 300;
    return h;
}

std::vector<Message> samples() {
    Start s;
    s.delay = 3;
    s.unpacked = 100;
    s.packed = {1, 2, 3, 4, 5};
    Input in;
    in.ack = 17;
    in.frame = 20;
    in.advantage = -3;
    in.first = 12;
    in.pads = {0x400000, 0x1, 0, 0x800008};
    return {sample_hello(), Refuse{"the games differ: KVCD differs"}, s, Ready{}, in, Digest{600, 0xDEADBEEFCAFEF00Dull},
            Control{ControlKind::done, 3000, 77}};
}

TEST(NetMessages, EveryMessageSurvivesARoundTrip) {
    for (const Message& m : samples()) {
        const std::vector<uint8_t> bytes = encode(m);
        Message back;
        ASSERT_TRUE(decode(bytes, back)) << "type " << m.index();
        // The two encodings are compared, not the messages, so a field counts here only if encode
        // writes it.
        EXPECT_EQ(encode(back), bytes) << "type " << m.index();
    }
}

TEST(NetMessages, EveryTruncationAndEveryExtraByteIsRefused) {
    for (const Message& m : samples()) {
        std::vector<uint8_t> bytes = encode(m);
        // n stops one short of the full size, so each proper prefix is tried, from no bytes at all
        // to all but the last.
        for (size_t n = 0; n < bytes.size(); ++n) {
            Message back;
            EXPECT_FALSE(decode(std::span(bytes).first(n), back)) << "type " << m.index() << " cut at " << n;
        }
        bytes.push_back(0);
        Message back;
        EXPECT_FALSE(decode(bytes, back)) << "type " << m.index() << " with a byte more";
    }
}

TEST(NetMessages, OutOfRangeFieldsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Patches one byte of a valid encoding. Byte 0 is the protocol version and byte 1 the message
    // type; the fields start at byte 2. at() throws on an offset outside the message.
    auto with = [](const Message& m, size_t at, uint8_t value) {
        std::vector<uint8_t> b = encode(m);
        b.at(at) = value;
        return b;
    };
    Input many;
    many.pads.assign(MAX_INPUTS_PER_MESSAGE, 1);
    Input wrap;
    // 0xFFFFFFF0 leaves room for 16 frame numbers before 32 bits wrap, so 32 pads would run on
    // into frames 0 to 15.
    wrap.first = 0xFFFFFFF0u;
    wrap.pads.assign(32, 1);
    const std::vector<Case> cases = {
        {"another protocol version", with(Ready{}, 0, PROTOCOL_VERSION + 1)},
        {"an unknown type", with(Ready{}, 1, 99)},
        {"type zero", with(Ready{}, 1, 0)},
        {"a delay above the largest", with(sample_hello(), 2, MAX_DELAY + 1)},
        {"more inputs than a message holds", with(many, 15, uint8_t(MAX_INPUTS_PER_MESSAGE + 1))},
        {"inputs running past the last frame number", encode(wrap)},
        {"an unknown control", with(Control{}, 2, 0)},
        {"a start state of size zero", [] {
             Start s;
             s.packed = {1};
             auto b = encode(s);
             // The packed length takes bytes 7 to 10, lowest byte first. It is 1 here, so clearing
             // byte 7 makes it 0.
             b[7] = 0;
             return b;
         }()},
        {"a start state larger than allowed", [] {
             Start s;
             s.packed = {1};
             auto b = encode(s);
             b[10] = 0x7F;  // the packed length's top byte
             return b;
         }()},
        {"a file name with a control character", [] {
             Hello h = sample_hello();
             h.files[0].name = "A\nB";
             return encode(h);
         }()},
        {"an empty file name", [] {
             Hello h = sample_hello();
             h.files[0].name.clear();
             return encode(h);
         }()},
        {"a game language that does not exist", [] {
             Hello h = sample_hello();
             h.settings.language = 3;
             return encode(h);
         }()},
    };
    for (const Case& c : cases) {
        Message m;
        EXPECT_FALSE(decode(c.bytes, m)) << c.what;
    }
    EXPECT_EQ(message_version(with(Ready{}, 0, 7)), 7);
}

TEST(NetPack, StartStateRoundTripAndDamage) {
    StartState s;
    s.state_file.assign(300000, 0);
    // Every seventh byte holds the low 8 bits of its index, for instance 3 at 259, and the rest
    // stay zero.
    for (size_t i = 0; i < s.state_file.size(); i += 7) s.state_file[i] = uint8_t(i);
    s.nv = {{"Voltina_wins.nv", {1, 2, 3}}};
    const std::vector<uint8_t> raw = bundle_start(s);
    const std::vector<uint8_t> packed = deflate_bytes(raw, 6);
    ASSERT_FALSE(packed.empty());

    std::vector<uint8_t> out;
    // The caller states the unpacked size and it must match exactly: one more or one less is
    // refused below.
    ASSERT_TRUE(inflate_bytes(packed, raw.size(), out));
    StartState back;
    ASSERT_TRUE(unbundle_start(out, back));
    EXPECT_EQ(back.state_file, s.state_file);
    ASSERT_EQ(back.nv.size(), 1u);
    EXPECT_EQ(back.nv[0].bytes, s.nv[0].bytes);

    // A stream said to be longer or shorter than it is, damaged, or cut.
    EXPECT_FALSE(inflate_bytes(packed, raw.size() + 1, out));
    EXPECT_FALSE(inflate_bytes(packed, raw.size() - 1, out));
    EXPECT_FALSE(inflate_bytes(packed, MAX_UNPACKED_START + 1, out));
    std::vector<uint8_t> bad = packed;
    bad[bad.size() / 2] ^= 0x55;
    EXPECT_FALSE(inflate_bytes(bad, raw.size(), out));
    EXPECT_FALSE(inflate_bytes(std::span(packed).first(packed.size() - 5), raw.size(), out));
    std::vector<uint8_t> trailing = packed;
    trailing.push_back(0);
    EXPECT_FALSE(inflate_bytes(trailing, raw.size(), out));
}

TEST(NetPack, NvItemsThatCouldLeaveTheSaveFolderAreRefused) {
    // The refusal is expected from unbundle_start, on the receiving side. The names try a parent
    // folder, a leading dot, both slashes, no name and a drive prefix.
    for (const char* name : {"../kv.ini", "..", ".hidden", "a/b.nv", "a\\b.nv", "", "C:x.nv"}) {
        StartState s;
        s.nv = {{name, {1}}};
        StartState back;
        EXPECT_FALSE(unbundle_start(bundle_start(s), back)) << name;
    }
    StartState ok;
    // Like the refused bundles, this one has an empty state file, so it is not the missing state
    // that got those refused. An item of no bytes is allowed.
    ok.nv = {{"Voltina_wins.nv", {}}};
    StartState back;
    EXPECT_TRUE(unbundle_start(bundle_start(ok), back));
}

TEST(NetGame, DifferencesAreNamed) {
    const std::vector<GameFile> host = {{"KVCD", 10, 1}, {"STAGE.BIN", 5, 2}};
    SessionSettings hs;
    EXPECT_EQ(describe_difference(host, hs, host, hs), "");
    std::vector<GameFile> other = {{"KVCD", 10, 9}, {"EXTRA.BIN", 1, 1}};
    SessionSettings gs;
    gs.language = 2;
    const std::string d = describe_difference(host, hs, other, gs);
    EXPECT_NE(d.find("KVCD differs"), std::string::npos) << d;
    EXPECT_NE(d.find("EXTRA.BIN is not in the host's game"), std::string::npos) << d;
    EXPECT_NE(d.find("STAGE.BIN is missing on the guest"), std::string::npos) << d;
    EXPECT_NE(d.find("..."), std::string::npos) << d;  // the language is a fourth difference
}

TEST(NetGame, DigestIsTheSameForAnySplitOfTheBytes) {
    std::vector<uint8_t> b(1000);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 31);
    // Files are digested in 64 KiB pieces: a whole number of words each.
    const uint64_t whole = bytes_digest(b.data(), b.size());
    // 512 and 488 are both multiples of 8, so no word is split between the calls. The first digest
    // is handed to the second call as its starting value.
    EXPECT_EQ(bytes_digest(b.data() + 512, 488, bytes_digest(b.data(), 512)), whole);
    EXPECT_NE(bytes_digest(b.data(), b.size() - 1), whole);
}

}  // namespace
}  // namespace net
