#pragma once
// One HTTP request as the app makes it.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace eng {

enum class HttpMethod { Get, Head, Post };

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;             // sent as is with Post
    double timeoutSeconds = 30;   // the whole transfer, connection included
    // Larger answers fail with a data error instead of filling memory.
    std::size_t maxResponseBytes = 64 * 1024 * 1024;

    static HttpRequest Get(std::string url, double timeoutSeconds = 30) {
        return {HttpMethod::Get, std::move(url), {}, {}, timeoutSeconds};
    }
    static HttpRequest Head(std::string url, double timeoutSeconds = 30) {
        return {HttpMethod::Head, std::move(url), {}, {}, timeoutSeconds};
    }
    static HttpRequest Post(std::string url, std::string body, double timeoutSeconds = 30) {
        return {HttpMethod::Post, std::move(url), {}, std::move(body), timeoutSeconds};
    }
};

}  // namespace eng
