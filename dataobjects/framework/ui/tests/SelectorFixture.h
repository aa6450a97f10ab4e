// Summary rows for the selector's tests: three accounts whose first row gives the columns "Account name"
// (50%), "Balance" (an equal share) and "Currency code" (25%).
#pragma once
#include "dataobjects/framework/IKeyedLists.h"

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace selectortest {

// A small in-memory list that stands in for real summary data. accounts() builds a shared Rows,
// item() hands out one Row by position, and the Row answers for its values, headings and widths by
// column number. Positions and columns both count from 1. A Row asked for a column it lacks
// answers an empty string or 0.
struct Row : scaffa::IKeyedList {
    std::string k;
    std::vector<std::string> values;
    std::vector<std::pair<std::string, float>> columns;
    std::string key() const override { return k; }
    std::string value(int32_t i) const override {
        return i >= 1 && size_t(i) <= values.size() ? values[size_t(i - 1)] : std::string();
    }
    std::string valueHeading(int32_t i) const override {
        return i >= 1 && size_t(i) <= columns.size() ? columns[size_t(i - 1)].first : std::string();
    }
    float valueWidthPercent(int32_t i) const override {
        return i >= 1 && size_t(i) <= columns.size() ? columns[size_t(i - 1)].second : 0;
    }
};

struct Rows : scaffa::IKeyedLists {
    std::vector<std::shared_ptr<Row>> rows;
    // The argument is a position, not the row's own key: item(2) is the row keyed "42". Position 0
    // or one past the end makes at() throw std::out_of_range.
    std::shared_ptr<scaffa::IKeyedList> item(int32_t key) const override { return rows.at(size_t(key - 1)); }
    int32_t count() const override { return static_cast<int32_t>(rows.size()); }
    void remove(int32_t) override {}
    std::string keyToValue(int32_t, int32_t) const override { return {}; }
    int32_t numberOfValues() const override { return 3; }
    // Blank here, and the width 0, so a heading that a test sees can have come from a row alone.
    std::string valueHeading(int32_t) const override { return {}; }
    float valueWidthPercent(int32_t) const override { return 0; }
};

inline std::shared_ptr<Rows> accounts() {
    auto list = std::make_shared<Rows>();
    // The keys below differ from the positions, so mixing up the two shows in a test.
    const std::vector<std::pair<std::string, float>> columns = {
        {"Account name", 50}, {"Balance", 0}, {"Currency code", 25}};
    for (const auto& [key, name, balance, currency] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"7", "Main", "25000", "USD"}, {"42", "Hedge", "-1.2345", "EUR"}, {"3", "Spare", "0", "GBP"}}) {
        auto r = std::make_shared<Row>();
        r->k = key;
        r->values = {name, balance, currency};
        r->columns = columns;
        list->rows.push_back(r);
    }
    return list;
}

} // namespace selectortest
