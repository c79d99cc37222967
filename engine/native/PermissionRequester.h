#pragma once
// The runtime-permission plug-in. On the desktop the answers are scripted (by a visit scenario or
// a test): a queue of answers per permission, then a default answer.

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace eng {

enum class PermissionAnswer { Denied = 0, Granted = 1, ShouldAsk = 2 };

const char* PermissionAnswerName(PermissionAnswer answer);

class PermissionRequester {
public:
    virtual ~PermissionRequester() = default;
    // Asks for a permission ("android.permission.CAMERA") and returns the visitor's answer.
    virtual PermissionAnswer Request(const std::string& permission) = 0;
};

class ScriptedPermissionRequester final : public PermissionRequester {
public:
    explicit ScriptedPermissionRequester(PermissionAnswer defaultAnswerIn = PermissionAnswer::Granted)
        : defaultAnswer(defaultAnswerIn) {}

    PermissionAnswer Request(const std::string& permission) override;

    // The next answers for `permission`, in order; afterwards the default answer.
    void Script(const std::string& permission, std::vector<PermissionAnswer> answers);
    void SetDefault(PermissionAnswer answer) { defaultAnswer = answer; }
    // Every request made, in order.
    const std::vector<std::string>& Requests() const { return requests; }

private:
    PermissionAnswer defaultAnswer;
    std::map<std::string, std::deque<PermissionAnswer>> scripted;
    std::vector<std::string> requests;
};

}  // namespace eng
