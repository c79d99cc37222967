#pragma once
// One message of the status line: its priority (the highest shown wins) and its localized text.

#include "engine/l10n/LocalizedString.h"

struct StatusTextMessage {
    int Priority = 0;
    eng::LocalizedString Text;

    StatusTextMessage() = default;
    StatusTextMessage(int priority, eng::LocalizedString text) : Priority(priority), Text(std::move(text)) {}
};
