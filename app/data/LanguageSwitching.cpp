/*
 * Starts a sequence that waits for the localization system before it looks up the position, so a
 * control may fire during start-up.
 */
#include "app/data/LanguageSwitching.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/l10n/LocalizationSystem.h"

void LanguageSwitching::ChangeLocale(int localeIndex) { StartSequence(SelectWhenReady(localeIndex)); }

eng::Sequence LanguageSwitching::SelectWhenReady(int localeIndex) {
    co_await eng::Until([] { return eng::LocalizationSystem::Get().IsDone(); });
    auto& l10n = eng::LocalizationSystem::Get();
    const auto& locales = l10n.AvailableLocales();
    // Checked only after the wait, against the finished list: with three locales, 0 to 2 pass and
    // 3 is logged.
    if (localeIndex < 0 || static_cast<std::size_t>(localeIndex) >= locales.size()) {
        eng::Log::Error("LanguageSwitching: no locale at position {} of {}", localeIndex, locales.size());
        co_return;
    }
    l10n.SetSelectedLocale(&locales[static_cast<std::size_t>(localeIndex)]);
}
