#pragma once
// The three marks a component puts on the reference fields that DI::Resolve fills. They carry no
// data; each stands for one bit of eng::FieldMark, so a field listed in VisitFields can carry
// several of them:
//
//   v.Inject(flexibleContentDelivery, "flexibleContentDelivery");            // required
//   v.Promise(recordingManager, "recordingManager");                         // now or later
//   v.Field(poiManager, "poiManager", FieldMarks<InjectFieldAttribute, PromiseFieldAttribute>());
//
// When several are present the strongest decides: required, then optional, then promised.

#include "engine/core/FieldVisitor.h"

// The value is required: Resolve fails when no component of the declared type is registered.
struct InjectFieldAttribute {
    static constexpr unsigned Mark = eng::FieldMark::Inject;
};

// The value is optional: Resolve stores what is registered, or null.
struct TryInjectFieldAttribute {
    static constexpr unsigned Mark = eng::FieldMark::TryInject;
};

// The value is filled now, or as soon as a component of the declared type is registered.
struct PromiseFieldAttribute {
    static constexpr unsigned Mark = eng::FieldMark::Promise;
};

template <class... Attributes>
constexpr unsigned FieldMarks() {
    return (eng::FieldMark::None | ... | Attributes::Mark);
}
