#pragma once
// The messages two peers exchange, and their byte form.  Every message starts
// with the protocol version and its type; decoding checks every count and
// length against the limits below and refuses a message with bytes left over,
// so a packet from the network can never make us read or write outside it.
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace net {

inline constexpr uint8_t PROTOCOL_VERSION = 1;
inline constexpr uint16_t DEFAULT_PORT = 7845;

inline constexpr size_t MAX_INPUTS_PER_MESSAGE = 64;  // a little over one second
inline constexpr size_t MAX_GAME_FILES = 1024;
inline constexpr size_t MAX_FILE_NAME = 64;
inline constexpr size_t MAX_REASON = 240;
inline constexpr size_t MAX_PACKED_START = 4u << 20;  // the compressed start state
inline constexpr uint8_t DELAY_AUTO = 0xFF;
inline constexpr uint8_t MAX_DELAY = 4;

enum class MsgType : uint8_t { hello = 1, refuse, start, ready, input, digest, control };

// One file of the installed game: its name in the data folder, its size and
// its digest.
struct GameFile {
    std::string name;
    uint32_t size = 0;
    uint64_t digest = 0;
    bool operator==(const GameFile&) const = default;
};

// The settings that change what the emulated machine does; both sides of a
// session must have the same.  The front end's own choices (picture, sound
// volume, the one-button moves, which turn into ordinary pad words before
// they are sent) are not among them.
struct SessionSettings {
    uint8_t language = 0;     // the game's language, 0 English, 1 Italian, 2 German
    uint8_t language_sel = 0; // a forced answer to the language query, 0 none
    uint8_t cheats = 0;       // cheat bits 0-2
    uint32_t cheats_at = 0;   // frame from which the cheats apply
    uint8_t skip_intro = 0;
    uint8_t skip_waits = 0;
    uint8_t fast_load = 0;
    bool operator==(const SessionSettings&) const = default;
};

// Guest to host, first: who I am and what I have installed.
struct Hello {
    uint8_t delay = DELAY_AUTO;  // the input delay asked for
    std::vector<GameFile> files;
    SessionSettings settings;
};

// Host to guest: the session is refused, and why.
struct Refuse {
    std::string reason;
};

// Host to guest: the session starts from this state.
struct Start {
    uint8_t delay = 0;        // the host's input delay, for the guest's status line
    uint32_t unpacked = 0;    // size of the state once inflated
    std::vector<uint8_t> packed;
};

// Guest to host: the start state is loaded, frame 0 begins.
struct Ready {};

// A run of the sender's pad words, from frame `first` on, and what it has of
// ours: every frame below `ack`.  `frame` is the sender's current frame and
// `advantage` how far it believes it is ahead of us (frames, signed).
struct Input {
    uint32_t ack = 0;
    uint32_t frame = 0;
    int8_t advantage = 0;
    uint32_t first = 0;
    std::vector<uint32_t> pads;
};

// The digest of the sender's machine at the start of `frame`, every input
// before it confirmed.
struct Digest {
    uint32_t frame = 0;
    uint64_t digest = 0;
};

enum class ControlKind : uint8_t { pause = 1, resume, quit, desync, done, ping, pong };

// Pause, leaving, a detected desync, or (done) the end of a run at `frame`
// with every input below it received; `value` is then the final digest.
// A ping carries the sender's clock in `value`, its pong gives it back.
struct Control {
    ControlKind kind = ControlKind::quit;
    uint32_t frame = 0;
    uint64_t value = 0;
};

using Message = std::variant<Hello, Refuse, Start, Ready, Input, Digest, Control>;

std::vector<uint8_t> encode(const Message& m);
// False (and m unspecified) for anything that is not one whole valid message
// of this protocol version.
bool decode(std::span<const uint8_t> bytes, Message& m);
// The protocol version a message says it is of (0 for an empty one), so that
// a peer of another version can be told so.
uint8_t message_version(std::span<const uint8_t> bytes);

}  // namespace net
