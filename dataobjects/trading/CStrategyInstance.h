// A configured strategy: one strategy linked with an account, a money manager and an instrument, where
// and how it logs and records its trades, and the strategy's and the money manager's parameter values.
// One row of the view vStrategyInstances; only the instance's own columns are written, the link names
// are read from the view. Links are written by name and stored by id. Rules: 10040 name 1 to the defined
// size of Name; 10041 strategy, 10047 account, 10042 money manager, 10048 instrument: no record of the
// written name; 10043 to 10046 a log or trades path or stub not shorter than its column. A new row has
// logToDatabase False, logToFile True, recordTradesToDatabase False, recordTradesToFile True. An entity
// of the pattern of EntityBase.h, made and loaded by CStrategyInstanceFactory. One thread.
#pragma once
#include "dataobjects/trading/EntityBase.h"
#include "parameters/Parameters.h"
#include "platform/Event.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledgerly {

class CStrategyFactory;
class CAccountFactory;
class CMoneyMgrFactory;
class cInstrumentFactory;

class CStrategyInstance : public EntityBase {
public:
    int32_t id() const;
    std::string name() const;
    void name(const std::string& value);

    // The linked record's name as the view shows it, trimmed; "" when none.
    std::string strategy() const;
    // Links the strategy of this name and copies its default parameters; the strategy already linked
    // changes nothing; no such strategy breaks 10041, makes the instance dirty and keeps the link.
    void strategy(const std::string& value);
    std::string account() const;
    void account(const std::string& value);
    std::string moneyManager() const;
    // As strategy(), copying the money manager's defaults; an empty or unchanged name does nothing, so
    // the link cannot be cleared here.
    void moneyManager(const std::string& value);
    std::string instrument() const;
    void instrument(const std::string& value);

    bool logToDatabase() const;
    void logToDatabase(bool value);
    bool logToFile() const;
    void logToFile(bool value);
    bool recordTradesToDatabase() const;
    void recordTradesToDatabase(bool value);
    bool recordTradesToFile() const;
    void recordTradesToFile(bool value);

    // Must stay shorter than the column; a longer text is cut to the column's size.
    std::string logFilePath() const;
    void logFilePath(const std::string& value);
    std::string logFilenameStub() const;
    void logFilenameStub(const std::string& value);
    std::string tradesFilePath() const;
    void tradesFilePath(const std::string& value);
    std::string tradesFilenameStub() const;
    void tradesFilenameStub(const std::string& value);

    // The same object until the column is rewritten from outside it or the edit is cancelled; an edit of
    // it rewrites the column and makes the instance dirty.
    std::shared_ptr<knobbox::Parameters> strategyParameters();
    void strategyParameters(const std::shared_ptr<knobbox::Parameters>& value);
    std::shared_ptr<knobbox::Parameters> moneyManagementParameters();
    void moneyManagementParameters(const std::shared_ptr<knobbox::Parameters>& value);

    std::string notes() const;
    void notes(const std::string& value);

    // Copies the stored defaults of the linked strategy (money manager); nothing when it is gone.
    void resetStrategyParameters();
    void resetMoneyManagementParameters();

    int32_t ID() const override { return id(); }
    std::string Name() const override { return name(); }
    void Name(const std::string& value) override { name(value); }

    // library-only
    explicit CStrategyInstance(platform::Passkey<CStrategyInstance>);
    ~CStrategyInstance() override;

private:
    friend std::shared_ptr<CStrategyInstance> createStrategyInstance(platform::LibraryKey);
    static platform::Passkey<CStrategyInstance> key() { return {}; }

    struct CachedParameters {
        const char* column;
        const char* blobKey;
        std::shared_ptr<knobbox::Parameters> params;
        platform::Connection dirty;
    };

    void readDefinedSizes() override;
    void initialiseNewRow() override;
    void breakNewRecordRules() override;
    void dropCaches() override;

    // Records the link's rule and, when a record was found, writes its id; returns whether one was found.
    bool linkTo(int32_t rule, const char* idColumn, int32_t foundId, bool found);
    void writePath(int32_t rule, const char* column, int32_t maxLength, const std::string& value, const char* member);
    void flag(const char* column, bool value, const char* member);
    std::shared_ptr<knobbox::Parameters> cached(CachedParameters& cache);
    void store(CachedParameters& cache, const std::shared_ptr<knobbox::Parameters>& value);

    int32_t maxNameLength_ = 0;
    int32_t maxLogFilePathLength_ = 0;
    int32_t maxLogFilenameStubLength_ = 0;
    int32_t maxTradesFilePathLength_ = 0;
    int32_t maxTradesFilenameStubLength_ = 0;
    CachedParameters strategyParameters_{"strategyParameters", "strategyparams", nullptr, {}};
    CachedParameters moneyManagementParameters_{"moneymanagerparameters", "moneymanagerparams", nullptr, {}};
    std::shared_ptr<CStrategyFactory> strategyFactory_;
    std::shared_ptr<CAccountFactory> accountFactory_;
    std::shared_ptr<CMoneyMgrFactory> moneyMgrFactory_;
    std::shared_ptr<cInstrumentFactory> instrumentFactory_;
};

// library-only: an instance without a row, for its factory to initialise.
std::shared_ptr<CStrategyInstance> createStrategyInstance(platform::LibraryKey);

} // namespace ledgerly
