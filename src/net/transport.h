#pragma once
// One ENet connection between two peers: channel 0 reliable (set-up, pause,
// control, digests), channel 1 unreliable and sequenced (pad inputs; a late
// packet is dropped, never delivered after a newer one).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace net {

enum class Channel : uint8_t { control = 0, inputs = 1 };

struct NetEvent {
    enum Kind { none, connected, received, disconnected } kind = none;
    Channel channel = Channel::control;
    std::vector<uint8_t> data;
};

class Transport {
public:
    Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;
    ~Transport();

    // The host: listens on every address at port (0: any free port, see port()).
    bool listen(uint16_t port, std::string& error);
    // The guest: starts connecting; a `connected` event follows.
    bool connect(const std::string& address, uint16_t port, std::string& error);

    // Waits at most timeout_ms for one event.
    bool poll(NetEvent& event, uint32_t timeout_ms);
    bool send(Channel channel, std::span<const uint8_t> bytes);
    void flush();
    // Ends the connection politely, waiting at most timeout_ms for the peer.
    void disconnect(uint32_t timeout_ms);

    bool connected() const { return peer_ != nullptr && live_; }
    uint16_t port() const;
    uint32_t round_trip_ms() const;
    uint64_t bytes_sent() const;
    uint64_t bytes_received() const;

private:
    _ENetHost* host_ = nullptr;
    _ENetPeer* peer_ = nullptr;
    bool live_ = false;
    bool started_ = false;
};

// "ADDRESS:PORT", "ADDRESS" (default port) or "[v6]:PORT" into its parts.
bool split_address(const std::string& text, std::string& address, uint16_t& port);

}  // namespace net
