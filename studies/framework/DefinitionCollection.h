// The shape the three definition collections share: definitions in order of adding, indexed by a
// position from 1 or by a name compared without regard to case (the stored name keeps its case).
// Definitions handed out are the stored objects themselves. Library-only: the public collections
// derive from it.
#pragma once
#include "platform/Error.h"
#include "platform/Object.h"
#include "platform/Text.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {

template <class Definition> class DefinitionCollection : public platform::Object {
public:
    using const_iterator = typename std::vector<std::shared_ptr<Definition>>::const_iterator;

    int32_t count() const { return static_cast<int32_t>(items_.size()); }

    // A new definition with the collection's defaults; a name already held, in any case, raises 457.
    std::shared_ptr<Definition> add(const std::string& name) {
        if (find(name)) platform::raiseRuntimeError(platform::vberr::DuplicateKey, source("add"));
        auto definition = std::shared_ptr<Definition>(new Definition());
        definition->setName(name);
        items_.push_back(definition);
        return definition;
    }

    // A number selects by position from 1 (9 when out of range), a text by name (5 when absent).
    std::shared_ptr<Definition> Item(const platform::Variant& index) const {
        if (index.isString()) {
            auto found = find(index.stringValue());
            if (!found) platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall, source("Item"));
            return found;
        }
        // A fractional position rounds as VB rounds it (0.6 is the first item) before the range check.
        const int32_t position = platform::CLng(index);
        if (position < 1 || position > count())
            platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, source("Item"));
        return items_[static_cast<size_t>(position) - 1];
    }

    // The enumerator: the definitions in order of adding.
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

protected:
    explicit DefinitionCollection(const char* className) : className_(className) {}

private:
    std::shared_ptr<Definition> find(const std::string& name) const {
        for (const auto& item : items_)
            if (platform::iequals(item->name(), name)) return item;
        return nullptr;
    }
    std::string source(const char* procedure) const {
        return platform::errorSource("Indicore25", className_, procedure);
    }

    const char* className_;
    std::vector<std::shared_ptr<Definition>> items_;
};

} // namespace indicore
