#include "spinterfaces/ServiceProviderInterfaces.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace korvanesp;

// A provider playing two roles, as the registry sees it: one object, reached through its common
// interface and asked for each role's interface by a cast.
class TwoRoleProvider : public ICommonServiceProvider,
                        public IRealtimeDataServiceProvider,
                        public IOrderSubmissionSrvcProvider {
public:
    void Name(const std::string& value) override { name_ = value; }
    std::string Name() const override { return name_; }
    ServiceProviderDetails Details() const override { return {}; }
    void LogLevel(LogLevels) override {}
    void Link(const std::shared_ptr<ICommonServiceConsumer>&, int32_t) override {}
    void Terminate() override {}
    std::shared_ptr<IRealtimeDataReader>
    CreateRealtimeDataReader(const std::shared_ptr<IStreamingDataConsumer>&,
                             const std::shared_ptr<IRealtimeDataInputServiceConsumer>&) override {
        return nullptr;
    }
    bool Supports(int32_t) override { return false; }
    std::shared_ptr<IOrderSubmitter> CreateOrderSubmitter(const std::shared_ptr<IOrderSubmissionSrvcConsumer>&,
                                                          const std::shared_ptr<IContract>&) override {
        return nullptr;
    }

private:
    std::string name_;
};

TEST(ProviderInterfaces, RolesAreFoundByCastingOneObjectWithOneObjectBase) {
    std::shared_ptr<ICommonServiceProvider> sp = std::make_shared<TwoRoleProvider>();
    EXPECT_NE(std::dynamic_pointer_cast<IRealtimeDataServiceProvider>(sp), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<IOrderSubmissionSrvcProvider>(sp), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<IBarDataServiceProvider>(sp), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<ITickfileServiceProvider>(sp), nullptr);

    // Every interface shares the one Object base, so the provider can travel as a Variant's object and
    // come back as any of its interfaces.
    std::shared_ptr<platform::Object> asObject = sp;
    EXPECT_EQ(std::dynamic_pointer_cast<IOrderSubmissionSrvcProvider>(asObject),
              std::dynamic_pointer_cast<IOrderSubmissionSrvcProvider>(sp));
}

TEST(ProviderInterfaces, RoleBitsAreDistinctSingleBits) {
    const int32_t roles[] = {
        SPRoleTickfile,       SPRoleRealtimeData, SPRoleOrderSubmissionSimulated, SPRoleOrderSubmissionLive,
        SPRoleHistoricalData, SPRoleContractData};
    int32_t all = 0;
    for (int32_t r : roles) {
        EXPECT_EQ(r & (r - 1), 0) << r;
        EXPECT_EQ(all & r, 0) << r;
        all |= r;
    }
    EXPECT_EQ(all, 1 + 2 + 4 + 8 + 16 + 64);
}

} // namespace
