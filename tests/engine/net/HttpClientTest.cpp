/*
 * Sends real requests through the engine's HttpClient to a small server on loopback and checks the
 * result, status and body that come back. Answers are delivered while frames run, so a test sends,
 * then runs frames until its callback has fired or ten seconds have passed. A request is tied to
 * the Owner component or sent unowned, and the tests cover time-outs, size limits, host routes, a
 * destroyed owner and an abort.
 */
#include "engine/net/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/core/Component.h"
#include "engine/core/FrameRunner.h"
#include "engine/net/CurlTransport.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TestHttpServer.h"

namespace {

// Has no behaviour of its own; it gives requests a component whose lifetime they follow.
class Owner : public eng::Behaviour {};

class HttpClientTest : public test::EngineFixture {
protected:
    void SetUp() override {
        server.Server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello there", "text/plain");
        });
        server.Server().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server.Server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(100000, 'x'), "application/octet-stream");
        });
        server.Server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Longer than the 0.5 s time-out, and slow enough that an abort right after sending
            // comes first.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        // Returns content type, key, host and body joined by bars, so one string compare shows
        // what was sent; a header that was absent leaves an empty place.
        server.Server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + "|" + req.get_header_value("Api-Key") + "|" +
                                req.get_header_value("Host") + "|" + req.body,
                            "text/plain");
        });
        server.Start();
        engine->Scenes().Define("S", [](eng::SceneBuilder& s) { s.Object("o").Add<Owner>(); });
        owner = engine->Scenes().LoadScene("S").Root(0).GetComponent<Owner>();
    }

    void TearDown() override { engine.reset(); }  // closes the client's connections before the server stops

    // Runs fixed-step frames (waiting on the network like the host) until `done` or 10 s of wall time.
    template <class F>
    int RunUntil(F done) {
        eng::FrameRunnerOptions options;
        eng::FrameRunner runner(*engine, options);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int frames = 0;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            runner.RunFrame();
            ++frames;
        }
        return frames;
    }

    // An empty result means that no answer came in time, which is different from a failed request:
    // that arrives as a response with its own result.
    std::optional<eng::HttpResponse> SendAndWait(const eng::HttpRequest& request) {
        std::optional<eng::HttpResponse> got;
        eng::HttpClient::Get().Send(request, *owner, [&](const eng::HttpResponse& r) { got = r; });
        RunUntil([&] { return got.has_value(); });
        return got;
    }

    // Belongs to the derived fixture, so it would be destroyed before the base's engine; that is
    // why TearDown resets the engine early.
    test::TestHttpServer server;
    Owner* owner = nullptr;
};

TEST_F(HttpClientTest, OutcomesOfGetAndHead) {
    struct Case {
        eng::HttpRequest request;
        eng::HttpResult result;
        long status;
        std::string body;
    };
    // A 404 counts as ProtocolError and keeps its status, while a port nobody listens on gives
    // ConnectionError with status 0, as no HTTP answer was read. HEAD succeeds with an empty body
    // even though GET on the same address has one.
    std::vector<Case> cases = {
        {eng::HttpRequest::Get(server.Url("/hello")), eng::HttpResult::Success, 200, "hello there"},
        {eng::HttpRequest::Head(server.Url("/hello")), eng::HttpResult::Success, 200, ""},
        {eng::HttpRequest::Get(server.Url("/missing")), eng::HttpResult::ProtocolError, 404, ""},
        {eng::HttpRequest::Get("http://127.0.0.1:" + std::to_string(test::TestHttpServer::UnusedPort()) + "/x"),
         eng::HttpResult::ConnectionError, 0, ""},
    };
    for (auto& c : cases) {
        auto response = SendAndWait(c.request);
        ASSERT_TRUE(response) << c.request.url;
        EXPECT_EQ(response->result, c.result) << c.request.url << " " << response->error;
        EXPECT_EQ(response->status, c.status) << c.request.url;
        EXPECT_EQ(response->body, c.body) << c.request.url;
        EXPECT_EQ(response->error.empty(), c.result == eng::HttpResult::Success) << c.request.url;
    }
}

TEST_F(HttpClientTest, ARefusedConnectionComesBackWithinAFewFrames) {
    std::optional<eng::HttpResponse> got;
    auto url = "http://127.0.0.1:" + std::to_string(test::TestHttpServer::UnusedPort()) + "/catalog";
    // The refusal has to show up within 4 frames, long before the 4 s time-out.
    eng::HttpClient::Get().Send(eng::HttpRequest::Head(url, 4), *owner, [&](auto& r) { got = r; });
    int frames = RunUntil([&] { return got.has_value(); });
    EXPECT_LE(frames, 4);
}

TEST_F(HttpClientTest, ATimeOutIsAConnectionErrorAfterAboutItsTime) {
    auto request = eng::HttpRequest::Get(server.Url("/slow"), 0.5);
    std::optional<eng::HttpResponse> got;
    eng::HttpClient::Get().Send(request, *owner, [&](auto& r) { got = r; });
    int frames = RunUntil([&] { return got.has_value(); });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->result, eng::HttpResult::ConnectionError);
    // Leaves out the first letter to match both "Timed out" and "timed out".
    EXPECT_NE(got->error.find("imed out"), std::string::npos) << got->error;
    // Frames wait on the network, so 0.5 s spans about 30 frames of 1/60 s.
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 60);
}

TEST_F(HttpClientTest, AnAnswerOverTheLimitIsADataError) {
    auto request = eng::HttpRequest::Get(server.Url("/big"));
    // The answer has 100000 bytes, a hundred times this limit, and no part of it is handed over.
    request.maxResponseBytes = 1000;
    auto response = SendAndWait(request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result, eng::HttpResult::DataError);
    EXPECT_TRUE(response->body.empty());
}

TEST_F(HttpClientTest, PostSendsTheBodyAndHeadersAsGiven) {
    auto request = eng::HttpRequest::Post(server.Url("/echo"), R"({"collection":"x"})");
    request.headers = {{"Content-Type", "application/json"}, {"Api-Key", "k1"}};
    auto response = SendAndWait(request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "application/json|k1|127.0.0.1:" + std::to_string(server.Port()) + R"(|{"collection":"x"})");
}

TEST_F(HttpClientTest, AHostRouteKeepsTheUrlTextButReachesLoopback) {
    eng::CurlTransportSettings settings;
    // The route sends connections for museum.test:80 to the server's real port. The Host header
    // still says museum.test, without a port since 80 is the default for http.
    settings.hostRoutes["museum.test:80"] = "127.0.0.1:" + std::to_string(server.Port());
    eng::HttpClient::Get().SetTransport(std::make_unique<eng::CurlTransport>(settings));
    auto request = eng::HttpRequest::Post("http://museum.test/echo", "b");
    auto response = SendAndWait(request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result, eng::HttpResult::Success) << response->error;
    // No headers were set, so the first two places are empty: libcurl's usual form content type
    // for a POST must not be added.
    EXPECT_EQ(response->body, "||museum.test|b");
}

TEST_F(HttpClientTest, NoCompletionReachesADestroyedOwnerAndAbortReportsOnce) {
    bool called = false;
    eng::HttpClient::Get().Send(eng::HttpRequest::Get(server.Url("/hello")), *owner, [&](auto&) { called = true; });
    eng::Destroy(*owner);
    Step();
    // Waits for the request to leave the pending list first; checking at once could pass just
    // because the answer was still on its way.
    RunUntil([&] { return eng::HttpClient::Get().PendingCount() == 0; });
    EXPECT_FALSE(called);

    int calls = 0;
    std::optional<eng::HttpResponse> got;
    auto handle = eng::HttpClient::Get().SendUnowned(eng::HttpRequest::Get(server.Url("/slow")), [&](auto& r) {
        ++calls;
        got = r;
    });
    eng::HttpClient::Get().Abort(handle);
    RunUntil([&] { return got.has_value(); });
    // Three more frames give a second report the chance to arrive, which would raise calls to 2.
    Step(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got->result, eng::HttpResult::Aborted);
}

}  // namespace
