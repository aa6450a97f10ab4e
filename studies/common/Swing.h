// The significant turning points of one price stream. A swing high is a top from which the following
// bars have stayed at least the minimum swing away; a swing low the mirror image. Every point is
// published as a price ("Swing point" and the point value of its kind) and joined to the one before by a
// line whose far end follows the market until the next point is found. Points are typed major or minor
// as later points compare with them, implicit points can be inserted between two swings of one kind,
// and a trend is kept from the last two highs and lows. Points are confirmed only when a bar begins.
// Made by the library entry; user-interface thread only.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Variant.h"
#include "studies/framework/StudyBase.h"
#include "studies/framework/StudyLineBuilder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace indicore {
class StudyValueCache;
} // namespace indicore

namespace indicata {

enum SwingPointTypes : int32_t {
    SwingUnknownHigh = 0,
    SwingUnknownLow = 1,
    SwingMajorHigh = 2,
    SwingMajorLow = 3,
    SwingMinorHigh = 4,
    SwingMinorLow = 5,
};

enum TrendDirections : int32_t { TrendUnknown = 0, TrendSideways = 1, TrendUp = 2, TrendDown = 3 };

struct SwingPoint {
    platform::Variant value; // the price; empty when there is no point
    int32_t barNumber = 0;
    platform::Date barStartTime = 0;
    SwingPointTypes swingType = SwingUnknownHigh;
    platform::Date timestamp = 0;
    bool implied = false;
};

class Swing;

// A swing point as a cached or published value: a copy of the record, never the study's working one.
class SwingPointValue : public platform::Object {
public:
    explicit SwingPointValue(const indicata::SwingPoint& point) : mPoint(point) {}
    const indicata::SwingPoint& point() const { return mPoint; }

private:
    friend class Swing; // writes over a record that only its cache holds
    indicata::SwingPoint mPoint;
};

class Swing : public indicore::StudyBase {
public:
    // The highest value since the current low candidate, or the implicit high it would make.
    indicore::StudyValue HighAfterLow(bool excludingCurrentBar = false) const;
    indicore::StudyValue HighAfterLowPoint(bool excludingCurrentBar = false) const;
    indicore::StudyValue LowAfterHigh(bool excludingCurrentBar = false) const;
    indicore::StudyValue LowAfterHighPoint(bool excludingCurrentBar = false) const;
    indicore::StudyValue swingHighPoint(int32_t ref = 0) const;
    indicore::StudyValue swingHigh(int32_t ref = 0) const;
    indicore::StudyValue swingLowPoint(int32_t ref = 0) const;
    indicore::StudyValue swingLow(int32_t ref = 0) const;
    // The price of a swing point (a member cannot take the class's own name).
    indicore::StudyValue swing(int32_t ref = 0) const;
    indicore::StudyValue SwingPoint(int32_t ref = 0) const;
    TrendDirections trend() const { return mTrend; }

    // Study
    // By value name in any case: the points as prices, the lines as cached; an empty record otherwise.
    indicore::StudyValue getStudyValue(const std::string& valueName, int32_t ref) const override;
    // Records the tick size of "Input" (exact case), from which initialise derives the minimum swing.
    void setInputTicksize(const std::string& inputName, double tickSize) override;

protected:
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    void customNotify(indicore::StudyValueEvent& ev) override;
    int32_t customNumberOfBarsRequired() const override { return 0; }
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    enum class Line { All, High, Low };
    // Where the open line of each kind starts: the bar fields of its entry in the line cache.
    struct LineStart {
        int32_t barNumber = 0;
        platform::Date timestamp = 0;
        platform::Date barStartTime = 0;
    };

    void processParameters(const std::shared_ptr<knobbox::Parameters>& params);
    void confirmSwingHigh(const indicore::StudyValueEvent& ev, indicata::SwingPoint& lastHigh,
                          indicata::SwingPoint& lastLow);
    void confirmSwingLow(const indicore::StudyValueEvent& ev, indicata::SwingPoint& lastHigh,
                         indicata::SwingPoint& lastLow);
    void addImplicitSwingLow(indicata::SwingPoint& prevLow);
    void addImplicitSwingHigh(indicata::SwingPoint& prevHigh);
    void calculateTrend();

    static indicata::SwingPoint pointAt(const indicore::StudyValueCache& cache, int32_t ref);
    // A point added to or written back to its cache; the high and low caches' latest points are kept
    // beside them as well, so that no value needs to read them back.
    void addPoint(indicore::StudyValueCache& cache, const indicata::SwingPoint& point);
    void writeBack(indicore::StudyValueCache& cache, const indicata::SwingPoint& point);
    void mirror(const indicore::StudyValueCache& cache, const indicata::SwingPoint& point);
    // Ends the open line of the cache at the point and starts a new one there.
    void startLine(Line line, const indicata::SwingPoint& point);
    void endLine(Line line, const indicata::SwingPoint& point);
    void publishPoint(const std::string& valueName, const indicore::StudyValueCache& cache);
    void publishLine(Line line);
    std::optional<indicore::StudyLineBuilder>& builder(Line line);
    indicore::StudyValueCache& lineCache(Line line);
    static const std::string& lineName(Line line);
    indicore::StudyValueEvent mOutgoing; // the bar fields of the value being published
    static indicore::StudyValue priceOf(const indicore::StudyValue& record);
    static indicore::StudyValue afterPoint(const indicata::SwingPoint& chosen);
    void publish(const std::string& valueName, const platform::Variant& value, int32_t barNumber,
                 platform::Date timestamp, platform::Date barStartTime);

    double mMinimumSwing = 0;
    bool mIncludeImplicitSwingPoints = false;
    double mTickSize = 0;
    TrendDirections mTrend = TrendUnknown;
    double mHigh = 0;
    double mLow = 0;
    double mPrevHigh = 0;
    double mPrevLow = 0;
    double mPrevPrevHigh = 0;
    double mPrevPrevLow = 0;
    indicata::SwingPoint mPotentialSwingHigh;
    indicata::SwingPoint mPotentialSwingLow;
    indicata::SwingPoint mHighAfterLow;
    indicata::SwingPoint mPriorHighAfterLow;
    indicata::SwingPoint mHighAfterLowAtBarStart;
    indicata::SwingPoint mLowAfterHigh;
    indicata::SwingPoint mPriorLowAfterHigh;
    indicata::SwingPoint mLowAfterHighAtBarStart;
    std::array<LineStart, 3> mLineStarts{};
    indicata::SwingPoint mLatestHigh;
    indicata::SwingPoint mLatestLow;
    std::shared_ptr<indicore::StudyValueCache> mSwingPointCache;
    std::shared_ptr<indicore::StudyValueCache> mSwingHighPointCache;
    std::shared_ptr<indicore::StudyValueCache> mSwingLowPointCache;
    std::shared_ptr<indicore::StudyValueCache> mSwingLineCache;
    std::shared_ptr<indicore::StudyValueCache> mSwingHighLineCache;
    std::shared_ptr<indicore::StudyValueCache> mSwingLowLineCache;
    // The builders of the open lines, held here: only their lines are handed out.
    std::optional<indicore::StudyLineBuilder> mSwingLineBuilder;
    std::optional<indicore::StudyLineBuilder> mSwingHighLineBuilder;
    std::optional<indicore::StudyLineBuilder> mSwingLowLineBuilder;
    platform::Variant mPrevValue;
};

} // namespace indicata
