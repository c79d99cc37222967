/*
 * Keeps the three settings that locate the content catalog and joins them with fixed path parts
 * into its URL. One process-wide settings object backs the getters, so request uses whatever
 * Configure or Reset wrote last. Configure checks the form of each value first, because the URL is
 * plain concatenation with no escaping. Nothing locks the shared settings, so a change must not
 * run while another thread reads them.
 */
#include "app/content/AddressablesKeys.h"

#include "app/content/RemoteConfigManagerUtils.h"

namespace {

struct AddressablesKeySettings {
    std::string project = AddressablesKeys::kDefaultProjectID;
    std::string bucket = AddressablesKeys::kDefaultBucketID;
    std::string host = RemoteConfigManagerUtils::kDefaultContentDeliveryHost;
};

// Built on the first call. The getters return references into this object, so a reference that a
// caller keeps shows later changes too.
AddressablesKeySettings& AddressablesKeyState() {
    static AddressablesKeySettings settings;
    return settings;
}

bool AddressablesKeyIsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

const std::string& AddressablesKeys::projectID() { return AddressablesKeyState().project; }
const std::string& AddressablesKeys::bucketID() { return AddressablesKeyState().bucket; }
const std::string& AddressablesKeys::contentDeliveryHost() { return AddressablesKeyState().host; }

std::string AddressablesKeys::request() {
    return "https://" + projectID() + contentDeliveryHost() + "/client_api/v1/environments/" + environmentName +
           "/buckets/" + bucketID() + "/release_by_badge/" + badgeName + "/entry_by_path/content/?path=" + path;
}

bool AddressablesKeys::Configure(const std::string& projectId, const std::string& bucketId, const std::string& host,
                                 std::string& error) {
    if (!IsCanonicalGuid(projectId)) {
        error = "the project id is no GUID of the form 8-4-4-4-12 hexadecimal digits";
        return false;
    }
    if (!IsCanonicalGuid(bucketId)) {
        error = "the bucket id is no GUID of the form 8-4-4-4-12 hexadecimal digits";
        return false;
    }
    if (!IsHostSuffix(host)) {
        error = "the content-delivery host must be \".\" and a host name";
        return false;
    }
    // Reached only after all three checks, so a refused call never leaves a mix of old and new
    // values.
    AddressablesKeyState() = {projectId, bucketId, host};
    return true;
}

void AddressablesKeys::Reset() { AddressablesKeyState() = {}; }

bool AddressablesKeys::IsCanonicalGuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !AddressablesKeyIsHex(text[i])) return false;
    }
    return true;
}

bool AddressablesKeys::IsHostSuffix(std::string_view text) {
    if (text.size() < 2 || text.size() > 253 || text.front() != '.') return false;
    std::size_t label = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            // A dot closes a label: ".a..b" fails here on the empty label and ".a-.b" on the dash
            // before the dot.
            if (label == 0 || text[i - 1] == '-') return false;
            label = 0;
            continue;
        }
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && !(c == '-' && label > 0)) return false;
        if (++label > 63) return false;
    }
    // The last label has no dot after it to check it: ".a." ends with label at 0 and fails, as
    // does ".a-".
    return label > 0 && text.back() != '-';
}
