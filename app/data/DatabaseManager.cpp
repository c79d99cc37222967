/*
 * Runs the database queries and delivers their answers to callbacks. Init creates the client and
 * starts one translation query per locale; each later fetch checks for the client, ties its
 * callback to the owner and goes through FindAll, which sends the query, parses the answer and
 * passes the records to a handler that sorts or converts them. Translations fetched by Init are
 * the only records stored here, and GetLocalization reads them without a request.
 */
#include "app/data/DatabaseManager.h"

#include <algorithm>
#include <optional>

#include "app/data/MongoFilter.h"
#include "app/data/RecordParser.h"
#include "engine/core/Log.h"
#include "engine/l10n/LocalizationSystem.h"

namespace {

// Ordinal order with null first; stable, so equal keys keep the server's order.
template <class T>
void SortBy(std::vector<T>& records, std::optional<std::string> T::*field) {
    std::stable_sort(records.begin(), records.end(), [field](const T& a, const T& b) {
        const auto& x = a.*field;
        const auto& y = b.*field;
        // Only null against a value counts as less; two nulls are equal, which keeps the strict
        // ordering that the sort requires.
        if (!x || !y) return !x && y;
        return *x < *y;
    });
}

template <class To, class From>
std::vector<To> ConvertAll(const std::vector<From>& records) {
    std::vector<To> converted;
    converted.reserve(records.size());
    // Built in place because the target types' constructors from a record can be explicit, which
    // push_back would not accept.
    for (const auto& record : records) converted.emplace_back(record);
    return converted;
}

}  // namespace

void DatabaseManager::Init(const std::string& url, const std::string& apiKey) {
    // A second call changes nothing, even with another address or key.
    if (isInitialized) return;
    // Must come before the loop below, since FetchLocalization returns early without a client.
    client = std::make_unique<MongoDBClient>(url, apiKey);
    eng::Log::Info("DatabaseManager initialized ({})", url);
    isInitialized = true;
    for (const auto& locale : eng::LocalizationSystem::Get().AvailableLocales()) {
        std::string code = locale.code;
        // The code is captured by value because the answer arrives after this loop iteration has
        // ended. No owner is passed: the request runs on this component, which is also what the
        // callback uses.
        FetchLocalization(code, [this, code](const std::vector<DB_LocalizationData>& list) {
            // Stored before the event is raised, so a listener that calls GetLocalization with
            // this code gets the new list.
            LocalizationData[code] = list;
            LocalizationDataChanged.Invoke(code);
        });
    }
}

bool DatabaseManager::CheckClient() const {
    if (client) return true;
    eng::Log::Error("DatabaseManager: Client is not initialized");
    return false;
}

std::vector<DB_LocalizationData> DatabaseManager::GetLocalization(const std::string& localeName,
                                                                  const ListCallback<DB_LocalizationData>& callback) {
    auto it = LocalizationData.find(localeName);
    if (it == LocalizationData.end()) {
        eng::Log::Warning("Localization data for locale '{}' not found.", localeName);
        return {};
    }
    // A copy: the callback may replace the stored list.
    std::vector<DB_LocalizationData> list = it->second;
    if (callback) callback(list);
    return list;
}

template <class T>
void DatabaseManager::FindAll(const char* collection, const std::string& filter, const char* fetchedLabel,
                              std::function<void(std::vector<T>&)> handle) {
    // Name and label are copied into strings that the answer handler owns, as it runs after this
    // call has returned.
    std::string name = collection;
    std::string label = fetchedLabel;
    StartSequence(client->Find(name, filter, [name, label, handle = std::move(handle)](const std::string& body) {
        std::string error;
        auto records = RecordParser::ParseList<T>(body, error);
        // Only a failed parse stops here; a list with no records is still handed on, so callers
        // must expect an empty one.
        if (!records) {
            eng::Log::Error("DatabaseManager: the answer for \"{}\" could not be read: {}", name, error);
            return;
        }
        eng::Log::Info("{} - Count: {}", label, records->size());
        // The handler gets the records by mutable reference and may sort them in place; they are
        // gone once it returns.
        handle(*records);
    }));
}

void DatabaseManager::FetchLocalization(const std::string& language, ListCallback<DB_LocalizationData> callback,
                                        const eng::Object* callbackOwner) {
    if (!CheckClient()) return;
    callback = Bind(std::move(callback), callbackOwner);
    // The code is pasted between quotes in the filter below, so it has to be checked first. A
    // refused code sends no request and its callback never runs.
    if (!MongoFilter::IsSafeCode(language)) {
        eng::Log::Error("DatabaseManager: refused the language code \"{}\"", language);
        return;
    }
    eng::Log::Info("Fetching localization for language: {}", language);
    // For "de" the filter is {'language':'de'}.
    FindAll<DB_LocalizationData>("localizations", "{'language':'" + language + "'}", "Localization fetched",
                                 [callback = std::move(callback)](std::vector<DB_LocalizationData>& records) {
                                     SortBy(records, &DB_LocalizationData::Key);
                                     if (callback) callback(records);
                                 });
}

void DatabaseManager::FetchQRContent(ListCallback<DB_QRContent> callback, const eng::Object* callbackOwner) {
    if (!CheckClient()) return;
    callback = Bind(std::move(callback), callbackOwner);
    eng::Log::Info("Fetching QR Content");
    FindAll<DB_QRContent>("qr_content", "{}", "QR Content fetched",
                          [callback = std::move(callback)](std::vector<DB_QRContent>& records) {
                              SortBy(records, &DB_QRContent::Id);
                              if (callback) callback(records);
                          });
}

void DatabaseManager::FetchPOIData(ListCallback<DB_POI> callback, const eng::Object* callbackOwner) {
    if (!CheckClient()) return;
    callback = Bind(std::move(callback), callbackOwner);
    eng::Log::Info("Fetching POI Data");
    FindAll<DB_POI>("poi_content", "{}", "POI Data fetched",
                    [callback = std::move(callback)](std::vector<DB_POI>& records) {
                        // Name holds a localization key, so this is the order of the keys and not
                        // of the names shown to the user.
                        SortBy(records, &DB_POI::Name);
                        if (callback) callback(records);
                    });
}

void DatabaseManager::FetchCategories(ListCallback<POICategory> callback, const eng::Object* callbackOwner) {
    if (!CheckClient()) return;
    callback = Bind(std::move(callback), callbackOwner);
    eng::Log::Info("Fetching Distinct Categories");
    FindAll<DB_POI_CATEGORY>("poi_categories", "{}", "Categories fetched",
                             [callback = std::move(callback)](std::vector<DB_POI_CATEGORY>& records) {
                                 // Categories are not sorted and keep the server's order. The
                                 // converted list is a temporary that lives only during the call,
                                 // so a callback has to copy what it wants to keep.
                                 if (callback) callback(ConvertAll<POICategory>(records));
                             });
}

void DatabaseManager::FetchFaceFilters(ListCallback<FaceFilter> callback, const eng::Object* callbackOwner) {
    if (!CheckClient()) return;
    callback = Bind(std::move(callback), callbackOwner);
    eng::Log::Info("Fetching Face Filters");
    FindAll<DB_FaceFilter>("face_filters", "{}", "Face Filters fetched",
                           [callback = std::move(callback)](std::vector<DB_FaceFilter>& records) {
                               // Also in the server's order; fields that are null in a record
                               // arrive as empty strings.
                               if (callback) callback(ConvertAll<FaceFilter>(records));
                           });
}
