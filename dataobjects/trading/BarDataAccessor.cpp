/*
 * Turns requests for bars into the commands FetchBarData and WriteBarData, queues them on an
 * AccessorEngine and passes the engine's callbacks on as events. A fetch takes a new ticket; its
 * rows come back through fetched(), which keeps them for ReadBar to hand out one at a time. The
 * engine exists only once start() has run, so createBarDataAccessor calls it before giving the
 * accessor out. FetchBars sets the shared fetch state anew before it submits, and the readers
 * check that state first.
 */
#include "dataobjects/trading/BarDataAccessor.h"

#include "dataobjects/framework/ConfigStore.h"
#include "platform/Error.h"

namespace ledgerly {

using dbaccess::Command;

namespace {
// A NULL column reads as 0, so a caller of ReadBar cannot tell a missing volume from a stored 0.
int32_t asLong(const dbaccess::Value& v) {
    return v.isNull() ? 0 : static_cast<int32_t>(v.asInteger());
}
double asDouble(const dbaccess::Value& v) {
    return v.isNull() ? 0.0 : v.asReal();
}
} // namespace

BarDataAccessor::BarDataAccessor(platform::Passkey<BarDataAccessor>, int32_t instrumentId)
    : instrumentId_(instrumentId) {}

BarDataAccessor::~BarDataAccessor() {
    // Handed over rather than destroyed here: the engine's destructor drops what is queued, while
    // release() lets the writes finish.
    AccessorEngine::release(std::move(engine_));
}

std::shared_ptr<BarDataAccessor> createBarDataAccessor(platform::LibraryKey, int32_t instrumentId) {
    auto accessor = std::make_shared<BarDataAccessor>(BarDataAccessor::key(), instrumentId);
    // Not done in the constructor, because weak_from_this() gives an empty pointer until a
    // shared_ptr owns the object, and every callback would then do nothing.
    accessor->start();
    return accessor;
}

void BarDataAccessor::start() {
    // The callbacks hold the accessor weakly. A strong pointer would close a circle from accessor
    // to engine to callbacks and back, and the destructor that releases the engine would never
    // run. lock() also keeps the accessor alive while an event is being raised.
    std::weak_ptr<BarDataAccessor> weak = weak_from_this();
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
    // The engine reports on the loop of the thread that runs this line, so the accessor must be
    // created on the thread that is to receive its events.
    engine_ = std::make_unique<AccessorEngine>("BarDataAccessor", platform::EventLoop::current(), std::move(callbacks));
    engine_->start();
}

std::string BarDataAccessor::connectionString() const {
    // Reads the setting at each call, so after a change it can differ from the string the engine's
    // present connection was opened with.
    return scaffa::config().setting("connectionstring");
}

// fetched_ is never set back to false, so this raises only before the first FetchBars; a fetch
// that found no rows passes.
void BarDataAccessor::checkFetched(const char* procedure) const {
    if (!fetched_)
        throw platform::Error(platform::vberr::ObjectNotSet, std::string("Ledgerly.BarDataAccessor::") + procedure,
                              "Object variable or With block variable not set");
}

int32_t BarDataAccessor::NumberOfBars() const {
    checkFetched("NumberOfBars");
    // fetching_ is tested first because rows_ is already empty during a fetch, and 0 would look
    // like a finished fetch without bars.
    return fetching_ ? -1 : static_cast<int32_t>(rows_.size());
}

void BarDataAccessor::FetchBars(int32_t barType, int32_t barLength, int32_t NumberOfBars, platform::Date fromTime,
                                platform::Date toTime) {
    fetched_ = true;
    fetching_ = true;
    // The earlier rows go at once, so bars of the old and the new request cannot be mixed.
    rows_.clear();
    remaining_ = 0;
    Command command;
    command.CommandText = "FetchBarData";
    auto in = [](const char* name, dbaccess::DataTypeEnum type, dbaccess::Value value) {
        return Command::CreateParameter(name, type, dbaccess::adParamInput, 0, std::move(value));
    };
    // One by one: GCC 12 sees the values of a braced list as maybe uninitialised when it copies them.
    command.Parameters.reserve(6);
    command.Parameters.push_back(in("@InstrumentID", dbaccess::adInteger, instrumentId_));
    command.Parameters.push_back(in("@BarType", dbaccess::adInteger, barType));
    command.Parameters.push_back(in("@BarLength", dbaccess::adInteger, barLength));
    command.Parameters.push_back(in("@NumberRequired", dbaccess::adInteger, NumberOfBars));
    command.Parameters.push_back(in("@From", dbaccess::adDate, dbaccess::toDateTime(fromTime)));
    command.Parameters.push_back(in("@To", dbaccess::adDate, dbaccess::toDateTime(toTime)));
    // Incrementing first makes the first ticket 1, as 0 would mark the command as a write. After
    // two calls in a row ticket_ is 2, so the rows of ticket 1 are dropped when they arrive and
    // only those of ticket 2 are kept.
    engine_->submit(std::move(command), ++ticket_);
}

void BarDataAccessor::fetched(uint64_t ticket, dbaccess::ResultSet& rows) {
    if (ticket != ticket_) return; // a later fetch replaced this one
    rows_ = std::move(rows.rows);
    remaining_ = rows_.size(); // the cursor stands on the last row
    // Cleared before the event is raised: a handler of BarsFetched that calls ReadBar or
    // NumberOfBars would otherwise get false or -1.
    fetching_ = false;
    // Keeps the accessor alive until the handlers return, even if one of them lets go of the last
    // outside reference.
    auto self = shared_from_this();
    BarsFetched();
}

bool BarDataAccessor::ReadBar(platform::Date& timestamp, int32_t& barType, int32_t& barLength, double& openPrice,
                              double& highPrice, double& lowPrice, double& closePrice, int32_t& volume,
                              int32_t& tickVolume, int32_t& openInterest) {
    checkFetched("ReadBar");
    if (fetching_ || remaining_ == 0) return false;
    // Counts down before indexing: with 3 rows, remaining_ starts at 3 and the calls read rows 2,
    // 1 and 0; the next call finds 0 and returns false with the caller's variables untouched. The
    // columns are taken by position, so the order in which FetchBarData returns them must match
    // the lines below.
    const auto& row = rows_[--remaining_];
    timestamp = dbaccess::toDate(row.at(0).asDateTime());
    barType = asLong(row.at(1));
    barLength = asLong(row.at(2));
    openPrice = asDouble(row.at(3));
    highPrice = asDouble(row.at(4));
    lowPrice = asDouble(row.at(5));
    closePrice = asDouble(row.at(6));
    volume = asLong(row.at(7));
    tickVolume = asLong(row.at(8));
    openInterest = asLong(row.at(9));
    return true;
}

void BarDataAccessor::WriteBar(platform::Date timestamp, int32_t barType, int32_t barLength, double openPrice,
                               double highPrice, double lowPrice, double closePrice, int32_t volume, int32_t tickVolume,
                               int32_t openInterest) {
    Command command;
    command.CommandText = "WriteBarData";
    auto in = [](const char* name, dbaccess::DataTypeEnum type, dbaccess::Value value) {
        return Command::CreateParameter(name, type, dbaccess::adParamInput, 0, std::move(value));
    };
    // One by one: GCC 12 sees the values of a braced list as maybe uninitialised when it copies them.
    command.Parameters.reserve(11);
    command.Parameters.push_back(in("@InstrumentID", dbaccess::adInteger, instrumentId_));
    command.Parameters.push_back(in("@BarType", dbaccess::adInteger, barType));
    command.Parameters.push_back(in("@BarLength", dbaccess::adInteger, barLength));
    command.Parameters.push_back(in("@DateAndTime", dbaccess::adDate, dbaccess::toDateTime(timestamp)));
    command.Parameters.push_back(in("@OpenPrice", dbaccess::adDouble, openPrice));
    command.Parameters.push_back(in("@HighPrice", dbaccess::adDouble, highPrice));
    command.Parameters.push_back(in("@LowPrice", dbaccess::adDouble, lowPrice));
    command.Parameters.push_back(in("@ClosePrice", dbaccess::adDouble, closePrice));
    command.Parameters.push_back(in("@Volume", dbaccess::adInteger, volume));
    command.Parameters.push_back(in("@TickVolume", dbaccess::adInteger, tickVolume));
    command.Parameters.push_back(in("@OpenInterest", dbaccess::adInteger, openInterest));
    // Submitted without a ticket, which marks it as a write. The call returns before the bar is
    // stored, and a failure arrives later through Error. The state of a fetch is not touched, so
    // bars may be written between reads.
    engine_->submit(std::move(command));
}

} // namespace ledgerly
