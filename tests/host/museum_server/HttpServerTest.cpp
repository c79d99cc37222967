// The museum server's transport in this process, with a handler of its own: deadlines, caps, the
// body cap for chunked bodies, keep-alive and pipelining, HEAD, ranges, the worker queue and the
// decoding of paths and queries. Raw sockets send exactly the bytes each case needs.

#include "host/museum-server/HttpServer.h"
#include "host/museum-server/TestCertificate.h"
#include "host/museum-server/WorkerPool.h"
#include "tests/host/museum_server/HttpHelpers.h"
#include "tests/host/museum_server/RawConnection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace museum_test {
namespace {

using museum::HttpReply;
using museum::HttpRequest;
using museum::HttpServer;
using museum::HttpServerSettings;
using namespace std::chrono_literals;

// Starts a real server inside the test process for each case and checks both the bytes that come
// back and what its handler saw. A request passes the transport's own checks first; those it
// refuses are answered without the handler, and the rest reach TransportUnderTest::Answer, which
// plays a special path or echoes the parsed request as JSON. Tests therefore read the parser's
// result from the answer body and learn from Calls whether a request got through at all. Handlers
// run on the server's threads while the test thread asks for counts and the log, so both sides
// share one mutex.
constexpr std::size_t kFileBytes = 300000;

// Settings with deadlines short enough for a test; each case changes what it looks at.
HttpServerSettings QuickSettings() {
    // All four deadlines stay under a second, so a case that waits for one ends well inside the 5
    // to 8 s the tests allow. A test that has to hold connections open must raise them again.
    HttpServerSettings settings;
    settings.ioThreads = 2;
    settings.workers = 4;
    settings.headerTimeout = 600ms;
    settings.bodyTimeout = 600ms;
    // A connection kept for several requests is closed after this much silence, so a test that
    // reuses one has to send its next request without a long pause.
    settings.idleTimeout = 400ms;
    settings.writeTimeout = 600ms;
    return settings;
}

// A server on its own thread with a handler that tells what it was given.
class TransportUnderTest {
public:
    // The file is written before the server exists, because a request for it may come as soon as
    // the server runs. The thread that calls Run is created only if Start succeeded, so each test
    // checks `started` before it uses the port.
    explicit TransportUnderTest(HttpServerSettings settings) {
        file = scratch.Write("file.bin", FileContent());
        // Both callbacks capture `this` and run on the server's threads. They may touch only
        // members that the mutex guards or that stay unchanged after construction, such as `file`.
        server = std::make_unique<HttpServer>(
            std::move(settings), [this](const HttpRequest& request) { return Answer(request); },
            [this](const std::string& line) {
                std::lock_guard lock(mutex);
                log += line + "\n";
            });
        std::string error;
        started = server->Start(error);
        // GoogleTest's ASSERT macros return from the function, which a constructor does not allow;
        // the failure is noted here and `started` carries it to the test.
        EXPECT_TRUE(started) << error;
        if (started) runner = std::thread([this] { server->Run(); });
    }
    // The order counts. Release comes first, so a handler waiting in /block returns at once
    // instead of holding its worker for up to 10 s; Stop then has to make Run return, or the join
    // would wait for ever. Only after the join may the members go, since the callbacks use them.
    ~TransportUnderTest() {
        Release();
        server->Stop();
        // After a failed Start there is no thread, and join would throw on an empty one.
        if (runner.joinable()) runner.join();
    }

    static std::string FileContent() {
        std::string content(kFileBytes, '\0');
        // The letters repeat every 26 bytes, so a range that starts one byte off shows in the
        // comparison: byte 100 is 'a' + 22, a 'w', and byte 101 is an 'x'.
        for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
        return content;
    }

    int Port() const { return server->Port(); }
    int Calls(const std::string& path) {
        std::lock_guard lock(mutex);
        // operator[] adds a zero for a path not seen yet, so a request that never reached the
        // handler counts as 0. It can also change the map, so even this read needs the lock.
        return calls[path];
    }
    std::string Log() {
        std::lock_guard lock(mutex);
        return log;
    }
    // Waits until `count` requests to /block are being answered.
    bool WaitForBlocked(int count) {
        std::unique_lock lock(mutex);
        // `blocked` only grows, so this counts the handlers that ever entered /block, not those
        // still inside. After 5 s with too few it returns false.
        return changed.wait_for(lock, 5s, [&] { return blocked >= count; });
    }
    void Release() {
        {
            // The flag changes under the mutex so that a handler between its check and its wait
            // cannot miss the wake-up. It is never set back: later requests to /block pass
            // straight through, and a second Release from the destructor does no harm.
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }

    bool started = false;

private:
    // Counts a request before acting on it, so Calls includes those whose answer is then cut or
    // dropped. /big, /truncate, /drop and /file return a reply of their own; any other path, and
    // /block once it is released, falls through to the echo at the end.
    HttpReply Answer(const HttpRequest& request) {
        {
            std::lock_guard lock(mutex);
            ++calls[request.path];
        }
        HttpReply reply;
        if (request.path == "/block") {
            std::unique_lock lock(mutex);
            ++blocked;
            changed.notify_all();
            // The wait gives the mutex up, so other handlers can count their calls and Release can
            // set the flag meanwhile. The limit frees the worker even if no test calls Release.
            changed.wait_for(lock, 10s, [this] { return released; });
        } else if (request.path == "/big") {
            // Large enough that a client which stops reading leaves the server with unsent bytes,
            // as the write deadline needs. Over TLS, whose records hold at most 16 KiB, it takes
            // at least 512 of them.
            reply.body = std::string(8 * 1024 * 1024, 'b');
            return reply;
        } else if (request.path == "/truncate") {
            reply.body = "0123456789";
            // The header still announces all 10 bytes, but only "0123" goes out before the
            // connection ends.
            reply.truncateBytes = 4;
            return reply;
        } else if (request.path == "/drop") {
            reply.drop = true;
            return reply;
        } else if (request.path == "/file") {
            reply.file = file;
            // Equal to the length of what the constructor wrote; the expected ranges such as
            // 299990-299999 are counted against it.
            reply.fileSize = kFileBytes;
            reply.contentType = "application/octet-stream";
            return reply;
        }
        nlohmann::json params = nlohmann::json::array();
        // Each parameter becomes a [name, value] array and not a member of an object, so repeated
        // names and their order survive into the answer.
        for (const auto& [name, value] : request.params) params.push_back({name, value});
        // Only the size of the body is echoed, which keeps the answer short for bodies of 1 MiB.
        // The dump throws on text that is not UTF-8, so a path used in a test has to decode to
        // valid UTF-8. "host" is looked up in lower case although Get sends "Host".
        reply.body = nlohmann::json{{"method", request.method},
                                    {"path", request.path},
                                    {"params", params},
                                    {"body", request.body.size()},
                                    {"host", request.Header("host")},
                                    {"from", request.remoteAddress}}
                         .dump();
        return reply;
    }

    ScratchDir scratch{"http-server-test"};
    std::filesystem::path file;
    std::unique_ptr<HttpServer> server;
    std::thread runner;
    // Declared after `server` and so destroyed before it, as are the condition, the counts and the
    // log. No callback may run any more once the destructor's body has ended.
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, int> calls;
    std::string log;
    int blocked = 0;
    bool released = false;
};

// `extra` holds whole header lines, each with its own CRLF; the empty line that ends the header is
// added here.
std::string Get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: museum\r\n" + extra + "\r\n";
}

// Builds the expected parameters in the shape Answer gives them. Starting from json::array() makes
// an empty list [] and not null, as in the echo of a request without a query.
nlohmann::json Pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [name, value] : pairs) out.push_back(nlohmann::json::array({name, value}));
    return out;
}

// Text that is not JSON gives a discarded value instead of a parse exception. Indexing that value
// by name throws, which GoogleTest reports as a failure of the test.
nlohmann::json Echo(const RawAnswer& answer) { return nlohmann::json::parse(answer.body, nullptr, false); }

TEST(HttpServerTest, KeepAliveAndPipelinedRequestsAreAnsweredInOrderUntilTheClientCloses) {
    TransportUnderTest transport(QuickSettings());
    ASSERT_TRUE(transport.started);
    RawConnection connection(transport.Port());
    ASSERT_TRUE(connection.Open());
    // All four requests go out in one Send before any answer is read, so the server must keep the
    // bytes behind one request as the start of the next. The HEAD stands in the middle because a
    // body sent after it by mistake would put the following answer out of step.
    ASSERT_TRUE(connection.Send(Get("/one") + Get("/two") + "HEAD /file HTTP/1.1\r\nHost: m\r\n\r\n" + Get("/three")));
    for (const char* path : {"/one", "/two"}) {
        auto answer = connection.ReadAnswer(5s);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(Echo(*answer)["path"], path);
        EXPECT_NE(answer->Field("Connection"), "close");
    }
    // The flag is needed because Content-Length gives 300000 although no body bytes follow.
    auto head = connection.ReadAnswer(5s, /*head=*/true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->Field("Content-Length"), std::to_string(kFileBytes));
    EXPECT_TRUE(head->body.empty());
    auto third = connection.ReadAnswer(5s);
    ASSERT_TRUE(third) << "a HEAD answer carries no body, so the next answer follows it at once";
    EXPECT_EQ(Echo(*third)["path"], "/three");

    // The connection has to be open still after four answers. This time the client asks for the
    // end, and the request must be answered before the server closes.
    ASSERT_TRUE(connection.Send(Get("/last", "Connection: close\r\n")));
    auto last = connection.ReadAnswer(5s);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Field("Connection"), "close");
    EXPECT_TRUE(connection.ClosedWithin(5s));
}

TEST(HttpServerTest, AConnectionEndsAfterItsHundredthRequest) {
    TransportUnderTest transport(QuickSettings());
    ASSERT_TRUE(transport.started);
    RawConnection connection(transport.Port());
    std::string many;
    // All 101 requests are sent before the first answer is read, so the last one does not depend
    // on the client noticing the close.
    for (int i = 0; i < 101; ++i) many += Get("/n");
    ASSERT_TRUE(connection.Send(many));
    for (int i = 0; i < 100; ++i) {
        auto answer = connection.ReadAnswer(5s);
        ASSERT_TRUE(answer) << i;
        // i counts from 0, so 99 is the hundredth answer, and it alone announces the close.
        EXPECT_EQ(answer->Field("Connection"), i == 99 ? "close" : "Keep-Alive") << i;
    }
    EXPECT_FALSE(connection.ReadAnswer(2s)) << "the 101st request is not answered on this connection";
    // The handler's count tells a request that was never run from one whose answer was merely lost
    // with the connection.
    EXPECT_EQ(transport.Calls("/n"), 100);
}

TEST(HttpServerTest, PathsAndQueriesAreDecodedAsTheRoutesExpect) {
    TransportUnderTest transport(QuickSettings());
    ASSERT_TRUE(transport.started);
    struct Case {
        std::string target;
        std::string path;
        nlohmann::json params;
    };
    // In a path `+` stays a plus, %2F becomes a slash and %2e%2e becomes dots that are not
    // resolved. %u00e9 gives the UTF-8 bytes c3 a9, while an escape without valid digits, such as
    // %zz or a lone % at the end, is left as it stands.
    const Case cases[] = {
        {"/a%2e%2e/b%2Fc", "/a../b/c", nlohmann::json::array()},
        {"/x+y%20z%u00e9%zz%", "/x+y z\xc3\xa9%zz%", nlohmann::json::array()},
        {"/q?path=a+b%2Bc&w=1&w=2&w=1&&flag&k=v=x", "/q",
         Pairs({{"path", "a b+c"}, {"w", "1"}, {"w", "2"}, {"flag", ""}, {"k", "x"}})},
        {"/q?%2e%2e=%252e", "/q", Pairs({{"..", "%2e"}})},
    };
    RawConnection connection(transport.Port());
    for (const auto& c : cases) {
        ASSERT_TRUE(connection.Send(Get(c.target)));
        auto answer = connection.ReadAnswer(5s);
        ASSERT_TRUE(answer) << c.target;
        auto echo = Echo(*answer);
        EXPECT_EQ(echo["path"], c.path) << c.target;
        // In a query `+` is a space and %2B a plus. The empty part between && is dropped, `flag`
        // gets an empty value, and the second w=1 goes as an exact repeat while w=2 stays. For
        // k=v=x the value is x. Decoding happens once: %252e becomes %2e and not a dot.
        EXPECT_EQ(echo["params"], c.params) << c.target;
        EXPECT_EQ(echo["host"], "museum") << "header names without regard to case";
    }
}

TEST(HttpServerTest, EachDeadlineClosesTheConnection) {
    TransportUnderTest transport(QuickSettings());
    ASSERT_TRUE(transport.started);
    struct Case {
        const char* what;
        std::string first;  // sent at once
        std::string trickle;  // then a byte every 100 ms, for as long as the connection lasts
        // A value over 0 marks the client that stops reading, for which the loop below sleeps
        // before it reads. The buffer is small so that the kernel does not take in much of the
        // answer on the client's behalf.
        int receiveBuffer = 0;
    };
    // The two trickling cases send a piece about every 100 ms, far more often than the 600 ms
    // limits. They end only if a deadline runs from the start of the header or body and is not
    // renewed by each piece that arrives.
    const Case cases[] = {
        {"a connection that never sends", "", ""},
        {"idle after an answer", Get("/idle"), ""},
        {"a header a line at a time", "GET / HTTP/1.1\r\n", "X-Slow: 1\r\n"},
        {"a body that stops", "POST /p HTTP/1.1\r\nHost: m\r\nContent-Length: 100\r\n\r\n0123456789", ""},
        {"a chunked body that trickles", "POST /p HTTP/1.1\r\nHost: m\r\nTransfer-Encoding: chunked\r\n\r\n", "1\r\nx\r\n"},
        {"a client that stops reading", Get("/big"), "", 4096},
    };
    for (const auto& c : cases) {
        RawConnection connection(transport.Port(), "127.0.0.1", c.receiveBuffer);
        ASSERT_TRUE(connection.Open()) << c.what;
        ASSERT_TRUE(connection.Send(c.first)) << c.what;
        const auto end = RawConnection::Clock::now() + 8s;
        bool closed = false;
        std::string received;
        while (!closed && RawConnection::Clock::now() < end) {
            // A failed send means that the server has closed already. The loop then ends with
            // `closed` still false, which the check after it accepts because the 8 s are not over.
            if (!c.trickle.empty() && !connection.Send(c.trickle)) break;
            // The slow reader only reads after the server had time to give up on it.
            if (c.receiveBuffer > 0) std::this_thread::sleep_for(1500ms);
            // The read doubles as the pause between two pieces, since it comes back after 100 ms
            // if the connection stays open.
            received += connection.ReadUntilClosed(c.receiveBuffer > 0 ? 8s : 100ms, closed);
        }
        EXPECT_TRUE(closed || RawConnection::Clock::now() < end) << c.what << ": still open after 8 s";
        if (c.receiveBuffer > 0) {
            EXPECT_LT(received.size(), std::size_t(8 * 1024 * 1024)) << "the whole answer went to a client that stopped reading";
        }
    }
    // Both /p cases stay unfinished: one sends 10 of 100 announced bytes, the other never sends
    // the closing chunk of size 0.
    EXPECT_EQ(transport.Calls("/p"), 0) << "no incomplete request reaches the handler";
}

TEST(HttpServerTest, ConnectionsBeyondEitherCapAreAnswered503AndClosed) {
    struct Case {
        const char* what;
        std::size_t inAll;
        std::size_t perClient;
        std::vector<std::string> holders;
        std::string newcomer;
        bool refused;
        const char* reason;
    };
    // On Linux every 127.x.x.x address is local without any setup, so one process can appear as
    // several clients. The second case shows that the cap per client counts by address. The third
    // uses a different address each time under a cap of 100 per client, so only the total of 4 can
    // refuse the newcomer.
    const Case cases[] = {
        {"a fourth from one address", 100, 3, {"127.0.0.1", "127.0.0.1", "127.0.0.1"}, "127.0.0.1", true,
         "too many connections from your address"},
        {"another address beside three", 100, 3, {"127.0.0.1", "127.0.0.1", "127.0.0.1"}, "127.0.0.2", false, ""},
        {"a fifth in all", 4, 100, {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, "127.0.0.6", true,
         "the server has too many connections"},
    };
    for (const auto& c : cases) {
        HttpServerSettings settings = QuickSettings();
        // The holders have to stay open while the newcomer connects. With the short limits the
        // server could close them first and free the places this test needs taken.
        settings.headerTimeout = 20s;
        settings.idleTimeout = 20s;
        settings.maxConnections = c.inAll;
        settings.maxConnectionsPerClient = c.perClient;
        TransportUnderTest transport(settings);
        ASSERT_TRUE(transport.started);
        std::vector<RawConnection> held;
        for (const auto& source : c.holders) {
            held.emplace_back(transport.Port(), source);
            ASSERT_TRUE(held.back().Send(Get("/held")));
            // An answer proves that the server has accepted this connection and counts it. A
            // connect alone can succeed while the connection still waits in the system's accept
            // queue.
            ASSERT_TRUE(held.back().ReadAnswer(5s)) << c.what << ": a holder is answered";
        }
        RawConnection newcomer(transport.Port(), c.newcomer);
        ASSERT_TRUE(newcomer.Send(Get("/new")));
        auto answer = newcomer.ReadAnswer(5s);
        ASSERT_TRUE(answer) << c.what;
        if (!c.refused) {
            EXPECT_EQ(answer->status, 200) << c.what;
            continue;
        }
        EXPECT_EQ(answer->status, 503) << c.what;
        EXPECT_NE(answer->body.find(c.reason), std::string::npos) << c.what << ": " << answer->body;
        EXPECT_TRUE(nlohmann::json::parse(answer->body, nullptr, false).contains("error"));
        EXPECT_TRUE(newcomer.ClosedWithin(5s)) << c.what;
        // Checked before the retries below, which ask for /new again and do reach the handler.
        EXPECT_EQ(transport.Calls("/new"), 0);
        // A place given back is taken again.
        held.pop_back();
        std::optional<RawAnswer> again;
        // The server learns of the closed holder in its own time, so early tries may still be
        // refused. Up to 50 follow each other with pauses of 20 ms, and each connection ends with
        // its turn of the loop, so a refused try does not stand in the way of the next.
        for (int attempt = 0; attempt < 50 && !(again && again->status == 200); ++attempt) {
            std::this_thread::sleep_for(20ms);
            RawConnection next(transport.Port(), c.newcomer);
            next.Send(Get("/new"));
            again = next.ReadAnswer(5s);
        }
        ASSERT_TRUE(again) << c.what;
        EXPECT_EQ(again->status, 200) << c.what << ": the closed holder's place is free again";
    }
}

TEST(HttpServerTest, BodiesOverTheCapAre413WhetherChunkedOrAnnouncedAndNeverReachTheHandler) {
    TransportUnderTest transport(QuickSettings());
    ASSERT_TRUE(transport.started);
    const std::size_t cap = 1024 * 1024;
    // Writes each chunk as its size in hex, CRLF, the data and CRLF, then the closing chunk of
    // size 0. The last chunk takes what is left: 1048577 bytes in steps of 100000 make ten full
    // chunks and one of 48577, whose size line reads bdc1.
    auto chunked = [](std::size_t total, std::size_t chunk) {
        std::string body;
        for (std::size_t sent = 0; sent < total; sent += chunk) {
            const std::size_t n = std::min(chunk, total - sent);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            body += size + std::string(n, 'c') + "\r\n";
        }
        return body + "0\r\n\r\n";
    };
    struct Case {
        const char* what;
        std::string header;
        std::string body;
        int status;
    };
    const std::string post = "POST /upload HTTP/1.1\r\nHost: m\r\n";
    // An announced length is enough for a refusal, so that case sends no body at all. A chunked
    // body has no length up front and must be added up as it comes. Only the data counts towards
    // the cap: exactly 1 MiB passes even though the size lines make the stream longer.
    const Case cases[] = {
        {"chunked, 2 MiB", post + "Transfer-Encoding: chunked\r\n\r\n", chunked(2 * cap, 64 * 1024), 413},
        {"chunked, one byte over", post + "Transfer-Encoding: chunked\r\n\r\n", chunked(cap + 1, 100000), 413},
        {"announced, one byte over", post + "Content-Length: " + std::to_string(cap + 1) + "\r\n\r\n", "", 413},
        {"chunked, exactly the cap", post + "Transfer-Encoding: chunked\r\n\r\n", chunked(cap, 100000), 200},
        {"announced, exactly the cap", post + "Content-Length: " + std::to_string(cap) + "\r\n\r\n", std::string(cap, 'x'), 200},
    };
    for (const auto& c : cases) {
        RawConnection connection(transport.Port());
        connection.Send(c.header);
        connection.Send(c.body);  // may break off: the server stops reading after its answer
        auto answer = connection.ReadAnswer(5s);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
        if (c.status == 413) {
            EXPECT_EQ(Echo(*answer)["error"], "the request body is larger than 1 MiB") << c.what;
            // Bytes of the refused body may still be on their way and could not be told from a
            // next request, so the connection cannot be used again.
            EXPECT_TRUE(connection.ClosedWithin(5s)) << c.what;
        } else {
            EXPECT_EQ(Echo(*answer)["body"], cap) << c.what;
        }
    }
    EXPECT_EQ(transport.Calls("/upload"), 2) << "only the bodies within the cap reach the handler";
}

TEST(HttpServerTest, RequestsTheTransportRefusesByItselfGetTheirReasons) {
    TransportUnderTest transport(QuickSettings());
    ASSERT_TRUE(transport.started);
    struct Case {
        std::string request;
        int status;
        const char* reason;
    };
    // A target of 9000 letters fits in 16 KiB, so its refusal comes from a separate limit on the
    // request line. One of 20000 breaks both limits and must still get 414, not 431: the request
    // line is judged first. The malformed ones are a header without a colon, an unknown method and
    // an unknown version.
    const Case cases[] = {
        {Get("/" + std::string(9000, 'a')), 414, "the request line is too long"},
        {Get("/" + std::string(20000, 'a')), 414, "the request line is too long"},
        {Get("/h", "X-Big: " + std::string(20000, 'h') + "\r\n"), 431, "the request header is larger than 16 KiB"},
        {"GET /x HTTP/1.1\r\nHost m\r\n\r\n", 400, "malformed request"},
        {"BREW /pot HTTP/1.1\r\nHost: m\r\n\r\n", 400, "malformed request"},
        {"GET /x HTTP/9.9\r\n\r\n", 400, "malformed request"},
    };
    for (const auto& c : cases) {
        RawConnection connection(transport.Port());
        // The result is not checked, because the server may answer and close before it has taken
        // in the whole request.
        connection.Send(c.request);
        auto answer = connection.ReadAnswer(5s);
        ASSERT_TRUE(answer) << c.reason;
        EXPECT_EQ(answer->status, c.status) << c.request.substr(0, 40);
        EXPECT_EQ(Echo(*answer)["error"], c.reason) << c.request.substr(0, 40);
    }
}

TEST(HttpServerTest, FilesGoOutWholeOrByRangeAndHooksCutOrDropTheAnswer) {
    TransportUnderTest transport(QuickSettings());
    ASSERT_TRUE(transport.started);
    const std::string content = TransportUnderTest::FileContent();
    struct Case {
        std::string request;
        int status;
        std::string body;
        std::string contentRange;
    };
    // Both ends of a range are included, so 100-199 is 100 bytes. "-5" asks for the last five,
    // from 300000 - 5 = 299995. A start of 300000 lies just past the last byte, 299999, and gets
    // 416 with only the full size in Content-Range.
    const Case cases[] = {
        {Get("/file"), 200, content, ""},
        {Get("/file", "Range: bytes=100-199\r\n"), 206, content.substr(100, 100), "bytes 100-199/300000"},
        {Get("/file", "Range: bytes=299990-\r\n"), 206, content.substr(299990), "bytes 299990-299999/300000"},
        {Get("/file", "Range: bytes=-5\r\n"), 206, content.substr(kFileBytes - 5), "bytes 299995-299999/300000"},
        {Get("/file", "Range: bytes=300000-\r\n"), 416, "", "bytes */300000"},
    };
    RawConnection connection(transport.Port());
    for (const auto& c : cases) {
        ASSERT_TRUE(connection.Send(c.request));
        auto answer = connection.ReadAnswer(5s);
        ASSERT_TRUE(answer) << c.request;
        EXPECT_EQ(answer->status, c.status) << c.request;
        if (c.status != 416) {
            // A plain == inside EXPECT_TRUE keeps 300000 bytes out of the failure message, where
            // EXPECT_EQ would print both bodies.
            EXPECT_TRUE(answer->body == c.body) << c.request;
        }
        EXPECT_EQ(answer->Field("Content-Range"), c.contentRange) << c.request;
    }

    RawConnection cut(transport.Port());
    cut.Send(Get("/truncate"));
    bool closed = false;
    // Read as raw bytes, because an answer that ends before its Content-Length is never complete.
    std::string raw = cut.ReadUntilClosed(5s, closed);
    EXPECT_TRUE(closed);
    EXPECT_NE(raw.find("Content-Length: 10\r\n"), std::string::npos) << raw;
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "0123");

    RawConnection dropped(transport.Port());
    dropped.Send(Get("/drop"));
    // Empty means that not even a status line was sent before the close.
    EXPECT_EQ(dropped.ReadUntilClosed(5s, closed), "");
    EXPECT_TRUE(closed);
    // The log line holds the client's address, the method and path, and the status, which is 206
    // for the range requests.
    EXPECT_NE(transport.Log().find("127.0.0.1 \"GET /file\" 206"), std::string::npos) << transport.Log();
}

TEST(HttpServerTest, AClientThatExpectsContinueIsToldToSendItsBody) {
    TransportUnderTest transport(QuickSettings());
    ASSERT_TRUE(transport.started);
    RawConnection connection(transport.Port());
    // Only the header goes out. A client that sends this Expect header may hold its body back
    // until the server tells it to go on.
    connection.Send("POST /p HTTP/1.1\r\nHost: m\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    // Read like a HEAD answer, since a 100 carries no body; the real answer follows later on the
    // same connection.
    auto proceed = connection.ReadAnswer(5s, /*head=*/true);
    ASSERT_TRUE(proceed);
    EXPECT_EQ(proceed->status, 100);
    connection.Send("hello");
    auto answer = connection.ReadAnswer(5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(Echo(*answer)["body"], 5);
}

TEST(HttpServerTest, AFullWorkerQueueAnswers503) {
    HttpServerSettings settings = QuickSettings();
    // With one worker and one waiting place, the first request runs, the next waits and one more
    // has nowhere to go.
    settings.workers = 1;
    settings.queueLimit = 1;
    TransportUnderTest transport(settings);
    ASSERT_TRUE(transport.started);
    RawConnection running(transport.Port());
    running.Send(Get("/block"));
    // The worker must have taken the first request out of the queue before the others are sent.
    // Otherwise that request could fill the only place itself, and both of the others would be
    // refused.
    ASSERT_TRUE(transport.WaitForBlocked(1));
    // One of these waits in the queue, the other finds it full.
    RawConnection second(transport.Port());
    RawConnection third(transport.Port());
    second.Send(Get("/block"));
    third.Send(Get("/block"));
    std::optional<RawAnswer> refused;
    RawConnection* waiting = nullptr;
    // Which of the two gets the place depends on which one the server reads first, so both are
    // polled in turn, 50 ms each, for up to 10 s. While the worker is held, only a refusal can
    // arrive.
    for (int i = 0; i < 100 && !refused; ++i) {
        for (RawConnection* c : {&second, &third}) {
            // The assignment inside the condition keeps the answer, and `!refused` before it stops
            // the second connection from being read once the first has one. `waiting` becomes the
            // other of the pair.
            if (!refused && (refused = c->ReadAnswer(50ms))) waiting = c == &second ? &third : &second;
        }
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(Echo(*refused)["error"], "the server is busy; try again in a moment");
    // The flag stays set, so the queued request passes /block without a stop once the worker gets
    // to it.
    transport.Release();
    for (RawConnection* c : {&running, waiting}) {
        auto answer = c->ReadAnswer(5s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
    }
}

TEST(HttpServerTest, TheWorkerPoolRefusesBeyondItsQueue) {
    // One thread, and room for two tasks that wait.
    museum::WorkerPool pool(1, 2);
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool release = false;
    std::atomic<int> done{0};
    // The task refers to locals of this test, so none may still be running when the test returns.
    // `release` stays true once set, so the two queued tasks do not wait again.
    auto task = [&] {
        std::unique_lock lock(mutex);
        running = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        ++done;
    };
    ASSERT_TRUE(pool.TryPost(task));
    {
        std::unique_lock lock(mutex);
        // Until the thread has taken the first task, that task would use up one of the two places,
        // and the second post below would be refused.
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return running; }));
    }
    EXPECT_TRUE(pool.TryPost(task));
    EXPECT_TRUE(pool.TryPost(task));
    EXPECT_FALSE(pool.TryPost(task)) << "two wait, the third is refused";
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    // Polls for up to 5 s. `done` is atomic, so it can be read without the mutex.
    for (int i = 0; i < 500 && done < 3; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(done, 3);
    pool.Stop();
    EXPECT_FALSE(pool.TryPost(task)) << "a stopped pool takes nothing";
}

TEST(HttpServerTest, ServesTlsWithTheGivenCertificateAndNamesFilesItCannotLoad) {
    ScratchDir scratch("http-server-tls");
    std::string error;
    ASSERT_TRUE(museum::TestCertificate::Write(scratch.path(), {"127.0.0.1", "localhost"}, error)) << error;
    HttpServerSettings settings = QuickSettings();
    settings.tlsCert = (scratch / "cert.pem").string();
    settings.tlsKey = (scratch / "key.pem").string();
    {
        TransportUnderTest transport(settings);
        ASSERT_TRUE(transport.started);
        // The server's own certificate serves as the trusted CA file. The client also checks the
        // host name, so "localhost" has to be among the names the certificate was written for.
        auto client = TlsClient("localhost", transport.Port(), settings.tlsCert);
        auto answer = client->Get("/secure?x=1");
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(ParseJson(answer->body)["path"], "/secure");
        // Answers of many TLS records, from a file and from the handler, go out whole.
        auto file = client->Get("/file");
        ASSERT_TRUE(file) << httplib::to_string(file.error());
        EXPECT_TRUE(file->body == TransportUnderTest::FileContent()) << file->body.size() << " bytes";
        auto big = client->Get("/big");
        ASSERT_TRUE(big) << httplib::to_string(big.error());
        EXPECT_EQ(big->body.size(), std::size_t(8 * 1024 * 1024));
    }
    // The certificate is still good and only the key is missing, yet the message must name both
    // files.
    settings.tlsKey = (scratch / "missing.pem").string();
    HttpServer broken(settings, [](const HttpRequest&) { return HttpReply{}; });
    // Start reports the failure by its return value and `error`, so Run is not called and this
    // server needs no thread.
    EXPECT_FALSE(broken.Start(error));
    EXPECT_EQ(error, "cannot load the TLS certificate " + settings.tlsCert + " or key " + settings.tlsKey);
}

}  // namespace
}  // namespace museum_test
