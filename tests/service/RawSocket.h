#pragma once
// A plain TCP connection to a loopback port, for what no HTTP client sends: headers a byte at a
// time, bodies in chunks of one's choosing, connections left idle.
#include <string>
#include <string_view>

namespace kelvo::service::test {

class RawSocket {
public:
    explicit RawSocket(int port);
    ~RawSocket();
    RawSocket(RawSocket&& other) noexcept : fd(other.fd) { other.fd = -1; }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool Connected() const { return fd >= 0; }
    // False when the peer no longer takes bytes.
    bool Send(std::string_view bytes);
    // One HTTP response (headers and a Content-Length body), or what came before the peer closed
    // or the limit passed.
    std::string ReadResponse(int limitMs);
    // True when the peer closes the connection within waitMs (what it sent before is dropped).
    bool PeerClosed(int waitMs);

private:
    int fd = -1;
};

}  // namespace kelvo::service::test
