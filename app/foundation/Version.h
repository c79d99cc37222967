#pragma once
// A version text of up to three numbers separated by ".": major 0..99, minor 0..99, patch 0..9;
// missing parts are 0. Prints as "1.05.0" (minor with two digits).
//
//   Tools::Version v = "1.5";               // 1.05.0, bundle code 1050
//   if (v < Tools::Version("2.0")) ...;
//   Tools::Version("1.2.10");               // throws std::invalid_argument (patch above 9)

#include <string>
#include <string_view>

namespace Tools {

class Version {
public:
    // 0.00.0
    Version() = default;
    // Throws std::invalid_argument with the reason when `text` is not a version.
    Version(std::string_view text);
    Version(const char* text) : Version(std::string_view(text)) {}
    Version(const std::string& text) : Version(std::string_view(text)) {}

    int Major() const { return major; }
    int Minor() const { return minor; }
    int Patch() const { return patch; }

    std::string ToString() const;
    int GetBundleVersionCode() const;

    // 1, 0 or -1 by major, then minor, then patch.
    static int Compare(const Version& a, const Version& b);
    bool IsGreaterThan(const Version& other) const { return Compare(*this, other) > 0; }
    bool IsEqualTo(const Version& other) const { return Compare(*this, other) == 0; }
    bool IsLesserThan(const Version& other) const { return Compare(*this, other) < 0; }

    friend bool operator==(const Version& a, const Version& b) { return Compare(a, b) == 0; }
    friend bool operator!=(const Version& a, const Version& b) { return Compare(a, b) != 0; }
    friend bool operator<(const Version& a, const Version& b) { return Compare(a, b) < 0; }
    friend bool operator>(const Version& a, const Version& b) { return Compare(a, b) > 0; }
    friend bool operator<=(const Version& a, const Version& b) { return Compare(a, b) <= 0; }
    friend bool operator>=(const Version& a, const Version& b) { return Compare(a, b) >= 0; }

private:
    int major = 0;
    int minor = 0;
    int patch = 0;
};

}  // namespace Tools
