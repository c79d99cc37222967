#pragma once
// Where the fixed content catalog lives in the cloud: the content project and bucket (GUIDs in
// the canonical 8-4-4-4-12 form) and the content-delivery service's client-API host name. They
// are settings of the build: the defaults below, replaced with Configure (checked first).
//
//   https://<projectID><host>/client_api/v1/environments/production/buckets/<bucketID>
//       /release_by_badge/latest/entry_by_path/content/?path=catalog_version.json

#include <string>
#include <string_view>

class AddressablesKeys {
public:
    static constexpr const char* kDefaultProjectID = "3f6c2a9e-8b1d-4c57-9e0a-5d7b2f1c4e86";
    static constexpr const char* kDefaultBucketID = "b82e4d17-6a3c-4f95-8d21-0c9e7a5b3f64";
    static constexpr const char* environmentName = "production";
    static constexpr const char* badgeName = "latest";
    static constexpr const char* path = "catalog_version.json";

    static const std::string& projectID();
    static const std::string& bucketID();
    // Written right after the project id: it starts with ".".
    static const std::string& contentDeliveryHost();

    // The catalog URL of the settings now.
    static std::string request();

    // Replaces the settings when all three are well formed; else false with `error`, and the
    // settings stay as they were.
    static bool Configure(const std::string& projectId, const std::string& bucketId, const std::string& host,
                          std::string& error);
    // Back to the defaults.
    static void Reset();

    // 36 characters: hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "-".
    static bool IsCanonicalGuid(std::string_view text);
    // "." then host-name labels of letters, digits and "-", each 1 to 63 long, 253 bytes at most.
    static bool IsHostSuffix(std::string_view text);
};
