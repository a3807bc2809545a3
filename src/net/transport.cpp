/*
 * Wraps an ENet host that talks to a single peer and turns its events into NetEvents. listen() or
 * connect() creates the host, after which poll() must be called regularly, since ENet does its
 * receiving, resending and time-outs there. peer_ is the other side and live_ tells whether the
 * handshake is complete; a connecting guest has the first before the second. Control messages are
 * sent reliably, inputs are not.
 */
#include "net/transport.h"

#include <enet/enet.h>

#include "net/messages.h"

namespace net {

namespace {

constexpr size_t CHANNELS = 2;
// No message is larger than the start state and its header.
constexpr size_t MAX_PACKET = MAX_PACKED_START + 64;
constexpr uint32_t PEER_TIMEOUT_MIN_MS = 5000;
constexpr uint32_t PEER_TIMEOUT_MAX_MS = 10000;

// The static runs the initialisation once per process and remembers its result, a failure
// included.
bool enet_ready() {
    static const bool ok = enet_initialize() == 0;
    return ok;
}

bool parse_port(const std::string& s, uint16_t& port) {
    // Five digits at most keep v at 99999 or less, so it cannot overflow; the range check then
    // rejects values such as 70000. `port` is untouched on failure.
    if (s.empty() || s.size() > 5) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v == 0 || v > 65535) return false;
    port = uint16_t(v);
    return true;
}

}  // namespace

// Accepts a name or address alone, name:port, and [address]:port. Without a port, DEFAULT_PORT
// stays. On false, `address` may already have been written, so the outputs are not to be used.
bool split_address(const std::string& text, std::string& address, uint16_t& port) {
    port = DEFAULT_PORT;
    if (text.empty()) return false;
    if (text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close == 1) return false;
        address = text.substr(1, close - 1);
        if (close + 1 == text.size()) return true;
        return text[close + 1] == ':' && parse_port(text.substr(close + 2), port);
    }
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        address = text;
        return true;
    }
    // With several colons the last one could belong to the address, so a port needs the bracketed
    // form.
    if (text.find(':') != colon) {  // a bare IPv6 address
        address = text;
        return true;
    }
    address = text.substr(0, colon);
    return !address.empty() && parse_port(text.substr(colon + 1), port);
}

// A reset drops the peer without telling the other side; call disconnect() first for an orderly
// end. The peer lives in the host's memory, so it goes first.
Transport::~Transport() {
    if (peer_) enet_peer_reset(peer_);
    if (host_) enet_host_destroy(host_);
}

bool Transport::listen(uint16_t port, std::string& error) {
    if (!enet_ready()) {
        error = "the network layer could not start";
        return false;
    }
    ENetAddress a{};
    a.host = ENET_HOST_ANY;
    a.port = port;
    // One peer slot, and no bandwidth limit in either direction.
    host_ = enet_host_create(&a, 1, CHANNELS, 0, 0);
    if (!host_) {
        error = "cannot listen on port " + std::to_string(port) + " (is it in use?)";
        return false;
    }
    // ENet refuses larger packets, both arriving and outgoing.
    host_->maximumPacketSize = MAX_PACKET;
    started_ = true;
    return true;
}

// True means that the attempt has begun. poll() later reports connected, or disconnected if the
// host never answers. Looking up a name can block.
bool Transport::connect(const std::string& address, uint16_t port, std::string& error) {
    if (!enet_ready()) {
        error = "the network layer could not start";
        return false;
    }
    ENetAddress a{};
    if (enet_address_set_host(&a, address.c_str()) != 0) {
        error = "unknown address " + address;
        return false;
    }
    a.port = port;
    host_ = enet_host_create(nullptr, 1, CHANNELS, 0, 0);
    if (!host_) {
        error = "the network layer could not start";
        return false;
    }
    host_->maximumPacketSize = MAX_PACKET;
    peer_ = enet_host_connect(host_, &a, CHANNELS, 0);
    if (!peer_) {
        error = "cannot connect to " + address;
        return false;
    }
    started_ = true;
    return true;
}

// True when `event` holds something for the caller. False can also mean that an event was dealt
// with here, so it does not prove that nothing more is waiting.
bool Transport::poll(NetEvent& event, uint32_t timeout_ms) {
    event.kind = NetEvent::none;
    event.data.clear();
    if (!host_) return false;
    ENetEvent e;
    const int rc = enet_host_service(host_, &e, timeout_ms);
    if (rc <= 0) return false;
    switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
        if (peer_ && peer_ != e.peer && live_) {  // one player at a time
            enet_peer_disconnect_now(e.peer, 0);
            return false;
        }
        peer_ = e.peer;
        live_ = true;
        // A peer that stops answering is given up after five to ten seconds.
        enet_peer_timeout(peer_, 0, PEER_TIMEOUT_MIN_MS, PEER_TIMEOUT_MAX_MS);
        event.kind = NetEvent::connected;
        return true;
    case ENET_EVENT_TYPE_RECEIVE:
        // The channel number is checked before the cast to Channel. The bytes are copied because
        // the packet is destroyed below, whether it was accepted or not.
        if (e.peer == peer_ && e.channelID < CHANNELS) {
            event.kind = NetEvent::received;
            event.channel = Channel(e.channelID);
            event.data.assign(e.packet->data, e.packet->data + e.packet->dataLength);
        }
        enet_packet_destroy(e.packet);
        return event.kind != NetEvent::none;
    case ENET_EVENT_TYPE_DISCONNECT:
        if (e.peer != peer_) return false;
        // ENet has already reset the peer at this point, so the pointer is just forgotten.
        peer_ = nullptr;
        live_ = false;
        event.kind = NetEvent::disconnected;
        return true;
    case ENET_EVENT_TYPE_NONE: break;
    }
    return false;
}

// Queues the packet; it leaves with the next flush() or poll(). False before the handshake is
// complete and after the peer has gone.
bool Transport::send(Channel channel, std::span<const uint8_t> bytes) {
    if (!peer_ || !live_) return false;
    const uint32_t flags = channel == Channel::control ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (!p) return false;
    if (enet_peer_send(peer_, uint8_t(channel), p) != 0) {
        // ENet takes over the packet only when the send succeeds; otherwise it is still ours to
        // free.
        enet_packet_destroy(p);
        return false;
    }
    return true;
}

void Transport::flush() {
    if (host_) enet_host_flush(host_);
}

// Lets queued packets out first, then waits for the other side to confirm, up to timeout_ms.
// Messages arriving meanwhile are thrown away, and poll() reports no disconnected event for this
// ending.
void Transport::disconnect(uint32_t timeout_ms) {
    if (!host_ || !peer_) return;
    if (live_) {
        enet_peer_disconnect_later(peer_, 0);
        const uint32_t until = enet_time_get() + timeout_ms;
        ENetEvent e;
        // The signed difference stays right when ENet's 32-bit clock wraps.
        while (live_ && int32_t(until - enet_time_get()) > 0) {
            if (enet_host_service(host_, &e, 10) <= 0) continue;
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
            if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == peer_) live_ = false;
        }
    }
    // No confirmation came in time: drop the peer at once, without a further notice to it.
    if (live_) enet_peer_reset(peer_);
    peer_ = nullptr;
    live_ = false;
}

uint16_t Transport::port() const { return host_ ? host_->address.port : 0; }

// ENet's running estimate; 0 without a peer, which Session takes as the sign to use its set-up
// value.
uint32_t Transport::round_trip_ms() const { return peer_ ? peer_->roundTripTime : 0; }

uint64_t Transport::bytes_sent() const { return host_ ? host_->totalSentData : 0; }

uint64_t Transport::bytes_received() const { return host_ ? host_->totalReceivedData : 0; }

}  // namespace net
