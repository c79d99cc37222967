/*
 * Sends one of two hand-triggered queries and logs the answer. Start creates the client from the
 * configured url, so both queries first ask Ready. They then check the configured filter value,
 * run the request as a sequence on this component and pass the body to LogRecords, which parses,
 * sorts and lists it.
 */
#include "app/data/MongoTester.h"

#include <algorithm>

#include "app/data/DB_LocalizationData.h"
#include "app/data/DB_QRContent.h"
#include "app/data/MongoFilter.h"
#include "app/data/RecordParser.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"

namespace {

// Logs the raw answer, the count and "<first> : <second>" per record in ascending order of first.
template <class T>
void LogRecords(const std::string& body, std::optional<std::string> T::*first, std::optional<std::string> T::*second) {
    // Logged before parsing, so the raw text can be read even when the parse below fails.
    eng::Log::Info(body);
    std::string error;
    auto records = RecordParser::ParseList<T>(body, error);
    if (!records) {
        eng::Log::Error("MongoTester: the answer could not be read: {}", error);
        return;
    }
    eng::Log::Info("Count: {}", records->size());
    // The stable sort keeps records with an equal first field in the order of the answer.
    std::stable_sort(records->begin(), records->end(), [first](const T& a, const T& b) {
        return a.*first < b.*first;  // null first, then ordinal
    });
    for (const auto& record : *records)
        eng::Log::Info("{} : {}", (record.*first).value_or(""), (record.*second).value_or(""));
}

}  // namespace

void MongoTester::VisitFields(eng::FieldVisitor& v) {
    v.Field(url, "url");
    v.Field(filter_language, "filter_language");
    v.Field(filter_qr_type, "filter_qr_type");
    Behaviour::VisitFields(v);
}

// The client keeps its own copy of the address, so a url changed later has no effect on it.
void MongoTester::Start() { client = std::make_unique<MongoDBClient>(url, ""); }

bool MongoTester::Ready() const {
    if (client) return true;
    eng::Log::Error("MongoTester: the client is created when the component starts");
    return false;
}

void MongoTester::Localization() {
    if (!Ready()) return;
    // The filter below is joined by hand, so the code must pass first: letters and hyphens cannot
    // close the quoted value.
    if (!MongoFilter::IsSafeCode(filter_language)) {
        eng::Log::Error("MongoTester: refused the language code \"{}\"", filter_language);
        return;
    }
    StartSequence(client->Find("localizations", "{'language':'" + filter_language + "'}", [](const std::string& body) {
        LogRecords(body, &DB_LocalizationData::Key, &DB_LocalizationData::Content);
    }));
}

void MongoTester::QRContent() {
    if (!Ready()) return;
    auto filter = MongoFilter::Equals("content_type", filter_qr_type);
    if (!filter) {
        eng::Log::Error("MongoTester: refused the content type \"{}\"", filter_qr_type);
        return;
    }
    StartSequence(client->Find("qr_content", *filter, [](const std::string& body) {
        LogRecords(body, &DB_QRContent::Id, &DB_QRContent::ContentType);
    }));
}
