// One record as a picker lists it: its id and name, each written once by the factory that fills the
// row (a second write raises 0x80040001); read-only for clients. Column 1 is the name, headed "Configured Strategy
// name" at 100 %; any other column is "" with an empty heading. One thread.
#pragma once
#include "dataobjects/framework/IKeyedList.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledgerly {

class CStrategyInstanceSummary : public scaffa::IKeyedList {
public:
    static constexpr const char* ListClassName = "CStrategyInstanceSumms";
    static constexpr int32_t NumberOfValues = 1;
    static std::string heading(int32_t index);
    static float rowWidth(int32_t index);
    static float listWidth(int32_t index);

    explicit CStrategyInstanceSummary(platform::Passkey<CStrategyInstanceSummary>) {}

    void Class_Terminate() {}
    std::string IKeyedList_value(int32_t index) const { return value(index); }
    std::string IKeyedList_valueHeading(int32_t index) const { return valueHeading(index); }
    int32_t id() const { return id_; }
    const std::string& name() const { return name_; }

    std::string key() const override { return std::to_string(id_); }
    std::string value(int32_t index) const override;
    std::string valueHeading(int32_t index) const override { return heading(index); }
    float valueWidthPercent(int32_t index) const override { return rowWidth(index); }

    // library-only
    void id(platform::LibraryKey, int32_t value);
    void name(platform::LibraryKey, std::string value);

private:
    friend std::shared_ptr<CStrategyInstanceSummary> createStrategyInstanceSummary(platform::LibraryKey);
    static platform::Passkey<CStrategyInstanceSummary> key_() { return {}; }

    int32_t id_ = 0;
    std::string name_;
};

// library-only
std::shared_ptr<CStrategyInstanceSummary> createStrategyInstanceSummary(platform::LibraryKey);

} // namespace ledgerly
