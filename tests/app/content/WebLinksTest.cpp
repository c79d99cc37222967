// Links that leave the app: absolute http(s) links as they are, addresses without a scheme as
// https, every other scheme and malformed text refused; the web opener follows the same rule.

#include "app/content/WebLinks.h"

#include <gtest/gtest.h>

#include "app/content/WebManager.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/native/NativeServices.h"
#include "tests/support/EngineFixture.h"

namespace {

// One row of the table below. The name becomes the suffix of the generated test, so it must be
// unique and made of letters and digits only. A link of nullopt means the text must be refused.
struct LinkCase {
    const char* name;
    std::string text;
    std::optional<std::string> link;
};

class WebLinkTest : public ::testing::TestWithParam<LinkCase> {};

// The optionals are compared whole, so a refused good link, an accepted bad one and a link with
// altered text all fail here.
TEST_P(WebLinkTest, BecomesAnAbsoluteWebLinkOrNothing) { EXPECT_EQ(WebLinks::ToWebLink(GetParam().text), GetParam().link); }

INSTANTIATE_TEST_SUITE_P(
    Links, WebLinkTest,
    ::testing::Values(
        LinkCase{"Https", "https://brodec.example/a?b=1#c", "https://brodec.example/a?b=1#c"},
        LinkCase{"Http", "http://brodec.example", "http://brodec.example"},
        LinkCase{"UpperScheme", "HTTPS://brodec.example/", "HTTPS://brodec.example/"},
        LinkCase{"NoScheme", "brodec.example/tour", "https://brodec.example/tour"},
        LinkCase{"NoSchemeWithPort", "brodec.example:8080/x", "https://brodec.example:8080/x"},
        LinkCase{"HostPortOnly", "localhost:8080", "https://localhost:8080"},
        LinkCase{"Intent", "intent://scan/#Intent;scheme=zxing;end", std::nullopt},
        LinkCase{"JavaScript", "javascript:alert(1)", std::nullopt},
        LinkCase{"File", "file:///etc/passwd", std::nullopt},
        LinkCase{"Tel", "tel:+420123456789", std::nullopt},
        LinkCase{"Mailto", "mailto:info@brodec.example", std::nullopt},
        LinkCase{"AppScheme", "brodecguide://open?a12", std::nullopt},
        LinkCase{"NoHost", "https:///path", std::nullopt},
        LinkCase{"SchemeWithoutSlashes", "https:brodec.example", std::nullopt},
        LinkCase{"BadPort", "https://brodec.example:80x/", std::nullopt},
        LinkCase{"AbsolutePath", "/etc/passwd", std::nullopt},
        LinkCase{"Space", "https://brodec.example/a b", std::nullopt},
        LinkCase{"Newline", "https://brodec.example/\n", std::nullopt},
        LinkCase{"Empty", "", std::nullopt},
        LinkCase{"TooLong", "https://brodec.example/" + std::string(3000, 'a'), std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(WebLinksTest, ControlCharactersAreFound) {
    // The accented and Japanese letters are several UTF-8 bytes each, all of them 0x80 or above,
    // and these must not count as control characters.
    EXPECT_FALSE(WebLinks::HasControlCharacters("Věž A12 / 〒"));
    EXPECT_TRUE(WebLinks::HasControlCharacters("A12\t"));
    // The length is given because a plain conversion from the literal would stop at the zero byte
    // and test just "A".
    EXPECT_TRUE(WebLinks::HasControlCharacters(std::string("A\0", 2)));
    EXPECT_TRUE(WebLinks::HasControlCharacters("A\x7f"));
}

class WebManagerTest : public test::EngineFixture {
protected:
    void SetUp() override {
        auto opener = std::make_unique<eng::LoggingUrlOpener>();
        // The raw pointer is taken before the move, since the opener then belongs to the native
        // services and the test can reach it only this way. The scene builder fills in web during
        // LoadScene, so Define has to come first.
        urls = opener.get();
        engine->System<eng::NativeServices>().SetUrls(std::move(opener));
        engine->Scenes().Define("Main", [this](eng::SceneBuilder& s) { web = &s.Object("Web").Add<WebManager>(); });
        engine->Scenes().LoadScene("Main");
    }
    eng::LoggingUrlOpener* urls = nullptr;
    WebManager* web = nullptr;
};

TEST_F(WebManagerTest, OpensWebAddressesWithHttpsForOnesWithoutASchemeAndRefusesTheRest) {
    EXPECT_TRUE(web->OpenWebsite("brodec.example/shop"));
    EXPECT_TRUE(web->OpenWebsite("https://brodec.example/"));
    EXPECT_TRUE(log->Contains("TEMP!"));
    EXPECT_FALSE(web->OpenWebsite("intent://evil"));
    EXPECT_FALSE(web->OpenWebsite("javascript:alert(\"\x1b\")"));
    // The list is exact and in call order, so it also shows that neither refused address reached
    // the opener.
    EXPECT_EQ(urls->Opened(), (std::vector<std::string>{"https://brodec.example/shop", "https://brodec.example/"}));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning,
                              "[WebManager] Not opening \"intent://evil\": only http and https links are opened"));
    // The escape byte passed in must appear in the log as the four visible characters \x1b, while
    // the quotes inside the address stay as they are.
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[WebManager] Not opening \"javascript:alert(\"\\x1b\")\": only "
                                                      "http and https links are opened"));
}

}  // namespace
