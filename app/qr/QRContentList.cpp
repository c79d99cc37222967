/*
 * Builds the lookup from clear id to content once, in the constructor, and answers queries by
 * exact key first and by a tolerant scan second. The list and the dictionary share the same
 * immutable objects, so a content handed out stays valid after the list is gone.
 */
#include "app/qr/QRContentList.h"

#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"

namespace QRHarbor {

namespace {

std::string Folded(std::string_view text) { return eng::AsciiLower(eng::TrimAscii(text)); }

}  // namespace

QRContentList::QRContentList(const std::vector<DB_QRContent>& records) {
    content.reserve(records.size());
    for (const auto& record : records) {
        auto item = std::make_shared<const QRContent>(record);
        content.push_back(item);
        // The item stays in the list and can still be found; refusing to open it is left to the
        // caller.
        if (!item->knownType)
            eng::Log::Warning("[QRContentList] {} has the unknown content type \"{}\": it opens nothing",
                              eng::LogSafe(item->id), eng::LogSafe(item->typeText));
        // emplace never overwrites: of "a/X1" and "b/X1", both with clear id X1, the dictionary
        // keeps the first and the second is only in `content`.
        if (!contentDict.emplace(item->clearID(), item).second)
            eng::Log::Error("[QRContentList] Duplicate key: {} ({})", eng::LogSafe(item->clearID()),
                            eng::LogSafe(item->id));
    }
    eng::Log::Info("QR Content loaded - Count: {}", content.size());
}

std::shared_ptr<const QRContent> QRContentList::GetContent(const std::string& clearID, bool reportMiss) const {
    if (auto it = contentDict.find(clearID); it != contentDict.end()) return it->second;
    if (reportMiss)
        eng::Log::Error("Content dictionary doesn't have entry {}. Dictionary size: {}. List size: {}",
                        eng::LogSafe(clearID), contentDict.size(), content.size());
    // " a1 " finds "A1" this way. The scan is linear and takes the first match in database order.
    const std::string wanted = Folded(clearID);
    for (const auto& item : content) {
        if (Folded(item->clearID()) == wanted) {
            eng::Log::Info("Found entry: {}, {} ~= {}", eng::LogSafe(item->id), eng::LogSafe(item->clearID()),
                           eng::LogSafe(clearID));
            return item;
        }
    }
    return nullptr;
}

}  // namespace QRHarbor
