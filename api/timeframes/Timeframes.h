// A ticker's timeframes. add and addHistorical validate a request, return the timeframe already made with
// the same arguments if there is one, else make, initialise and enter a new one under a key (the given one,
// or one generated from the arguments). Entries keep their places: a removed one is cleared, never reused.
// Made by the ticker, which it holds until the ticker's stop calls finish.
// User-interface thread only.
#pragma once
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "velmora/CollectionChangeListener.h"
#include "velmora/TimePeriodUnits.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

class Contract;
class KorvaneAPI;
class Ticker;
class Timeframe;
class TimeframeTickerServices;

class Timeframes : public platform::Object, public std::enable_shared_from_this<Timeframes> {
public:
    explicit Timeframes(platform::Passkey<korvane::Ticker>);
    ~Timeframes() override;

    int32_t Count() const { return count_; }
    std::shared_ptr<Timeframe> add(int32_t TimePeriod, velmora::TimePeriodUnits timePeriodUnit, const std::string& key,
                                   int32_t numberOfBarsToFetch, bool includeBarsOutsideSession = false,
                                   bool excludeCurrentbar = false, int32_t saveIntervalSeconds = 0,
                                   bool writeBidAndAskBars = false);
    void addCollectionChangeListener(std::shared_ptr<velmora::CollectionChangeListener> value) {
        listeners_.add(std::move(value));
    }
    std::shared_ptr<Timeframe> addHistorical(int32_t TimePeriod, velmora::TimePeriodUnits timePeriodUnit,
                                             const std::string& key, int32_t numberOfBarsToFetch,
                                             platform::Date fromTime = 0, platform::Date toTime = 0,
                                             bool includeBarsOutsideSession = false, int32_t saveIntervalSeconds = 0,
                                             bool writeBidAndAskBars = false);
    std::shared_ptr<Timeframe> item(const std::string& key) const;
    void remove(const std::string& key);
    void RemoveAll();
    void removeCollectionChangeListener(const velmora::CollectionChangeListener* value) { listeners_.remove(value); }

    platform::Event<const velmora::CollectionChangeEvent&> CollectionChanged;

    // library-only
    void Ticker(platform::LibraryKey, const std::shared_ptr<TimeframeTickerServices>& value) { ticker_ = value; }
    void korvaneAPI(platform::LibraryKey, std::weak_ptr<KorvaneAPI> value) { root_ = std::move(value); }
    void Contract(platform::LibraryKey, std::shared_ptr<korvane::Contract> value);
    void finish(platform::LibraryKey);
    size_t tableSize(platform::LibraryKey) const { return table_.size(); }

private:
    struct Entry {
        int32_t barLength = 0;
        velmora::TimePeriodUnits barUnit{};
        std::string key;
        std::shared_ptr<Timeframe> timeframe;
        int32_t numberOfBarsToFetch = 0;
        platform::Date fromTime = 0;
        platform::Date toTime = 0;
        bool includeBarsOutsideSession = false;
        int32_t saveIntervalSeconds = 0;
        bool writeBidAndAskBars = false;
    };
    std::shared_ptr<Timeframe> addCommon(int32_t barLength, velmora::TimePeriodUnits unit, const std::string& key,
                                         int32_t numberOfBarsToFetch, platform::Date fromTime, platform::Date toTime,
                                         bool includeBarsOutsideSession, bool excludeCurrentBar,
                                         int32_t saveIntervalSeconds, bool writeBidAndAskBars);
    void clear(Entry& e);
    void notifyChange(velmora::CollectionChangeTypes changeType, const std::shared_ptr<Timeframe>& timeframe);

    std::weak_ptr<KorvaneAPI> root_;
    // Weak: a ticker never stopped must not be kept alive by its own collection.
    std::weak_ptr<TimeframeTickerServices> ticker_;
    std::shared_ptr<korvane::Contract> contract_;
    std::vector<Entry> table_;
    int32_t count_ = 0;
    platform::ListenerList<velmora::CollectionChangeListener> listeners_;
};

// The key a timeframe gets when none is given, e.g. "5Minutes(500)S60".
std::string generateTimeframeKey(int32_t barLength, velmora::TimePeriodUnits unit, int32_t numberOfBarsToFetch,
                                 platform::Date fromTime, platform::Date toTime, bool includeBarsOutsideSession,
                                 bool excludeCurrentBar, int32_t saveIntervalSeconds, bool writeBidAndAskBars);

} // namespace korvane
