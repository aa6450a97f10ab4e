// library-only: how a study reads its Parameters. Every study walks the collection with its cursor,
// compares each name without regard to case with the names it knows, skips the others, and converts the
// value text as VB would: whole numbers round halves to even, and text that is not a number raises 13.
#pragma once
#include "parameters/Parameter.h"
#include "parameters/Parameters.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace indicata::detail {

// f(name, value) for each parameter in the collection's order; nothing for a missing collection.
template <class F> void forEachParameter(const std::shared_ptr<knobbox::Parameters>& params, F&& f) {
    if (!params) return;
    for (auto p = params->getFirstParameter(); p; p = params->getNextParameter())
        f(p->name(), p->value());
}

inline int32_t wholeNumber(const std::string& text) {
    return platform::CLng(platform::Variant(text));
}

inline double realNumber(const std::string& text) {
    return platform::CDbl(platform::Variant(text));
}

} // namespace indicata::detail
