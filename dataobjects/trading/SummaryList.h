// The list shape every summary list of the trading data objects shares: rows in query order, each filed
// under its id as decimal text. A number selects by position from 1, a text by id; a position outside 1 to
// count or an id not in the list raises 5, adding an id already present raises 457. Headings and widths
// are the list's own (Row::listHeading, Row::listWidth), not a row's. One thread.
#pragma once
#include "dataobjects/framework/IKeyedLists.h"
#include "dataobjects/trading/EntitySupport.h"
#include "platform/KeyedCollection.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ledgerly {

template <class Row> class SummaryList : public scaffa::IKeyedLists {
public:
    std::string IKeyedLists_valueHeading(int32_t index) const { return valueHeading(index); }
    void add(const std::shared_ptr<Row>& pItem) {
        if (!pItem) detail::raiseNoObject(Row::ListClassName, "add");
        rows_.Add(pItem, pItem->key());
    }
    std::shared_ptr<Row> item(const platform::Variant& index) const {
        if (index.isString()) return byId(index.stringValue(), "item");
        return at(platform::CLng(index), "item");
    }
    int32_t count() const override { return rows_.Count(); }
    // By position from 1.
    void remove(int32_t index) override {
        at(index, "remove");
        rows_.Remove(index);
    }
    // The rows in list order, for iteration.
    std::vector<std::shared_ptr<Row>> NewEnum() const { return {rows_.begin(), rows_.end()}; }

    std::shared_ptr<scaffa::IKeyedList> item(int32_t key) const override { return at(key, "IKeyedLists_item"); }
    std::string keyToValue(int32_t key, int32_t index) const override {
        return byId(std::to_string(key), "IKeyedLists_keyToValue")->value(index);
    }
    int32_t numberOfValues() const override { return Row::NumberOfValues; }
    std::string valueHeading(int32_t index) const override { return Row::heading(index); }
    float valueWidthPercent(int32_t index) const override { return Row::listWidth(index); }

private:
    const std::shared_ptr<Row>& at(int32_t position, const char* member) const {
        if (position < 1 || position > rows_.Count()) detail::raiseInvalidArgument(Row::ListClassName, member);
        return rows_.Item(position);
    }
    const std::shared_ptr<Row>& byId(const std::string& id, const char* member) const {
        const std::shared_ptr<Row>* found = rows_.find(id);
        if (!found) detail::raiseInvalidArgument(Row::ListClassName, member);
        return *found;
    }

    platform::KeyedCollection<std::shared_ptr<Row>, platform::KeyCase::Exact> rows_;
};

} // namespace ledgerly
