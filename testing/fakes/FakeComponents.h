// Components made by prog id for the money-manager and strategy tests: a money manager and a strategy
// whose default parameters are whatever the test puts in `defaults` (copied at each request, as a real
// component would make them), a strategy whose parameters getter raises, and an object that offers
// neither interface. registerFakeComponents() files them under the prog ids below.
#pragma once
#include "dataobjects/base/ComponentRegistry.h"
#include "dataobjects/base/IMoneyManagement.h"
#include "dataobjects/base/IStrategyManagement.h"
#include "platform/Error.h"

#include <memory>
#include <string>

namespace testsupport {

inline constexpr const char* FakeMoneyManagerProgId = "FakeComp.MoneyMgr";
inline constexpr const char* FakeStrategyProgId = "FakeComp.Strategy";
inline constexpr const char* ThrowingStrategyProgId = "FakeComp.Throwing";
inline constexpr const char* PlainObjectProgId = "FakeComp.Plain";

// What the registered components hand out as their defaults; tests change it.
inline std::shared_ptr<knobbox::Parameters>& fakeComponentDefaults() {
    static std::shared_ptr<knobbox::Parameters> defaults;
    return defaults;
}

inline std::shared_ptr<knobbox::Parameters> copyOfFakeDefaults() {
    const auto& d = fakeComponentDefaults();
    return d ? d->clone() : nullptr;
}

class FakeMoneyManagement : public fundara::IMoneyManagement {
public:
    bool allowOrder(int32_t, int32_t, bool, int32_t&, platform::Currency&, platform::Currency, platform::Currency,
                    platform::Currency, platform::Currency, platform::Date, std::string&, bool&) override {
        return true;
    }
    bool closeAll(platform::Currency, platform::Currency, platform::Currency, platform::Currency, platform::Date,
                  std::string&, bool&) override {
        return false;
    }
    platform::Variant flat() override { return {}; }
    void parameters(const std::shared_ptr<knobbox::Parameters>&) override {}
    std::shared_ptr<knobbox::Parameters> defaultParameters() const override { return copyOfFakeDefaults(); }
};

class FakeStrategy : public fundara::IStrategyManagement {
public:
    explicit FakeStrategy(bool throws = false) : throws_(throws) {}
    void parameters(const std::shared_ptr<knobbox::Parameters>&) override {}
    std::shared_ptr<knobbox::Parameters> parameters() const override {
        if (throws_) throw platform::Error(1234, "FakeComp.Throwing", "parameters failed");
        return copyOfFakeDefaults();
    }
    void addListener(const std::shared_ptr<fundara::IListener>&, const std::string&) override {}
    std::string logFilePath() const override { return {}; }
    std::string logFileNameStub() const override { return {}; }
    std::string tradesFilePath() const override { return {}; }
    std::string tradesFileNameStub() const override { return {}; }
    void endOfTickFile() override {}
    void chartManager(const std::shared_ptr<fundara::IChartManager>&) override {}

private:
    bool throws_;
};

class FakePlainComponent : public platform::Object {};

inline void registerFakeComponents() {
    fundara::registerComponent(FakeMoneyManagerProgId, [] { return std::make_shared<FakeMoneyManagement>(); });
    fundara::registerComponent(FakeStrategyProgId, [] { return std::make_shared<FakeStrategy>(); });
    fundara::registerComponent(ThrowingStrategyProgId, [] { return std::make_shared<FakeStrategy>(true); });
    fundara::registerComponent(PlainObjectProgId, [] { return std::make_shared<FakePlainComponent>(); });
}

} // namespace testsupport
