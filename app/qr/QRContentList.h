#pragma once
// The QR contents of the database in database order (duplicates included), with a dictionary by
// clear id in which the first occurrence wins.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/data/DB_QRContent.h"
#include "app/qr/QRContent.h"

namespace QRHarbor {

class QRContentList {
public:
    std::vector<std::shared_ptr<const QRContent>> content;
    std::map<std::string, std::shared_ptr<const QRContent>> contentDict;

    QRContentList() = default;
    explicit QRContentList(const std::vector<DB_QRContent>& records);

    // The entry for `clearID`, else (after an error line) the first whose trimmed, lower-cased
    // clear id equals it, else null. `reportMiss` false leaves the error line out, for callers
    // that try the text in further ways when it is no clear id.
    std::shared_ptr<const QRContent> GetContent(const std::string& clearID, bool reportMiss = true) const;
};

}  // namespace QRHarbor
