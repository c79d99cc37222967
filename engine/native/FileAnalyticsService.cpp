/*
 * Answers the consent check from its settings and records events. RecordEvent builds one JSON
 * line, appends it to the file if one is set, then posts the same line if an http(s) address is
 * known and an engine is running. The file is written before the post starts, and the reply
 * arrives later in a callback that only updates shared counters and logs failures.
 */
#include "engine/native/FileAnalyticsService.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/AsciiText.h"
#include "engine/core/Engine.h"
#include "engine/core/JsonReader.h"
#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"

namespace eng {

namespace {
// Local time with its offset from UTC, from the engine's clock or, without an engine, the
// system's.
std::string IsoTimeNow() {
    auto now = Engine::HasCurrent() ? Engine::Current().Clock().Now() : SystemWallClock().Now();
    CivilTime t = now.Civil();
    char text[48];
    long offset = static_cast<long>(now.utcOffset.count());
    // The sign is printed apart from the absolute offset, so -12600 seconds gives -03:30 and 19800
    // gives +05:30.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, offset < 0 ? '-' : '+', std::labs(offset) / 3600, std::labs(offset) % 3600 / 60);
    return text;
}
}  // namespace

FileAnalyticsService::FileAnalyticsService(FileAnalyticsSettings settingsIn) : settings(std::move(settingsIn)) {}

void FileAnalyticsService::CheckForRequiredConsents(std::function<void(const std::vector<std::string>&)> success,
                                                    std::function<void(const ConsentCheckError&)> failure) {
    // A configured failure reason wins over any configured consents.
    if (settings.consentFailureReason) {
        if (failure) failure({*settings.consentFailureReason});
        return;
    }
    if (success) success(settings.consents);
}

void FileAnalyticsService::RecordEvent(const std::string& name, const AnalyticsParameters& parameters) {
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    // The ordered object keeps the parameters in sequence. A repeated key keeps its first place
    // but takes the last value.
    for (auto& [key, value] : parameters)
        std::visit([&, k = key](auto& v) { params[k] = v; }, value);
    nlohmann::ordered_json event = {{"name", name}, {"params", params}, {"time", IsoTimeNow()}};
    std::string line = JsonText(event);

    if (!settings.file.empty()) {
        std::error_code ec;
        std::filesystem::path path(settings.file);
        // The error code only keeps this from throwing; if the folder is missing, the fopen below
        // fails and is logged.
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
        // Appending one whole line at a time: a crash loses at most the line being written.
        if (std::FILE* f = std::fopen(settings.file.c_str(), "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        } else {
            Log::Warning("[Analytics] cannot write {}", settings.file);
        }
    }
    ++recorded;

    std::string address = settings.serverAddress;
    // The source is asked again for each event, so posting begins as soon as it has an address. A
    // fixed address takes precedence.
    if (address.empty() && settings.serverAddressSource) address = settings.serverAddressSource();
    if (!address.empty() && !address.starts_with("http://") && !address.starts_with("https://")) {
        // Logged once per service, as every later event would meet the same refusal.
        if (!refusedAddressLogged) Log::Warning("[Analytics] not posting to {}: not an http(s) address", LogSafe(address));
        refusedAddressLogged = true;
        // Clearing the address skips the post; the event is already past the file step.
        address.clear();
    }
    while (address.ends_with('/')) address.pop_back();
    if (!address.empty() && Engine::HasCurrent()) {
        auto request = HttpRequest::Post(address + "/analytics", line, 5);
        request.headers = {{"Content-Type", "application/json"}};
        // Fetched for each post, so a key learned later is used from then on. An empty answer
        // sends no header.
        if (settings.apiKey) {
            if (std::string key = settings.apiKey(); !key.empty()) request.headers.emplace_back("Api-Key", std::move(key));
        }
        // Captures the name and the shared counters by value and not `this`, since the reply may
        // come after the service is destroyed.
        HttpClient::Get().SendUnowned(request, [name, posts = posts](const HttpResponse& response) {
            if (response.Succeeded()) {
                ++posts->sent;
                return;
            }
            ++posts->failed;
            Log::Warning("[Analytics] the event {} was kept in the file but not sent: {}", name, response.error);
        });
    }
}

}  // namespace eng
