/*
 * Answers permission requests from a queue per permission. Script fills a queue, Request records
 * the request and takes the front answer, and the default serves once the queue is empty.
 */
#include "engine/native/PermissionRequester.h"

namespace eng {

const char* PermissionAnswerName(PermissionAnswer answer) {
    switch (answer) {
        case PermissionAnswer::Denied: return "Denied";
        case PermissionAnswer::Granted: return "Granted";
        case PermissionAnswer::ShouldAsk: return "ShouldAsk";
    }
    return "?";
}

PermissionAnswer ScriptedPermissionRequester::Request(const std::string& permission) {
    requests.push_back(permission);
    auto& queue = scripted[permission];
    if (queue.empty()) return defaultAnswer;
    PermissionAnswer answer = queue.front();
    queue.pop_front();
    return answer;
}

void ScriptedPermissionRequester::Script(const std::string& permission, std::vector<PermissionAnswer> answers) {
    auto& queue = scripted[permission];
    // Answers still unread from an earlier script are replaced, not extended.
    queue.assign(answers.begin(), answers.end());
}

}  // namespace eng
