#pragma once
// Live values for smart strings: a variable gives its current value; one that can change tells
// its listeners through ValueChanged, so texts that show it are formatted again.
//
//   auto qrs = std::make_shared<eng::IntVariable>();
//   eng::LocalizationSystem::Get().Variables("global").Add("QRs", qrs);
//   qrs->SetValue(3);   // "{global.QRs}" now reads "3"; bound texts refresh

#include <cstdint>
#include <string>
#include <variant>

#include "engine/core/Event.h"
#include "engine/core/WallClock.h"

namespace eng {

using VariableValue = std::variant<std::monostate, std::int64_t, double, std::string, LocalTime>;

class IVariable {
public:
    virtual ~IVariable() = default;
    virtual VariableValue GetSourceValue() const = 0;
};

class IVariableValueChanged {
public:
    virtual ~IVariableValueChanged() = default;
    virtual Event<IVariable&>& ValueChanged() = 0;
};

class IntVariable final : public IVariable, public IVariableValueChanged {
public:
    explicit IntVariable(int valueIn = 0) : value(valueIn) {}
    int Value() const { return value; }
    // Raises ValueChanged when the value differs.
    void SetValue(int newValue) {
        if (newValue == value) return;
        value = newValue;
        changed.Invoke(*this);
    }
    VariableValue GetSourceValue() const override { return static_cast<std::int64_t>(value); }
    Event<IVariable&>& ValueChanged() override { return changed; }

private:
    int value;
    Event<IVariable&> changed;
};

class StringVariable final : public IVariable, public IVariableValueChanged {
public:
    explicit StringVariable(std::string valueIn = {}) : value(std::move(valueIn)) {}
    const std::string& Value() const { return value; }
    void SetValue(std::string newValue) {
        if (newValue == value) return;
        value = std::move(newValue);
        changed.Invoke(*this);
    }
    VariableValue GetSourceValue() const override { return value; }
    Event<IVariable&>& ValueChanged() override { return changed; }

private:
    std::string value;
    Event<IVariable&> changed;
};

}  // namespace eng
