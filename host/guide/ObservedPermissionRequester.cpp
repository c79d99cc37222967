/*
 * Asks the wrapped requester first and reports its answer to the observer before the caller gets
 * it, so both see the same value.
 */
#include "host/guide/ObservedPermissionRequester.h"

namespace guidehost {

ObservedPermissionRequester::ObservedPermissionRequester(std::unique_ptr<eng::PermissionRequester> innerIn,
                                                         Observer observerIn)
    : inner(std::move(innerIn)), observer(std::move(observerIn)) {}

eng::PermissionAnswer ObservedPermissionRequester::Request(const std::string& permission) {
    // Without a requester to ask, nothing is granted.
    auto answer = inner ? inner->Request(permission) : eng::PermissionAnswer::Denied;
    // An empty observer is skipped, since calling an empty std::function throws.
    if (observer) observer(permission, answer);
    return answer;
}

}  // namespace guidehost
