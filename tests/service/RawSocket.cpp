/*
 * A blocking loopback TCP client for tests that need control over the bytes on the wire. The
 * constructor connects or leaves fd at -1, Send writes raw bytes, and ReadResponse and PeerClosed
 * wait in poll, so a silent server can't hold a test up for good.
 */
#include "tests/service/RawSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace kelvo::service::test {

RawSocket::RawSocket(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    // Connected and the destructor go by fd, so a failed connect must put it back to -1 after
    // closing.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        fd = -1;
    }
}

RawSocket::~RawSocket() {
    if (fd >= 0) ::close(fd);
}

bool RawSocket::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer
        // an error return here instead of a SIGPIPE that would end the test program.
        const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string RawSocket::ReadResponse(int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::string response;
    for (;;) {
        const auto headerEnd = response.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            const auto at = response.find("Content-Length: ");
            // 16 is the length of "Content-Length: ". Without that header the body counts as empty
            // and the response ends at the blank line.
            const std::size_t length = at == std::string::npos ? 0 : std::stoul(response.substr(at + 16));
            if (response.size() >= headerEnd + 4 + length) return response;
        }
        // Worked out afresh on each pass, so a peer that trickles bytes can't stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return response;
        char buffer[4096];
        const auto got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return response;
        response.append(buffer, static_cast<std::size_t>(got));
    }
}

bool RawSocket::PeerClosed(int waitMs) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, waitMs) <= 0) return false;
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    return ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0 && (ready.revents & (POLLIN | POLLHUP | POLLERR));
}

}  // namespace kelvo::service::test
