#pragma once
// The locale selection as the screens, the QR content and analytics use it.
//
// - ChangeLocale with a code that no available locale has selects nothing: the current locale
//   stays and OnLocaleChanged is not raised.
// - OnLocaleChanged follows the selection once InitializeService has run (once per engine, however
//   often it is called).

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Event.h"

namespace eng {
struct Locale;
}

class LocalizationHelper {
public:
    static eng::Event<> OnLocaleChanged;

    static std::vector<std::string> GetAllLocales();
    static const eng::Locale* GetLocale(const std::string& code);
    static void ChangeLocale(const std::string& code);
    // The selected locale's code; empty before one is selected.
    static std::string GetCurrentLocale();
    static void InitializeService(std::function<void()> callback);
};
