#pragma once
// One request and its answer as the museum server's routes see them, whatever carries them.
//
// The transport fills an HttpRequest (the path already percent-decoded, the query split and
// decoded), hands it to the routes and sends back the HttpReply: the body or a file's content,
// cut short or the connection dropped when a test's fault hook asks for it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace museum {

struct HttpRequest {
    std::string method;
    std::string path;    // percent-decoded, without the query
    std::string target;  // as sent: path and query
    std::vector<std::pair<std::string, std::string>> params;   // the query, decoded, in order
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;
    std::string remoteAddress;

    bool HasParam(std::string_view name) const;
    // The first value of `name`, empty when there is none.
    std::string Param(std::string_view name) const;
    // Header names compare without regard to case.
    bool HasHeader(std::string_view name) const;
    std::string Header(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::filesystem::path file;  // when set, the body is this file's content
    std::uintmax_t fileSize = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::size_t> truncateBytes;  // send only this many body bytes, then close
    bool drop = false;                         // close the connection without an answer

    // {"error": message}
    static HttpReply Error(int status, const std::string& message);
};

}  // namespace museum
