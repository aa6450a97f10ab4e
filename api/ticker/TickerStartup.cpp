// The ticker's start-up: from a contract specifier to one contract, and what is built around it.
#include "api/common/TradingEnums.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/TickerReplayController.h"
#include "api/timeframes/Timeframes.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "sessions/Session.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IRealtimeDataReader.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/StudyManager.h"

namespace korvane {

namespace {

// Takes a ticker from a contract specifier to running data. start() binds a contracts collection
// and loads it; the collection's signals then lead to onContractsLoaded() or onSpecifierInvalid().
// A single valid contract makes the ticker Ready, and contractReady() builds the input study,
// price format, order submitters, writer and ladders around it. After that a loaded ticker stays
// Ready, a replayed one runs on its controller's ticks, and a live one gets a realtime reader. The
// input study can be made earlier, from the specifier alone, and is completed once the contract is
// known.
std::string withoutLineBreaks(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        text.replace(at, 2, "; ");
    return text;
}

} // namespace

void Ticker::StartTicker(const std::shared_ptr<ContractSpecifier>& pContractSpecifier) {
    start(pContractSpecifier, "Korvane25.Ticker::StartTicker", false);
}

// Goes the same way as StartTicker() but ends in the Ready state: no reader is created and no data
// is started.
void Ticker::loadTicker(const std::shared_ptr<ContractSpecifier>& pContractSpecifier) {
    start(pContractSpecifier, "Korvane25.Ticker::LoadTicker", true);
}

// The checks come before any change, so a refused start leaves the state and the bound contracts
// as they were.
void Ticker::start(const std::shared_ptr<ContractSpecifier>& spec, const char* source, bool loadOnly) {
    refuseUnlessCreated(source);
    if (!spec) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source);
    auto root = root_.lock();
    if (!root) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source);
    auto self = shared_from_this();
    loadOnly_ = loadOnly;
    setState(TickerStateStarting);
    spec->Locked(platform::libraryKey, true);
    bindContracts(root->NewContracts(spec));
    // Comes last: the signals are connected and loadOnly_ and the state are set, so an answer
    // raised within Load() itself is handled correctly.
    contracts_->Load();
}

// Binds without loading. That is enough for inputStudy() to make its study from the specifier
// before the ticker is started.
void Ticker::Contracts(platform::LibraryKey, const std::shared_ptr<korvane::Contracts>& value) {
    bindContracts(value);
}

void Ticker::bindContracts(const std::shared_ptr<korvane::Contracts>& value) {
    contracts_ = value;
    // The old connections go first; otherwise a collection that has been replaced could still
    // drive this ticker. A null value leaves the ticker bound to nothing.
    contractsLoadedConnection_.disconnect();
    contractsInvalidConnection_.disconnect();
    if (!value) return;
    contractsLoadedConnection_ = value->NoMoreContractDetails.connect([this] { onContractsLoaded(); });
    contractsInvalidConnection_ =
        value->ContractSpecifierInvalid.connect([this](const std::string& reason) { onSpecifierInvalid(reason); });
}

std::string Ticker::specifierText() const {
    const auto& spec = contracts_ ? contracts_->ContractSpecifier() : nullptr;
    return spec ? withoutLineBreaks(spec->ToString()) : std::string();
}

void Ticker::onContractsLoaded() {
    auto self = shared_from_this();
    ProviderCall call(*this);
    // An answer that comes after the ticker was stopped must not bring it back to Ready.
    if (state_ == TickerStateClosing || state_ == TickerStateStopped) return;
    // No match at all is reported in the same way as several matches.
    if (contracts_->Count() != 1) {
        notify(ApiNotifyContractSpecifierAmbiguous, "Ambiguous contract specification: " + specifierText());
        StopTicker();
        return;
    }
    auto contract = contracts_->item(platform::Variant(1));
    // Every quote is measured in ticks of this size: a size of 0 or less would divide by zero on the
    // first quote, so such a contract is refused here.
    if (!(contract->TickSize() > 0)) {
        notify(ApiNotifyContractDetailsInvalid,
               "Invalid contract details: tick size must be greater than 0: " + specifierText());
        StopTicker();
        return;
    }
    contract_ = contract;
    setState(TickerStateReady);
    // A study made early carries the specifier text as its name and tick size 0 on its price
    // inputs; both are corrected here. The volume input has tick size 1 from the start.
    if (inputStudy_) {
        inputStudy_->name(contract_->specifier()->localSymbol());
        studyManager_->setInputTicksize(bidInput_, contract_->TickSize());
        studyManager_->setInputTicksize(askInput_, contract_->TickSize());
        studyManager_->setInputTicksize(tradeInput_, contract_->TickSize());
        // Made before the contract, the study had no session to follow; it has one now, and without
        // it the ticker would see no session start and never reset its session volume.
        if (!session_) followSession(inputStudy_->session());
    }
    if (loadOnly_) {
        contractReady();
        return;
    }
    if (replaying_) {
        if (replayController_) replayController_->Contract(contract_);
        contractReady();
        // Until this state is set, enter() turns ticks away.
        setState(TickerStateRunning);
        return;
    }
    contractReady();
    if (state_ != TickerStateReady) return; // the set-up stopped the ticker
    auto root = root_.lock();
    if (root) {
        reader_ = root->ServiceProviders()->CreateRealtimeDataReader(platform::libraryKey, self, self);
    }
    if (reader_) {
        const int32_t mode = depthMode();
        reader_->StartData(std::dynamic_pointer_cast<korvanesp::IContract>(contract_), mode);
        setState(TickerStateRunning);
    } else {
        // Reached when no provider supplies a reader, and also when the root is already gone.
        notify(ApiNotifyNoRealtimeDataSource, "Can't create realtime data reader");
        StopTicker();
    }
}

void Ticker::onSpecifierInvalid(const std::string& reason) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    notify(ApiNotifyContractSpecifierInvalid, reason + ": " + specifierText());
    StopTicker();
}

// Common to loaded, replayed and live tickers. The order matters towards the end: setUpWriter()
// may give up recording, and the depth check after it relies on the result.
void Ticker::contractReady() {
    studyManager_->setSessionTimes(contract_->sessionStartTime(), contract_->sessionEndTime());
    if (!inputStudy_) setUpInputStudy();
    if (timeframes_) timeframes_->Contract(platform::libraryKey, contract_);
    priceFormatString_ = contract_->priceFormatString();
    // Stays -1 for formats that are not plain zeros, which sends prices to the general formatter.
    fixedDecimals_ = -1;
    if (priceFormatString_ == "0") {
        fixedDecimals_ = 0;
    } else if (priceFormatString_.size() > 2 && priceFormatString_.compare(0, 2, "0.") == 0 &&
               priceFormatString_.find_first_not_of('0', 2) == std::string::npos && priceFormatString_.size() < 12) {
        // The length less the leading "0." gives the decimals: "0.00" has 4 characters, so 2
        // decimals. The size limit above allows at most 9.
        fixedDecimals_ = static_cast<int32_t>(priceFormatString_.size()) - 2;
    }
    // 0.03125 is 1/32, which a double holds exactly, so the equality test is reliable.
    thirtySeconds_ = contract_->TickSize() == 0.03125;
    setUpOrderSubmitters();
    if (writeToTickFile_) setUpWriter();
    if (includeMarketDepthInTickfile_ && !writer_) {
        // Depth to a file needs a file: recording depth is given up, and said so, rather than writing
        // every depth update to a writer that does not exist.
        includeMarketDepthInTickfile_ = false;
        notify(ApiNotifyCantWriteToTickfileDataStore,
               "Can't write market depth to tickfile: no output tickfile for this ticker");
    }
    // The depth cells are also needed when nobody asked for depth events but depth is recorded.
    if (domEventsRequired_ != DOMNoEvents || includeMarketDepthInTickfile_) startLadders();
}

void Ticker::setUpOrderSubmitters() {
    auto self = shared_from_this();
    auto root = root_.lock();
    if (!root) return;
    const auto& providers = root->ServiceProviders();
    if (positionManager_) {
        positionManager_->Ticker(platform::libraryKey, self);
        std::shared_ptr<korvanesp::IOrderSubmitter> submitter;
        if (!simulatedOrders_) {
            submitter = providers->CreateOrderSubmitter(platform::libraryKey, positionManager_, contract_);
            if (!submitter) {
                // Switches the ticker over to simulation, which makes the block after this one
                // supply the submitter. That block is therefore a separate test and not an else.
                simulatedOrders_ = true;
                notify(ApiNotifyNonSpecificNotification,
                       "No live order submission provider: orders for this ticker are simulated");
            } else {
                positionManager_->simulated(platform::libraryKey, false);
                positionManager_->OrderSubmitter(platform::libraryKey, submitter);
            }
        }
        if (simulatedOrders_) {
            submitter = providers->CreateSimulatedOrderSubmitter(platform::libraryKey, positionManager_, contract_);
            positionManager_->simulated(platform::libraryKey, true);
            positionManager_->OrderSubmitter(platform::libraryKey, submitter);
        }
    }
    // The dummy manager gets a simulated submitter even when the ticker's real orders go out live.
    if (dummyPositionManager_) {
        dummyPositionManager_->dummy(platform::libraryKey, true);
        dummyPositionManager_->Ticker(platform::libraryKey, self);
        dummyPositionManager_->OrderSubmitter(
            platform::libraryKey,
            providers->CreateSimulatedOrderSubmitter(platform::libraryKey, dummyPositionManager_, contract_));
    }
}

std::shared_ptr<indicore::InputStudy> Ticker::inputStudy() {
    if (!inputStudy_) setUpInputStudy();
    return inputStudy_;
}

void Ticker::setUpInputStudy() {
    // Stays 0 while there is no contract; onContractsLoaded() puts in the real tick size later.
    double tickSize = 0;
    std::shared_ptr<indicore::Study> study;
    if (contract_) {
        study = studyManager_->addSource(contract_->specifier()->localSymbol());
        tickSize = contract_->TickSize();
    } else {
        // Without a contract the specifier is the only source of a name, so its absence is an
        // error.
        if (!contracts_ || !contracts_->ContractSpecifier())
            platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Korvane25.Ticker::inputStudy");
        study = studyManager_->addSource(contracts_->ContractSpecifier()->ToString());
    }
    inputStudy_ = std::dynamic_pointer_cast<indicore::InputStudy>(study);
    // Without a contract there is no session to follow yet; onContractsLoaded() catches up on
    // that.
    if (contract_) followSession(inputStudy_->session());
    bidInput_ = studyManager_->addInput(study, InputNameBid(), "Bid prices", indicore::InputTypeReal, false, tickSize);
    askInput_ = studyManager_->addInput(study, InputNameAsk(), "Ask prices", indicore::InputTypeReal, false, tickSize);
    tradeInput_ =
        studyManager_->addInput(study, InputNameTrade(), "Trade prices", indicore::InputTypeReal, true, tickSize);
    volumeInput_ = studyManager_->addInput(study, InputNameVolume(), "Volume", indicore::InputTypeInteger, false, 1);
}

// Replaces whatever session was followed before; null just ends the following.
void Ticker::followSession(const std::shared_ptr<periodix::Session>& session) {
    session_ = session;
    sessionStartedConnection_.disconnect();
    sessionEndedConnection_.disconnect();
    if (!session) return;
    sessionStartedConnection_ = session->SessionStarted.connect([this](periodix::SessionEvent&) {
        // Both fields go back to 0 together, since the offset only has meaning against the old
        // sum. volumeSeen_ stays set, so the session's first total is compared with 0 and not
        // taken as a new base: a total of 300 gives an excess of 300.
        accumulatedVolume_ = 0;
        volumeOffset_ = 0;
        tradingSessionStarted();
    });
    sessionEndedConnection_ = session->sessionEnded.connect([this](periodix::SessionEvent&) { tradingSessionEnded(); });
}

} // namespace korvane
