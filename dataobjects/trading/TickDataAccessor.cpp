/*
 * Passes fetches and writes for one instrument to an engine and hands the fetched rows out one at
 * a time. FetchData clears the old rows and submits a command with a fresh ticket; the engine's
 * callback brings the result to fetched(), which stores the rows and raises DataFetched; ReadData
 * then steps through them. Writes go through the same engine but leave the fetch state alone. The
 * engine is created in start(), so that must run before a fetch or a write.
 */
#include "dataobjects/trading/TickDataAccessor.h"

#include "dataobjects/framework/ConfigStore.h"
#include "platform/Error.h"

namespace ledgerly {

using dbaccess::Command;
using dbaccess::Value;

TickDataAccessor::TickDataAccessor(platform::Passkey<TickDataAccessor>, int32_t instrumentId)
    : instrumentId_(instrumentId) {}

// Hands the engine over instead of destroying it here, so that it can outlast the accessor.
TickDataAccessor::~TickDataAccessor() {
    AccessorEngine::release(std::move(engine_));
}

// Starting is a separate step because weak_from_this() gives an empty pointer until a shared_ptr
// owns the object, which is not yet so in the constructor.
std::shared_ptr<TickDataAccessor> createTickDataAccessor(platform::LibraryKey, int32_t instrumentId) {
    auto accessor = std::make_shared<TickDataAccessor>(TickDataAccessor::key(), instrumentId);
    accessor->start();
    return accessor;
}

// The callbacks hold the accessor weakly. The accessor owns the engine that is given them, so a
// strong pointer would form a cycle and the destructor would not run. A callback that comes after
// the accessor is gone does nothing.
void TickDataAccessor::start() {
    std::weak_ptr<TickDataAccessor> weak = weak_from_this();
    AccessorEngine::Callbacks callbacks;
    callbacks.connectFailed = [weak](int32_t number, const std::string& text) {
        if (auto self = weak.lock()) self->ConnectFailed(number, text);
    };
    callbacks.error = [weak](int32_t number, const std::string& text) {
        if (auto self = weak.lock()) self->Error(number, text);
    };
    callbacks.notReady = [weak] {
        if (auto self = weak.lock()) self->NotReady();
    };
    callbacks.ready = [weak] {
        if (auto self = weak.lock()) self->Ready();
    };
    callbacks.fetched = [weak](uint64_t ticket, dbaccess::ResultSet& rows) {
        if (auto self = weak.lock()) self->fetched(ticket, rows);
    };
    engine_ =
        std::make_unique<AccessorEngine>("TickDataAccessor", platform::EventLoop::current(), std::move(callbacks));
    engine_->start();
}

std::string TickDataAccessor::connectionString() const {
    return scaffa::config().setting("connectionstring");
}

// Rows of an earlier fetch are dropped at once, even those not yet read, and ReadData returns
// false until the new ones arrive.
void TickDataAccessor::FetchData(std::string_view Version, platform::Date fromTime, platform::Date toTime) {
    fetched_ = true;
    fetching_ = true;
    rows_.clear();
    next_ = 0;
    Command command;
    command.CommandText = "FetchTickData";
    // One by one: GCC 12 sees the values of a braced list as maybe uninitialised when it copies them.
    command.Parameters.reserve(4);
    command.Parameters.push_back(
        Command::CreateParameter("@InstrumentID", dbaccess::adInteger, dbaccess::adParamInput, 0, instrumentId_));
    command.Parameters.push_back(Command::CreateParameter("@DataVersion", dbaccess::adVarChar, dbaccess::adParamInput,
                                                          255, std::string(Version)));
    command.Parameters.push_back(Command::CreateParameter("@FromTime", dbaccess::adDate, dbaccess::adParamInput, 0,
                                                          dbaccess::toDateTime(fromTime)));
    command.Parameters.push_back(
        Command::CreateParameter("@ToTime", dbaccess::adDate, dbaccess::adParamInput, 0, dbaccess::toDateTime(toTime)));
    // The new number makes replies to earlier fetches stale: if a second fetch starts while the
    // first is out, ticket_ is 2 and the reply carrying 1 is dropped, with fetching_ still true.
    engine_->submit(std::move(command), ++ticket_);
}

void TickDataAccessor::fetched(uint64_t ticket, dbaccess::ResultSet& rows) {
    if (ticket != ticket_) return; // a later fetch replaced this one
    rows_ = std::move(rows.rows);
    next_ = 0;
    fetching_ = false;
    // Holds the accessor while the event runs, since a handler may let go of it. The state is
    // complete by now, so a handler can call ReadData or start another fetch.
    auto self = shared_from_this();
    DataFetched();
}

bool TickDataAccessor::ReadData(platform::Date& PeriodStartTime, double& BasePrice, std::vector<uint8_t>& Data) {
    if (!fetched_)
        throw platform::Error(platform::vberr::ObjectNotSet, "Ledgerly.TickDataAccessor::ReadData",
                              "Object variable or With block variable not set");
    if (fetching_ || next_ >= rows_.size()) return false;
    auto& row = rows_[next_++];
    // Columns are read by position: start, base price, data. A null price gives 0.0 and null data
    // an empty vector.
    PeriodStartTime = dbaccess::toDate(row.at(0).asDateTime());
    BasePrice = row.at(1).isNull() ? 0.0 : row[1].asReal();
    Data = row.at(2).isNull() ? std::vector<uint8_t>{} : row[2].asBlob();
    return true;
}

// Needs no accessor and sends nothing; WriteData submits the result.
dbaccess::Command makeWriteTickDataCommand(int32_t instrumentId, std::string_view version, platform::Date periodStart,
                                           double basePrice, const std::vector<uint8_t>& data) {
    Command command;
    command.CommandText = "WriteTickData";
    // One by one: GCC 12 sees the values of a braced list as maybe uninitialised when it copies them.
    command.Parameters.reserve(5);
    command.Parameters.push_back(
        Command::CreateParameter("@InstrumentID", dbaccess::adInteger, dbaccess::adParamInput, 0, instrumentId));
    command.Parameters.push_back(Command::CreateParameter("@DataVersion", dbaccess::adVarChar, dbaccess::adParamInput,
                                                          255, std::string(version)));
    command.Parameters.push_back(Command::CreateParameter("@DateAndTime", dbaccess::adDate, dbaccess::adParamInput, 0,
                                                          dbaccess::toDateTime(periodStart)));
    command.Parameters.push_back(
        Command::CreateParameter("@BasePrice", dbaccess::adDouble, dbaccess::adParamInput, 0, basePrice));
    command.Parameters.push_back(Command::CreateParameter("@Data", dbaccess::adBinary, dbaccess::adParamInput,
                                                          static_cast<int32_t>(data.size()), dbaccess::Bytes(data)));
    return command;
}

// Passes no ticket, so a write does not make a running fetch stale.
void TickDataAccessor::WriteData(std::string_view Version, platform::Date PeriodStartTime, double BasePrice,
                                 const std::vector<uint8_t>& Data) {
    engine_->submit(makeWriteTickDataCommand(instrumentId_, Version, PeriodStartTime, BasePrice, Data));
}

} // namespace ledgerly
