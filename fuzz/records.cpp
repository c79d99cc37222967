// Database answers as the content database parses them: any bytes give, for each of the five
// record kinds, either a list of records or an error with a reason, never an exception or a
// crash; a list never has more records than the answer has documents.
//
// The first byte chooses the record kind; the rest is the answer's body.

#include "app/data/DB_FaceFilter.h"
#include "app/data/DB_LocalizationData.h"
#include "app/data/DB_POI.h"
#include "app/data/DB_POI_CATEGORY.h"
#include "app/data/DB_QRContent.h"
#include "app/data/RecordParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

template <class T>
void Check(std::string_view body) {
    std::string error;
    auto records = RecordParser::ParseList<T>(body, error);
    if (!records) {
        Require(!error.empty());
        return;
    }
    Require(records->size() <= RecordParser::kMaxRecords);
    // Each record is one document of a JSON array: at least "{}" and a separator per record.
    Require(records->size() * 2 <= body.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
        case 0: Check<DB_LocalizationData>(body); break;
        case 1: Check<DB_POI>(body); break;
        case 2: Check<DB_POI_CATEGORY>(body); break;
        case 3: Check<DB_QRContent>(body); break;
        default: Check<DB_FaceFilter>(body); break;
    }
    return 0;
}
