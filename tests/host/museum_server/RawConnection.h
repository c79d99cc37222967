#pragma once
// A TCP connection to a test server on loopback that sends and reads exactly what a test says:
// a header a line at a time, pipelined requests, a chunked body, or nothing at all, which no
// HTTP client library does. Every wait has a time-out.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/AsciiText.h"

namespace museum_test {

// One HTTP answer as it came on the wire.
struct RawAnswer {
    int status = 0;
    std::string head;  // the status line and the fields, without the blank line
    std::string body;
    std::string Field(std::string_view name) const {
        std::size_t at = 0;
        while ((at = head.find("\r\n", at)) != std::string::npos) {
            at += 2;
            const std::size_t end = head.find("\r\n", at);
            std::string_view line = std::string_view(head).substr(at, end == std::string::npos ? std::string::npos : end - at);
            const std::size_t colon = line.find(':');
            if (colon != std::string_view::npos && eng::EqualsIgnoringAsciiCase(line.substr(0, colon), name)) {
                std::string_view value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
                return std::string(value);
            }
        }
        return {};
    }
};

class RawConnection {
public:
    using Clock = std::chrono::steady_clock;

    // Connects from `source` (any 127.x.y.z address is this machine) to 127.0.0.1:port.
    explicit RawConnection(int port, const std::string& source = "127.0.0.1", int receiveBuffer = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return;
        if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawConnection() {
        if (fd >= 0) ::close(fd);
    }
    RawConnection(RawConnection&& other) noexcept : fd(std::exchange(other.fd, -1)), pending(std::move(other.pending)) {}
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Open() const { return fd >= 0; }

    // False once the server has closed (a reset or a broken pipe).
    bool Send(std::string_view data) {
        while (!data.empty()) {
            const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Reads what comes until the server closes or `timeout` passes; `closed` tells which.
    std::string ReadUntilClosed(std::chrono::milliseconds timeout, bool& closed) {
        std::string out = std::exchange(pending, {});
        closed = false;
        const auto end = Clock::now() + timeout;
        while (!closed && ReadSome(out, end, closed)) {
        }
        return out;
    }

    // Whether the server closes the connection within `timeout` (what it sends meanwhile is dropped).
    bool ClosedWithin(std::chrono::milliseconds timeout) {
        bool closed = false;
        ReadUntilClosed(timeout, closed);
        return closed;
    }

    // The next whole answer (the length from Content-Length; none for a HEAD), or nothing when the
    // connection closed or `timeout` passed first. What follows it stays for the next call.
    std::optional<RawAnswer> ReadAnswer(std::chrono::milliseconds timeout, bool head = false) {
        const auto end = Clock::now() + timeout;
        bool closed = false;
        std::size_t blank;
        while ((blank = pending.find("\r\n\r\n")) == std::string::npos) {
            if (closed || !ReadSome(pending, end, closed)) return std::nullopt;
        }
        RawAnswer answer;
        answer.head = pending.substr(0, blank);
        answer.status = std::atoi(answer.head.c_str() + std::min<std::size_t>(9, answer.head.size()));
        const std::string length = answer.Field("Content-Length");
        const std::size_t bodyBytes = head || length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10);
        while (pending.size() < blank + 4 + bodyBytes) {
            if (closed || !ReadSome(pending, end, closed)) return std::nullopt;
        }
        answer.body = pending.substr(blank + 4, bodyBytes);
        pending.erase(0, blank + 4 + bodyBytes);
        return answer;
    }

    int Descriptor() const { return fd; }

private:
    // Appends what arrives before `end`; false when nothing came in time.
    bool ReadSome(std::string& out, Clock::time_point end, bool& closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(left)) <= 0) return false;
        char buffer[16384];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            closed = true;
            return true;
        }
        out.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int fd = -1;
    std::string pending;
};

}  // namespace museum_test
