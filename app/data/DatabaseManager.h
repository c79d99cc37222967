#pragma once
// The app's gateway to the document database: one client, one request step per query (run on this
// component, so they stop with it), answers parsed into records, sorted or converted, and handed
// to the caller's callback on the main thread. Keeps the translations of every available locale,
// fetched once at Init, for the localization patcher.
//
// - A failed request is logged by the client and its callback never runs; an answer that does
//   not parse is logged here ("could not be read") and its callback never runs either.
// - Every fetch before Init logs "DatabaseManager: Client is not initialized" and does nothing.
// - A language code must pass MongoFilter::IsSafeCode before it goes into a filter.
// - LocalizationDataChanged is raised after a locale's translations were stored, so translations
//   that arrive after their table was loaded can still be applied.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/data/DB_FaceFilter.h"
#include "app/data/DB_LocalizationData.h"
#include "app/data/DB_POI.h"
#include "app/data/DB_POI_CATEGORY.h"
#include "app/data/DB_QRContent.h"
#include "app/data/FaceFilter.h"
#include "app/data/MongoDBClient.h"
#include "app/data/POICategory.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"

class DatabaseManager : public eng::Behaviour {
public:
    template <class T>
    using ListCallback = std::function<void(const std::vector<T>&)>;

    std::unique_ptr<MongoDBClient> client;
    // Locale code -> its translations, sorted by key.
    std::map<std::string, std::vector<DB_LocalizationData>> LocalizationData;
    // The locale code whose translations were just stored.
    eng::Event<const std::string&> LocalizationDataChanged;

    bool IsInitialized() const { return isInitialized; }

    void Init(const std::string& url, const std::string& apiKey);

    // The stored translations of `localeName`: `callback` runs with them at once and they are
    // returned; when none are stored, a warning and an empty list, and no callback.
    std::vector<DB_LocalizationData> GetLocalization(const std::string& localeName,
                                                     const ListCallback<DB_LocalizationData>& callback);

    // `owner` (if given): the callback is skipped when it has been destroyed by the time the
    // answer comes.
    void FetchLocalization(const std::string& language, ListCallback<DB_LocalizationData> callback,
                           const eng::Object* owner = nullptr);
    void FetchQRContent(ListCallback<DB_QRContent> callback, const eng::Object* owner = nullptr);
    void FetchPOIData(ListCallback<DB_POI> callback, const eng::Object* owner = nullptr);
    void FetchCategories(ListCallback<POICategory> callback, const eng::Object* owner = nullptr);
    void FetchFaceFilters(ListCallback<FaceFilter> callback, const eng::Object* owner = nullptr);

private:
    template <class T>
    void FindAll(const char* collection, const std::string& filter, const char* fetchedLabel,
                 std::function<void(std::vector<T>&)> handle);
    // `callback` bound to the life of `owner`; empty stays empty.
    template <class T>
    static ListCallback<T> Bind(ListCallback<T> callback, const eng::Object* owner) {
        if (!callback || !owner) return callback;
        std::weak_ptr<eng::detail::LifeToken> token = owner->LifeToken();
        return [token, callback = std::move(callback)](const std::vector<T>& list) {
            auto alive = token.lock();
            if (alive && alive->alive) callback(list);
        };
    }
    bool CheckClient() const;

    bool isInitialized = false;
};
