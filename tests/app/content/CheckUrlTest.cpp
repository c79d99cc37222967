// The availability check's retry rule on a scripted transport, where each request completes after
// a chosen number of frames, and the URL helpers of the content delivery.

#include "app/content/FlexibleContentDelivery.h"
#include "app/content/RemoteConfigManagerUtils.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "engine/core/SceneManager.h"
#include "engine/net/HttpClient.h"
#include "tests/support/EngineFixture.h"

namespace {

// Answers each request after `frames` polls with the next scripted response (the last one
// repeats).
class ScriptedTransport final : public eng::HttpTransport {
public:
    // The first poll after Start already counts one down, so frames = 1 completes on that poll and
    // 240 stays open for 240 polls.
    struct Answer {
        int frames;
        eng::HttpResponse response;
    };
    // Must hold at least one answer before a request starts, because Start reads front()
    // unconditionally.
    std::deque<Answer> script;
    std::vector<eng::HttpRequest> requests;

    eng::TransferId Start(const eng::HttpRequest& request) override {
        requests.push_back(request);
        // The answer is copied before the queue moves on. The last entry is never popped, so a
        // script with one refusal serves all four requests of a retry run, while {refused, 200}
        // fails once and then succeeds.
        Answer answer = script.front();
        if (script.size() > 1) script.pop_front();
        running[++lastId] = answer;
        return lastId;
    }
    void Abort(eng::TransferId id) override { running.erase(id); }
    // Counts down the running requests and hands back those that reach zero. Erasing through the
    // returned iterator keeps the walk over the map valid, and a finished or aborted request is
    // gone from the map, so it cannot be reported twice.
    std::vector<std::pair<eng::TransferId, eng::HttpResponse>> Poll() override {
        std::vector<std::pair<eng::TransferId, eng::HttpResponse>> done;
        for (auto it = running.begin(); it != running.end();) {
            if (--it->second.frames <= 0) {
                done.emplace_back(it->first, it->second.response);
                it = running.erase(it);
            } else {
                ++it;
            }
        }
        return done;
    }
    eng::TransferProgress Progress(eng::TransferId) const override { return {}; }
    bool HasActiveTransfers() const override { return !running.empty(); }
    void Wait(double) override {}

private:
    std::map<eng::TransferId, Answer> running;
    eng::TransferId lastId = 0;
};

// The error text matters: LogLinesOfOneQuickFailureThenSuccess expects it word for word in the "is
// not available" line.
eng::HttpResponse Refused() {
    eng::HttpResponse r;
    r.result = eng::HttpResult::ConnectionError;
    r.error = "Couldn't connect to server";
    return r;
}
eng::HttpResponse StatusResponse(long status) {
    eng::HttpResponse r;
    r.status = status;
    // Only 400 and above is a protocol error. A 302 arrives as Success with status 302, so the
    // redirect case of RetryRule can fail only if the check looks at the status as well as at the
    // result.
    r.result = status >= 400 ? eng::HttpResult::ProtocolError : eng::HttpResult::Success;
    if (status >= 400) r.error = "HTTP/1.1 " + std::to_string(status);
    return r;
}

class CheckUrlTest : public test::EngineFixture {
protected:
    void SetUp() override {
        auto owned = std::make_unique<ScriptedTransport>();
        // The raw pointer is taken before the move. HttpClient owns the transport from then on,
        // and the tests use the pointer to script answers and read requests.
        transport = owned.get();
        engine->System<eng::HttpClient>().SetTransport(std::move(owned));
        engine->Scenes().Define("Init", [](eng::SceneBuilder&) {});
        auto& root = engine->Scenes().LoadScene("Init").CreateRoot("Init");
        config = &root.Add<RemoteConfigManagerUtils>();
        // The trailing slash is deliberate input: PingTimeoutIsClamped expects a URL with a single
        // slash between the address and the folder.
        config->localServerAddress = "http://museum.local:8080/";
        fcd = &root.Add<FlexibleContentDelivery>();
        fcd->remoteConfig = config;
        engine->GetPlatform().platformName = "Android";
        engine->GetPlatform().appVersion = "1.0.0";
    }

    // Runs a check with the scripted answers; the result, or nothing after 600 frames.
    std::optional<bool> Check(std::deque<ScriptedTransport::Answer> script) {
        transport->script = std::move(script);
        std::optional<bool> result;
        // The callback writes into a local variable of Check, so the frames that drive the
        // sequence have to run before this method returns.
        fcd->StartSequence(fcd->CheckUrl("http://museum.local:8080/Android/catalog_muzeum.json",
                                         [&](bool ok) { result = ok; }, 4));
        // Frames are stepped by hand, so the retry rule is measured in exact frame counts and does
        // not depend on the speed of the machine.
        for (int i = 0; i < 600 && !result; ++i) Step();
        return result;
    }

    ScriptedTransport* transport = nullptr;
    RemoteConfigManagerUtils* config = nullptr;
    FlexibleContentDelivery* fcd = nullptr;
};

TEST_F(CheckUrlTest, RetryRule) {
    struct Case {
        const char* what;
        std::deque<ScriptedTransport::Answer> script;
        bool result;
        std::size_t requests;
    };
    // The columns are the script, the expected answer and the number of requests sent. One-frame
    // failures run into the limit of four requests. Failures of two frames stop after three,
    // because the frames used add up over the attempts, and a single failure of 240 frames allows
    // no retry at all.
    const Case cases[] = {
        {"answers", {{1, StatusResponse(200)}}, true, 1},
        {"quick failures: four requests in all", {{1, Refused()}}, false, 4},
        {"quick error statuses count as failures", {{1, StatusResponse(404)}}, false, 4},
        {"a redirect is no catalog", {{1, StatusResponse(302)}}, false, 4},
        {"third attempt answers", {{1, Refused()}, {1, Refused()}, {1, StatusResponse(204)}}, true, 3},
        {"slow failure is final", {{240, Refused()}}, false, 1},
        // The frame reference is taken once: two-frame failures use the 4 frames up after two.
        {"frames add up over attempts", {{2, Refused()}}, false, 3},
        {"a slow second failure ends it", {{1, Refused()}, {10, Refused()}, {1, StatusResponse(200)}}, false, 2},
    };
    for (const auto& c : cases) {
        // The test framework has already run SetUp once. Running it again for a case gives a new
        // transport with no recorded requests and new components, so the counts of one case do not
        // leak into the next.
        SetUp();
        // The counts of log lines below are per case, so lines of the case before must be gone.
        log->Clear();
        auto result = Check(c.script);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(*result, c.result) << c.what;
        EXPECT_EQ(transport->requests.size(), c.requests) << c.what;
        EXPECT_EQ(log->Count("[CheckUrl] Web request process completed."), 1) << c.what;
        // Compares two truths: the failure line has to be present when the case expects false and
        // absent when it expects true.
        EXPECT_EQ(log->Contains("[CheckUrl] All attempts failed or frame count difference exceeded."), !c.result)
            << c.what;
        for (const auto& request : transport->requests) {
            EXPECT_EQ(request.method, eng::HttpMethod::Head);
            EXPECT_EQ(request.timeoutSeconds, 4);
        }
    }
}

TEST_F(CheckUrlTest, LogLinesOfOneQuickFailureThenSuccess) {
    // Check returns an optional, and an empty one is not equal to true, so a check that never
    // answers fails here too.
    ASSERT_EQ(Check({{1, Refused()}, {1, StatusResponse(200)}}), true);
    const std::string url = "http://museum.local:8080/Android/catalog_muzeum.json";
    // Comparing the whole list pins the order of the lines and also that nothing else is logged in
    // between.
    EXPECT_EQ(log->Texts(), (std::vector<std::string>{
                                "[CheckUrl] Starting URL check for: " + url + " with timeout: 4",
                                "[CheckUrl] Sending web request...",
                                "[CheckUrl] " + url + " is not available: Couldn't connect to server",
                                "[CheckUrl] Frame count difference is less than 5, retrying...",
                                "[CheckUrl] Sending web request...",
                                "[CheckUrl] " + url + " is available.",
                                "[CheckUrl] Web request process completed.",
                            }));
}

TEST_F(CheckUrlTest, PingTimeoutIsClamped) {
    transport->script = {{1, StatusResponse(200)}};
    // Pairs of given and sent seconds. The sent value is held between 1 and 60: 0 and -3 become 1,
    // 500 becomes 60, and 4 and 60 pass unchanged. The first pair names its type so that the
    // braced ones after it can take it.
    for (auto [given, sent] : {std::pair{0, 1}, {4, 4}, {60, 60}, {500, 60}, {-3, 1}}) {
        transport->requests.clear();
        fcd->pingTimeoutInSeconds = given;
        fcd->PingLocalServer();
        // The state changes inside the call itself, before a frame has run.
        EXPECT_EQ(fcd->localServerAvailability, FlexibleContentDelivery::ServerAvailability::Requested);
        // Lets the one-frame answer arrive, so the state leaves Requested. A ping sent while
        // another is still open is skipped, and the next round would then find no request.
        Step(3);
        ASSERT_EQ(transport->requests.size(), 1u);
        EXPECT_EQ(transport->requests[0].timeoutSeconds, sent) << given;
        EXPECT_EQ(transport->requests[0].url, "http://museum.local:8080/Android/catalog_muzeum.json");
    }
}

TEST_F(CheckUrlTest, ADestroyedComponentHearsNothing) {
    // Five polls leave the request unanswered when the component is destroyed right after the
    // call. The 20 frames that follow are well past the moment the answer would have come.
    transport->script = {{5, StatusResponse(200)}};
    bool called = false;
    fcd->RecheckLocalServerAvailability([&](bool) { called = true; });
    eng::Destroy(*fcd);
    Step(20);
    EXPECT_FALSE(called);
}

TEST(FlexibleContentDeliveryUrlTest, CombineUrl) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    };
    // However many slashes meet at the joint, one remains: "a//" and "//b" give "a/b". An empty
    // side still gets the slash, so "" and "b" give "/b".
    const Case cases[] = {
        {"http://h:8080", "Android", "http://h:8080/Android"},
        {"http://h:8080/", "/Android", "http://h:8080/Android"},
        {"a//", "//b", "a/b"},
        {"", "b", "/b"},
        {"a", "", "a/"},
    };
    for (const auto& c : cases) EXPECT_EQ(FlexibleContentDelivery::CombineUrl(c.a, c.b), c.joined) << c.a << c.b;
}

TEST_F(CheckUrlTest, DebugModeAndPlatformFolders) {
    struct Case {
        const char* platform;
        const char* version;
        bool debug;
        const char* folder;
    };
    // Debug mode wins over the platform: iOS with 1.4.999 uses "Debug", not "iOS". A 999 in the
    // middle, as in 1.999.1, does not count. A platform without a folder of its own, here Linux,
    // gets the Windows one.
    const Case cases[] = {
        {"Android", "1.0.0", false, "Android"},
        {"iOS", "1.0.0", false, "iOS"},
        {"StandaloneWindows64", "1.0.0", false, "StandaloneWindows64"},
        {"Linux", "1.0.0", false, "StandaloneWindows64"},
        {"Android", "1.4.0d", true, "Debug"},
        {"iOS", "1.4.999", true, "Debug"},
        {"Android", "1.4.0D", false, "Android"},  // case-sensitive
        {"Android", "1.999.1", false, "Android"},
    };
    for (const auto& c : cases) {
        // Both helpers are static and read the platform of the running engine, so changing its
        // fields is enough and the component needs no restart.
        engine->GetPlatform().platformName = c.platform;
        engine->GetPlatform().appVersion = c.version;
        EXPECT_EQ(FlexibleContentDelivery::IsDebugMode(), c.debug) << c.version;
        EXPECT_EQ(FlexibleContentDelivery::PlatformFolder(), c.folder) << c.platform << " " << c.version;
    }
}

}  // namespace

namespace {

TEST_F(CheckUrlTest, NoLocalAddressMeansUnavailableWithoutARequest) {
    config->localServerAddress.reset();
    fcd->PingLocalServer();
    EXPECT_EQ(fcd->localServerAvailability, FlexibleContentDelivery::ServerAvailability::Unavailable);
    EXPECT_TRUE(log->ContainsSubstring("[FCD] The local server cannot be asked: Local server address was not loaded yet"));
    std::optional<bool> recheck;
    fcd->RecheckLocalServerAvailability([&](bool available) { recheck = available; });
    // Checked before a frame runs: without an address the answer comes inside the call, so a
    // caller must be ready for its callback before RecheckLocalServerAvailability returns.
    EXPECT_EQ(recheck, false);
    // A request queued for a later frame would show up in the transport by now.
    Step(3);
    EXPECT_TRUE(transport->requests.empty());
}

}  // namespace
