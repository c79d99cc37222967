#pragma once
// Passes each permission request on to the requester it wraps and tells an observer the answer.

#include <functional>
#include <memory>
#include <string>

#include "engine/native/PermissionRequester.h"

namespace guidehost {

class ObservedPermissionRequester final : public eng::PermissionRequester {
public:
    using Observer = std::function<void(const std::string& permission, eng::PermissionAnswer answer)>;

    ObservedPermissionRequester(std::unique_ptr<eng::PermissionRequester> inner, Observer observer);
    eng::PermissionAnswer Request(const std::string& permission) override;

private:
    std::unique_ptr<eng::PermissionRequester> inner;
    Observer observer;
};

}  // namespace guidehost
