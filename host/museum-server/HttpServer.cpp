/*
 * Serves HTTP/1.1, with or without TLS, on a few I/O threads and passes the requests to a pool of
 * workers. The accept loop admits or refuses each connection and gives it a session, which reads a
 * request, posts it to the pool, gets the reply back on its own strand, writes it in pieces and
 * reads the next request. A session lives as long as some pending callback or task holds it, and
 * its end gives its place back. Start must succeed before Run, since it creates the limits, the
 * acceptor and the pool that Run and the sessions use.
 */
#include "host/museum-server/HttpServer.h"

#include "engine/core/AsciiText.h"
#include "engine/core/JsonReader.h"
#include "host/museum-server/ConnectionLimits.h"
#include "host/museum-server/WorkerPool.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>
#include <openssl/ssl.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

namespace museum {

namespace {
namespace hsnet = boost::asio;
namespace hsbeast = boost::beast;
namespace hshttp = boost::beast::http;
using HsTcp = boost::asio::ip::tcp;
using HsErrorCode = boost::system::error_code;

// The most that one write carries of a body, and so also the size of the read buffer for a
// streamed file.
constexpr std::size_t kHttpServerFileChunk = 64 * 1024;
// A refused or failed request's body is read and thrown away for a moment before the close, so
// that the client sees the answer instead of a reset; never more than this, never kept.
constexpr std::size_t kHttpServerLingerBytes = 8 * 1024 * 1024;
constexpr std::chrono::milliseconds kHttpServerLingerTime{2000};
// Connections being refused (given their 503) at once, beyond the caps; past this they are closed
// without a word.
constexpr std::size_t kHttpServerMaxRefusing = 1024;
// Descriptors kept for the database, the log, the tiles and the listening socket.
constexpr std::size_t kHttpServerReservedDescriptors = 256;

// Percent-decoding as the server always read its paths and queries: "%XX" and "%uXXXX" (as
// UTF-8), anything else as it stands; '+' is a space only in the query.
bool HttpServerHex(std::string_view text, std::size_t at, std::size_t count, int& value) {
    // Too few characters left means no escape. `value` can be half built when this returns false,
    // so callers use it only on true.
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        value = value * 16 + digit;
    }
    return true;
}

// Codes come from four hex digits, so three bytes are enough: 0xE9 becomes C3 A9, and 0x20AC
// becomes E2 82 AC.
void HttpServerAppendUtf8(int code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | ((code >> 6) & 0x1F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0xD800 || (code >= 0xE000 && code < 0x10000)) {
        out += static_cast<char>(0xE0 | ((code >> 12) & 0xF));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    // A lone surrogate stands for nothing and is left out.
}

// Decodes exactly once: "%2541" becomes "%41", not "A". A malformed escape keeps its '%', and the
// characters after it are then read as ordinary text.
std::string HttpServerDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        int value = 0;
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == 'u') {
                if (HttpServerHex(text, i + 2, 4, value)) {
                    HttpServerAppendUtf8(value, out);
                    // Five here and one from the loop step over the six characters of "%uXXXX".
                    i += 5;
                    continue;
                }
            } else if (HttpServerHex(text, i + 1, 2, value)) {
                // Added as a raw byte, so a multi-byte character arrives as several escapes:
                // "%C3%A9" gives the two UTF-8 bytes of one letter.
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
            out += '%';
        } else if (plusIsSpace && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string_view HttpServerTrim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The non-empty pieces of `text` between `separator`s, trimmed.
std::vector<std::string_view> HttpServerPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // `<=` lets a start equal to the size run once more as an empty piece, which is dropped; the
    // next start then lies past the end and stops the loop. The pieces are views into `text` and
    // must not outlive it.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = HttpServerTrim(text.substr(start, end - start));
        if (!piece.empty()) pieces.push_back(piece);
        start = end + 1;
    }
    return pieces;
}

// "a=1&b=x+y": each pair once, the key before the first '=', the value after the last one.
std::vector<std::pair<std::string, std::string>> HttpServerQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<std::string_view> seen;
    for (std::string_view pair : HttpServerPieces(query, '&')) {
        // Compares the raw text before decoding: "a=1&a=1" gives one entry, "a=1&a=%31" gives two.
        if (std::find(seen.begin(), seen.end(), pair) != seen.end()) continue;
        seen.push_back(pair);
        // Split before decoding, so an escaped '=' or '&' stays part of its value. "a=1=2" gives
        // "a" the value "2"; "a" and "a=" both give it an empty value.
        auto parts = HttpServerPieces(pair, '=');
        if (parts.empty()) continue;
        params.emplace_back(HttpServerDecode(parts.front(), true),
                            parts.size() > 1 ? HttpServerDecode(parts.back(), true) : std::string());
    }
    return params;
}

// A single "bytes=first-last", "bytes=first-" or "bytes=-suffix" range of `total` bytes.
struct HttpServerRange {
    enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The whole text must be digits that fit 64 bits; an empty text, a sign, trailing characters or an
// overflow gives nothing.
std::optional<std::uint64_t> HttpServerNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// For 1000 bytes, "bytes=0-99" gives offset 0 and length 100, "bytes=900-" gives 900 and 100,
// "bytes=-200" gives 800 and 200. A header without "bytes=", a dash or a number falls back to the
// whole.
HttpServerRange HttpServerRangeOf(std::string_view header, std::uint64_t total) {
    HttpServerRange range;
    range.length = total;
    header = HttpServerTrim(header);
    if (!header.starts_with("bytes=")) return range;
    std::string_view asked = HttpServerTrim(header.substr(6));
    // Several ranges at once are answered with the whole, which any client must take.
    if (asked.find(',') != std::string_view::npos) return range;
    const auto dash = asked.find('-');
    if (dash == std::string_view::npos) return range;
    auto first = HttpServerNumber(HttpServerTrim(asked.substr(0, dash)));
    auto last = HttpServerNumber(HttpServerTrim(asked.substr(dash + 1)));
    if (!first && !last) return range;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    if (!first) {
        if (*last == 0 || total == 0) return {HttpServerRange::Kind::Unsatisfiable, 0, 0};
        // The min keeps the unsigned subtraction from wrapping: a suffix of 5000 on 1000 bytes
        // starts at 0.
        from = total - std::min(*last, total);
        to = total - 1;
    } else {
        if (*first >= total) return {HttpServerRange::Kind::Unsatisfiable, 0, 0};
        // A backwards range such as "500-100" counts as malformed, not as unsatisfiable, and so
        // gets the whole content.
        if (last && *last < *first) return range;
        from = *first;
        to = last ? std::min(*last, total - 1) : total - 1;
    }
    return {HttpServerRange::Kind::Part, from, to - from + 1};
}

// Beast's own string view, as the standard one.
std::string_view HttpServerView(boost::beast::string_view text) { return {text.data(), text.size()}; }

// Case matters here: "get" is not known, and OnHeader answers it with 400.
bool HttpServerKnownMethod(std::string_view method) {
    static constexpr std::array<std::string_view, 7> kMethods = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE",
                                                                 "OPTIONS"};
    return std::find(kMethods.begin(), kMethods.end(), method) != kMethods.end();
}

// `length` is what the head announces, not what will be sent: a HEAD answer and a truncated one
// send fewer bytes than it says.
std::string HttpServerHead(int status, const std::string& contentType, std::uint64_t length,
                           const std::vector<std::pair<std::string, std::string>>& headers, bool keepAlive,
                           const HttpServerSettings& settings, std::size_t requestsLeft) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " ";
    head += std::string(hshttp::obsolete_reason(static_cast<hshttp::status>(status)));
    head += "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    if (keepAlive) {
        // The time is told in whole seconds and is at least 1, so an idle time of 500 ms does not
        // show as 0.
        head += "Keep-Alive: timeout=" + std::to_string(std::max<long long>(1, settings.idleTimeout.count() / 1000)) +
                ", max=" + std::to_string(requestsLeft) + "\r\nConnection: Keep-Alive\r\n";
    } else {
        head += "Connection: close\r\n";
    }
    head += "\r\n";
    return head;
}

// Errors after which no answer is worth sending: the peer has gone, the deadline has passed or TLS
// has failed. OnReadError closes without a word on these and answers 400 to what remains.
bool HttpServerQuietError(const HsErrorCode& ec) {
    return ec == hshttp::error::end_of_stream || ec == hshttp::error::partial_message ||
           ec == hsnet::error::eof || ec == hsbeast::error::timeout || ec == hsnet::error::operation_aborted ||
           ec == hsnet::error::connection_reset || ec == hsnet::error::broken_pipe ||
           ec.category() == hsnet::error::get_ssl_category() || ec == hsnet::ssl::error::stream_truncated;
}
}  // namespace

// What the sessions share: settings, handler, connection counts, TLS context and worker pool. The
// order of the members matters, because they are destroyed from the last to the first.
class HttpServer::Core {
public:
    // `io` takes its thread hint from `settings`, which is declared earlier and so is already
    // filled.
    Core(HttpServerSettings settingsIn, Handler handlerIn, AccessLog accessLogIn)
        : settings(std::move(settingsIn)),
          handler(std::move(handlerIn)),
          accessLog(std::move(accessLogIn)),
          io(std::max(1, settings.ioThreads)) {}

    bool Start(std::string& error);
    bool Run();
    void Stop();
    void Accept();

    // A status of 0 in the log marks a connection that was dropped on purpose without an answer.
    void Log(const std::string& address, const std::string& method, const std::string& path, int status) const {
        if (accessLog) accessLog(address + " \"" + method + " " + path + "\" " + std::to_string(status));
    }

    HttpServerSettings settings;
    Handler handler;
    AccessLog accessLog;
    // Created by Start and null until then. It must outlive `io`, since sessions destroyed along
    // with `io` still call Release on it.
    std::unique_ptr<ConnectionLimits> limits;
    std::atomic<std::size_t> refusing{0};
    // Declared before the I/O context: connections left in it at the end give their places back
    // and hold TLS state that refers to the context.
    std::optional<hsnet::ssl::context> tls;
    hsnet::io_context io;
    HsTcp::acceptor acceptor{io};
    hsnet::steady_timer acceptPause{io};
    // Declared after the I/O context, so it is stopped (its tasks done) before the context goes.
    std::unique_ptr<WorkerPool> pool;
    std::atomic<int> port{0};
};

namespace {

// One client connection, from the handshake to the close. Each asynchronous step holds a
// shared_ptr to the session, so a path that starts no further step ends it. The socket's executor
// is a strand, so its callbacks do not run at the same time even with several I/O threads.
template <bool Tls>
class HttpSession : public std::enable_shared_from_this<HttpSession<Tls>> {
public:
    using Stream = std::conditional_t<Tls, hsnet::ssl::stream<hsbeast::tcp_stream>, hsbeast::tcp_stream>;

    HttpSession(HttpServer::Core& coreIn, HsTcp::socket socket, std::string addressIn, std::string refusalIn)
        : core(coreIn), stream(MakeStream(coreIn, std::move(socket))), address(std::move(addressIn)),
          refusal(std::move(refusalIn)) {}

    // Undoes exactly what Accept counted: an admitted connection holds a place in the limits, a
    // refused one only counts in `refusing`.
    ~HttpSession() {
        if (refusal.empty()) core.limits->Release(address);
        else --core.refusing;
    }

    void Begin() {
        if constexpr (Tls) {
            Lowest().expires_after(core.settings.headerTimeout);
            stream.async_handshake(hsnet::ssl::stream_base::server, [self = this->shared_from_this()](HsErrorCode ec) {
                if (ec) return self->CloseNow();
                self->AfterHandshake();
            });
        } else {
            AfterHandshake();
        }
    }

private:
    static Stream MakeStream(HttpServer::Core& core, HsTcp::socket socket) {
        if constexpr (Tls) return Stream(hsbeast::tcp_stream(std::move(socket)), *core.tls);
        else return Stream(std::move(socket));
    }

    hsbeast::tcp_stream& Lowest() { return hsbeast::get_lowest_layer(stream); }

    void AfterHandshake() {
        // A refused TLS client still completes the handshake first; without it the client could
        // not read the 503.
        if (!refusal.empty()) return Refuse(503, refusal);
        ReadRequest(true);
    }

    // `buffer` is kept from one request to the next because it may already hold the start of a
    // request the client sent early. Only when it is empty does the connection count as idle.
    void ReadRequest(bool first) {
        if (served >= core.settings.maxRequestsPerConnection) return Close();
        // A Beast parser reads a single message, so each request needs a new one, with its limits
        // set again.
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(core.settings.maxHeaderBytes));
        parser->body_limit(core.settings.maxBodyBytes);
        // Cleared so that a refusal before the next header is complete logs "-" and not the
        // previous request's method and path.
        method.clear();
        path.clear();
        if (!first && buffer.size() == 0) {
            // Idle between requests: the first byte of the next one must come within the keep-alive time.
            Lowest().expires_after(core.settings.idleTimeout);
            stream.async_read_some(buffer.prepare(2048), [self = this->shared_from_this()](HsErrorCode ec, std::size_t n) {
                if (ec) return self->CloseNow();
                self->buffer.commit(n);
                self->ReadHeader();
            });
            return;
        }
        ReadHeader();
    }

    void ReadHeader() {
        // One deadline for the whole header, not one per read, so a client that sends a byte now
        // and then does not extend it.
        Lowest().expires_after(core.settings.headerTimeout);
        hshttp::async_read_header(stream, buffer, *parser,
                                  [self = this->shared_from_this()](HsErrorCode ec, std::size_t) { self->OnHeader(ec); });
    }

    // Whether the header cap was hit before the request line was whole (the parser hands over
    // the line, and the bytes it took, once it has read all of it).
    bool RequestLineTooLong() const { return !parser || parser->get().target().empty(); }

    void OnReadError(const HsErrorCode& ec) {
        if (ec == hshttp::error::body_limit) return Refuse(413, HttpServer::kBodyTooLarge);
        if (ec == hshttp::error::header_limit) {
            if (RequestLineTooLong()) return Refuse(414, "the request line is too long");
            return Refuse(431, "the request header is larger than " +
                                   std::to_string(core.settings.maxHeaderBytes / 1024) + " KiB");
        }
        if (HttpServerQuietError(ec)) return CloseNow();
        Refuse(400, "malformed request");
    }

    void OnHeader(HsErrorCode ec) {
        if (ec) return OnReadError(ec);
        const auto& header = parser->get();
        method = std::string(HttpServerView(header.method_string()));
        const std::string_view target = HttpServerView(header.target());
        // Split at '?' before decoding, so an escaped "%3F" stays in the path. Method and path are
        // set before the checks below, so that a refusal logs them.
        path = HttpServerDecode(target.substr(0, target.find('?')), false);
        if (target.size() > core.settings.maxRequestLineBytes) return Refuse(414, "the request line is too long");
        if (!HttpServerKnownMethod(method)) return Refuse(400, "malformed request");
        // A declared length over the cap is refused before the body is read. A chunked body
        // declares none and meets the parser's own limit while it is read, which OnReadError
        // answers with 413 as well.
        if (auto length = parser->content_length(); length && *length > core.settings.maxBodyBytes) {
            return Refuse(413, HttpServer::kBodyTooLarge);
        }
        if (parser->is_done()) return Dispatch();
        // Such a client holds its body back until told to go on. Asking only after the checks
        // above spares it from sending a body that would be refused.
        if (eng::EqualsIgnoringAsciiCase(HttpServerTrim(HttpServerView(header[hshttp::field::expect])), "100-continue")) {
            // Static because the write finishes after this function has returned, and the buffer
            // only points at the text.
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            Lowest().expires_after(core.settings.writeTimeout);
            hsnet::async_write(stream, hsnet::buffer(kContinue),
                               [self = this->shared_from_this()](HsErrorCode writeError, std::size_t) {
                                   if (writeError) return self->CloseNow();
                                   self->ReadBody();
                               });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        Lowest().expires_after(core.settings.bodyTimeout);
        hshttp::async_read(stream, buffer, *parser, [self = this->shared_from_this()](HsErrorCode ec, std::size_t) {
            if (ec) return self->OnReadError(ec);
            self->Dispatch();
        });
    }

    void Dispatch() {
        // The handler's time is its own: no deadline runs while a worker answers.
        Lowest().expires_never();
        auto& message = parser->get();
        HttpRequest request;
        request.method = method;
        // Copied, as are the headers: these views point into the parser, which is reset below
        // before the worker starts.
        request.target = std::string(HttpServerView(message.target()));
        request.path = path;
        if (auto query = request.target.find('?'); query != std::string::npos) {
            request.params = HttpServerQuery(std::string_view(request.target).substr(query + 1));
        }
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(HttpServerView(field.name_string())),
                                         std::string(HttpServerView(field.value())));
        }
        request.body = std::move(message.body());
        request.remoteAddress = address;
        range = std::string(HttpServerView(message[hshttp::field::range]));
        // Counted before `keepAlive` is worked out, so the last permitted request is already
        // answered with "Connection: close". With a maximum of 100, the first answer announces 99
        // left.
        ++served;
        keepAlive = message.keep_alive() && served < core.settings.maxRequestsPerConnection;
        parser.reset();

        // The worker touches nothing of the connection but the handler and the way back to it.
        auto task = [self = this->shared_from_this(), executor = stream.get_executor(), request = std::move(request)]() {
            HttpReply reply;
            try {
                reply = self->core.handler(request);
            } catch (const std::exception&) {
                reply = HttpReply::Error(500, "internal error");
            }
            // Back to the connection's strand: the session's members are changed there, not on the
            // worker's thread.
            hsnet::post(executor, [self, reply = std::move(reply)]() mutable {
                self->Answer(std::move(reply));
            });
        };
        // A task the pool does not take is answered here, and the connection ends. Refuse can
        // still log the request because `method` and `path` were copied into it, not moved.
        if (!core.pool->TryPost(std::move(task))) Refuse(503, "the server is busy; try again in a moment");
    }

    // Settles status, length and starting point before a byte is sent, because the head cannot be
    // corrected later. Opening the file comes first, so that a missing one can still become a 404.
    void Answer(HttpReply reply) {
        if (reply.drop) {
            core.Log(address, method, path, 0);
            return CloseNow();
        }
        const bool head = method == "HEAD";
        // For a file the announced size is the one the route gave in `fileSize`; WritePiece closes
        // the connection if the file turns out shorter.
        std::uint64_t total = reply.file.empty() ? reply.body.size() : reply.fileSize;
        if (!reply.file.empty()) {
            file.open(reply.file, std::ios::binary);
            if (!file) {
                reply = HttpReply::Error(404, "no such file");
                total = reply.body.size();
            }
        }
        std::uint64_t offset = 0;
        std::uint64_t length = total;
        // Ranges apply only to a plain 200; an error, or an answer that a test wants cut, goes out
        // as it is. For "bytes=200-299" of 1000 bytes the reply becomes 206 with length 100 and
        // "bytes 200-299/1000".
        if (reply.status == 200 && !range.empty() && !reply.truncateBytes) {
            const HttpServerRange part = HttpServerRangeOf(range, total);
            if (part.kind == HttpServerRange::Kind::Part) {
                reply.status = 206;
                reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(part.offset) + "-" +
                                                                std::to_string(part.offset + part.length - 1) + "/" +
                                                                std::to_string(total));
                offset = part.offset;
                length = part.length;
            } else if (part.kind == HttpServerRange::Kind::Unsatisfiable) {
                // Closed so that the checks on `file.is_open()` further on send the error's JSON
                // instead of the file.
                file.close();
                reply = HttpReply::Error(416, "the range lies beyond the end");
                // Must come before `total` is reassigned below: the client is told the size of the
                // content, not that of the error text.
                reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
                offset = 0;
                length = total = reply.body.size();
            }
        }
        truncated = reply.truncateBytes.has_value();
        if (truncated) keepAlive = false;
        // A cut answer keeps its full Content-Length: with 1000 bytes and a cut at 10, the head
        // says 1000 and ten bytes follow. A HEAD answer keeps the length too and sends no body.
        remaining = head ? 0 : std::min<std::uint64_t>(length, truncated ? *reply.truncateBytes : length);
        core.Log(address, method, path, reply.status);
        outHead = HttpServerHead(reply.status, reply.contentType, length, reply.headers, keepAlive, core.settings,
                                 core.settings.maxRequestsPerConnection - served);
        if (file.is_open()) {
            file.seekg(static_cast<std::streamoff>(offset));
            outBody.clear();
        } else {
            outBody = std::move(reply.body);
        }
        bodyAt = static_cast<std::size_t>(offset);
        WritePiece(true);
    }

    // The next piece of the answer (after the head, with the first), each with its own deadline:
    // a slow phone gets a large bundle, one that stopped reading is let go.
    void WritePiece(bool first) {
        // The first call goes on even with nothing remaining, because the head still has to be
        // sent for an empty body or a HEAD request. A body of 150000 bytes goes out as 65536,
        // 65536 and 18928.
        if (remaining == 0 && !first) return AfterAnswer();
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kHttpServerFileChunk));
        hsnet::const_buffer piece;
        if (file.is_open()) {
            chunk.resize(want);
            file.read(chunk.data(), static_cast<std::streamsize>(want));
            const auto got = static_cast<std::size_t>(file.gcount());
            if (got < want) return CloseNow();  // the file shrank under us: the answer cannot be whole
            piece = hsnet::buffer(chunk.data(), got);
        } else {
            piece = hsnet::buffer(outBody.data() + bodyAt, want);
            bodyAt += want;
        }
        remaining -= want;
        Lowest().expires_after(core.settings.writeTimeout);
        // The buffers only point at `outHead`, `chunk` and `outBody`. These are members, and the
        // next piece is prepared only after this write has finished, so they stay unchanged while
        // it runs.
        std::array<hsnet::const_buffer, 2> pieces = {first ? hsnet::buffer(outHead) : hsnet::const_buffer(), piece};
        hsnet::async_write(stream, pieces, [self = this->shared_from_this()](HsErrorCode ec, std::size_t) {
            if (ec) return self->CloseNow();
            self->WritePiece(false);
        });
    }

    void AfterAnswer() {
        if (file.is_open()) file.close();
        outBody = std::string();
        chunk = std::string();
        // The client still waits for the bytes the head promised, so the connection cannot carry
        // another answer and is cut off at once.
        if (truncated) return CloseNow();
        if (!keepAlive) return Close();
        ReadRequest(false);
    }

    // An answer the transport gives by itself, then the connection ends.
    void Refuse(int status, const std::string& reason) {
        core.Log(address, method.empty() ? "-" : method, path.empty() ? "-" : path, status);
        keepAlive = false;
        parser.reset();
        HttpReply reply = HttpReply::Error(status, reason);
        outHead = HttpServerHead(status, reply.contentType, reply.body.size(), {}, false, core.settings, 0);
        outBody = std::move(reply.body);
        Lowest().expires_after(core.settings.writeTimeout);
        std::array<hsnet::const_buffer, 2> pieces = {hsnet::buffer(outHead), hsnet::buffer(outBody)};
        hsnet::async_write(stream, pieces, [self = this->shared_from_this()](HsErrorCode ec, std::size_t) {
            if (ec) return self->CloseNow();
            self->Linger();
        });
    }

    // Ends our side and reads what the client still sends, for a moment, so that it reads the
    // answer before it sees the close.
    void Linger() {
        HsErrorCode ignored;
        // Only the sending side is closed. Closing a socket that has unread input can make TCP
        // send a reset, which may cost the client the answer it has not read yet.
        Lowest().socket().shutdown(HsTcp::socket::shutdown_send, ignored);
        // Set once for the whole linger; Discard does not renew it, so a client that keeps sending
        // is cut off by time or by the byte cap, whichever comes first.
        Lowest().expires_after(kHttpServerLingerTime);
        buffer.clear();
        Discard();
    }

    void Discard() {
        if (discarded >= kHttpServerLingerBytes) return CloseNow();
        // Reads from the TCP layer even under TLS: the bytes are thrown away, so there is no need
        // to decrypt them.
        Lowest().async_read_some(buffer.prepare(16 * 1024), [self = this->shared_from_this()](HsErrorCode ec, std::size_t n) {
            self->discarded += n;
            self->buffer.clear();
            if (ec) return self->CloseNow();
            self->Discard();
        });
    }

    // The orderly end. Under TLS the peer is told of the close first, with one second for the
    // exchange; whether that works or not, CloseNow follows.
    void Close() {
        if constexpr (Tls) {
            Lowest().expires_after(std::chrono::seconds(1));
            stream.async_shutdown([self = this->shared_from_this()](HsErrorCode) { self->CloseNow(); });
        } else {
            HsErrorCode ignored;
            Lowest().socket().shutdown(HsTcp::socket::shutdown_send, ignored);
            CloseNow();
        }
    }

    // Ends the connection without waiting. Errors are ignored because the peer may have closed
    // already. The place in the limits is given back later, when the last callback lets go of the
    // session.
    void CloseNow() {
        HsErrorCode ignored;
        Lowest().socket().shutdown(HsTcp::socket::shutdown_both, ignored);
        Lowest().close();
    }

    HttpServer::Core& core;
    Stream stream;
    std::string address;
    std::string refusal;  // not empty: over a cap, answered 503 with this and closed
    hsbeast::flat_buffer buffer;
    std::optional<hshttp::request_parser<hshttp::string_body>> parser;
    std::size_t served = 0;
    bool keepAlive = true;
    bool truncated = false;
    std::string method;
    std::string path;
    std::string range;
    std::string outHead;
    std::string outBody;
    std::size_t bodyAt = 0;
    std::string chunk;
    std::ifstream file;
    // Body bytes still to be written, already reduced for a range, a cut or a HEAD request.
    std::uint64_t remaining = 0;
    std::size_t discarded = 0;
};

}  // namespace

// Raises the soft limit to the hard one, or to at least 1048576 when the hard one is unlimited. If
// raising fails, the limit in force is returned; if it cannot even be read, 1024 is assumed.
std::size_t RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? std::max<rlim_t>(limit.rlim_cur, 1 << 20) : limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

// Loads TLS, sizes the limits, binds, creates the pool and only then accepts, because the first
// connection may need all of these. On failure `error` is set and no pool exists.
bool HttpServer::Core::Start(std::string& error) {
    if (!settings.tlsCert.empty()) {
        tls.emplace(hsnet::ssl::context::tls_server);
        SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
        tls->set_options(hsnet::ssl::context::default_workarounds | hsnet::ssl::context::single_dh_use);
        HsErrorCode certError;
        HsErrorCode keyError;
        tls->use_certificate_chain_file(settings.tlsCert, certError);
        if (!certError) tls->use_private_key_file(settings.tlsKey, hsnet::ssl::context::pem, keyError);
        // Checks that the key belongs to the certificate as well: each file may load by itself
        // although the two do not match.
        if (certError || keyError || SSL_CTX_check_private_key(tls->native_handle()) != 1) {
            error = "cannot load the TLS certificate " + settings.tlsCert + " or key " + settings.tlsKey;
            return false;
        }
    }

    // Every connection may hold a socket and a file it streams.
    const std::size_t descriptors = RaiseDescriptorLimit();
    // Halved because a connection may use two descriptors. With 1024 descriptors this gives (1024
    // - 256) / 2 = 384 connections; with 512 or fewer it is a fixed 64. The configured maximum can
    // only lower the result.
    const std::size_t fit = descriptors > 2 * kHttpServerReservedDescriptors
                                ? (descriptors - kHttpServerReservedDescriptors) / 2
                                : kHttpServerReservedDescriptors / 4;
    limits = std::make_unique<ConnectionLimits>(std::min(settings.maxConnections, fit), settings.maxConnectionsPerClient);

    const std::string where = settings.bindAddress + (settings.port ? ":" + std::to_string(settings.port) : "");
    HsErrorCode ec;
    HsTcp::resolver resolver(io);
    auto endpoints = resolver.resolve(settings.bindAddress, std::to_string(settings.port),
                                      HsTcp::resolver::passive | HsTcp::resolver::numeric_service, ec);
    if (ec || endpoints.empty()) {
        error = "cannot listen on " + where;
        return false;
    }
    // Takes the first address that can be opened, bound and listened on. A failed attempt closes
    // the acceptor, so that the next one can open it anew and the check after the loop sees
    // whether any succeeded.
    for (const auto& entry : endpoints) {
        HsErrorCode attempt;
        acceptor.open(entry.endpoint().protocol(), attempt);
        if (!attempt) acceptor.set_option(HsTcp::acceptor::reuse_address(true), attempt);
        if (!attempt) acceptor.bind(entry.endpoint(), attempt);
        if (!attempt) acceptor.listen(settings.listenBacklog, attempt);
        if (!attempt) break;
        HsErrorCode ignored;
        acceptor.close(ignored);
    }
    if (!acceptor.is_open()) {
        error = "cannot listen on " + where;
        return false;
    }
    // Read back from the socket because a configured port of 0 lets the system choose one.
    port = acceptor.local_endpoint(ec).port();
    pool = std::make_unique<WorkerPool>(std::max(1, settings.workers), settings.queueLimit);
    Accept();
    return true;
}

// One accept is outstanding at a time; the next starts at the end of the handler or, after an
// error, from the timer. Each accepted socket gets its own strand.
void HttpServer::Core::Accept() {
    acceptor.async_accept(hsnet::make_strand(io), [this](HsErrorCode ec, HsTcp::socket socket) {
        // The server is stopping, so the loop ends here by not starting another accept.
        if (ec == hsnet::error::operation_aborted || !acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors or a passing fault: try again in a moment instead of spinning.
            acceptPause.expires_after(std::chrono::milliseconds(50));
            acceptPause.async_wait([this](HsErrorCode waitError) {
                if (!waitError) Accept();
            });
            return;
        }
        HsErrorCode ignored;
        socket.set_option(HsTcp::no_delay(true), ignored);
        // Fails when the client has already gone. The socket then closes as it leaves scope, and
        // accepting goes on.
        auto remote = socket.remote_endpoint(ec);
        if (!ec) {
            std::string address = remote.address().to_string();
            std::string refusal;
            switch (limits->TryAdmit(address)) {
                case ConnectionLimits::Admission::Admitted: break;
                case ConnectionLimits::Admission::TooManyFromClient:
                    refusal = "too many connections from your address; try again in a moment";
                    break;
                case ConnectionLimits::Admission::TooManyInAll:
                    refusal = "the server has too many connections; try again in a moment";
                    break;
            }
            // fetch_add returns the count before adding, so 1024 refusals can be under way and the
            // next one is undone and closed at once. Admitted connections skip the count, because
            // the && stops at the empty refusal.
            if (!refusal.empty() && refusing.fetch_add(1) >= kHttpServerMaxRefusing) {
                --refusing;
                socket.close(ignored);
            } else if (tls) {
                std::make_shared<HttpSession<true>>(*this, std::move(socket), std::move(address), std::move(refusal))
                    ->Begin();
            } else {
                std::make_shared<HttpSession<false>>(*this, std::move(socket), std::move(address), std::move(refusal))
                    ->Begin();
            }
        }
        Accept();
    });
}

// Blocks until Stop. The calling thread is one of the I/O threads: with `ioThreads` at 4, three
// more are started. The pool is stopped after they are joined; replies that workers post by then
// stay unsent in the stopped context.
bool HttpServer::Core::Run() {
    std::vector<std::thread> threads;
    for (int i = 1; i < settings.ioThreads; ++i) threads.emplace_back([this] { io.run(); });
    io.run();
    for (auto& thread : threads) thread.join();
    pool->Stop();
    return true;
}

void HttpServer::Core::Stop() {
    hsnet::post(io, [this] {
        HsErrorCode ignored;
        acceptor.close(ignored);
        acceptPause.cancel();
    });
    // Makes every run() return soon without handling what is still queued, so connections in
    // progress are not finished. It does not wait for the threads; Run does that.
    io.stop();
}

HttpServer::HttpServer(HttpServerSettings settings, Handler handler, AccessLog accessLog)
    : core(std::make_unique<Core>(std::move(settings), std::move(handler), std::move(accessLog))) {}

// The pool is stopped while the rest of the core still exists, because its tasks use the handler
// and post to the I/O context. It is null if Start failed or was never called.
HttpServer::~HttpServer() {
    core->Stop();
    if (core->pool) core->pool->Stop();
}

bool HttpServer::Start(std::string& error) { return core->Start(error); }
bool HttpServer::Run() { return core->Run(); }
void HttpServer::Stop() { core->Stop(); }
int HttpServer::Port() const { return core->port; }
// The cap in force after Start has fitted it to the descriptor limit, which can be lower than the
// configured one; 0 before that.
std::size_t HttpServer::MaxConnections() const { return core->limits ? core->limits->MaxInAll() : 0; }

}  // namespace museum
