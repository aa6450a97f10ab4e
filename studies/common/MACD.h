// MACD on one numeric input: the difference between a short and a long moving average ("MACD"), an
// average of that difference ("MACD signal") and the difference of the two ("MACD hist"); each bar's
// move classified against the previous bar ("Strength", one of MACDStrengths) with a count of the bars
// it has held ("Strength count"); and, once the input's tick size is known, the two prices at which the
// new bar's MACD and histogram would both rise above ("MACD upper balance") or both fall below ("MACD
// lower balance") the previous bar's, searched tick by tick at the start of every bar. Made by the
// library entry; user-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "studies/common/Averagers.h"
#include "studies/framework/StudyBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {
class StudyValueCache;
}

namespace indicata {

class MovingAverage;

enum MACDStrengths : int32_t {
    MACDConfirmedWeakness = -2,
    MACDPotentialWeakness = -1,
    MACDNoStrength = 0,
    MACDPotentialStrength = 1,
    MACDConfirmedStrength = 2,
};

class MACD : public indicore::StudyBase {
public:
    // The cached "MACD" at ref (a member cannot take the class's own name).
    indicore::StudyValue macd(int32_t ref = 0) const;
    // The record at ref with its value replaced by the comparison with ref - 1 (empty counting as 0).
    indicore::StudyValue MACDDown(int32_t ref = 0) const;
    indicore::StudyValue MACDHist(int32_t ref = 0) const;
    indicore::StudyValue MACDHistDown(int32_t ref = 0) const;
    indicore::StudyValue MACDHistUp(int32_t ref = 0) const;
    indicore::StudyValue MACDLowerBalance(int32_t ref = 0) const;
    indicore::StudyValue MACDSignal(int32_t ref = 0) const;
    indicore::StudyValue MACDUp(int32_t ref = 0) const;
    indicore::StudyValue MACDUpperBalance(int32_t ref = 0) const;
    indicore::StudyValue strength(int32_t ref = 0) const;
    indicore::StudyValue strengthCount(int32_t ref = 0) const;

    // Records the tick size of "Input" (exact case): the step of the balance searches.
    void setInputTicksize(const std::string& inputName, double tickSize) override;

    // library-only: the trial prices the balance searches have tried since the study was made.
    int64_t balanceTrials(platform::LibraryKey) const { return mBalanceTrials; }

    // A search gives up after this many trials and keeps the balance it had.
    static constexpr int32_t kMaximumTrialsPerSearch = 10000;

protected:
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    void customNotify(indicore::StudyValueEvent& ev) override;
    int32_t customNumberOfBarsRequired() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    struct Number;
    // What a value leaves in mMACD and mHist, handed on as made rather than read back.
    struct Outcome;
    void calculateMACD(int32_t barNumber, bool empty, double value);
    Outcome calculateMACD(int32_t barNumber, const platform::Variant& value);
    void trial(double price, const indicore::StudyValueEvent& ev);
    bool canSearch(const indicore::StudyValueEvent& ev) const;
    void findLowerBalance(double start, const indicore::StudyValueEvent& ev);
    void findUpperBalance(double start, const indicore::StudyValueEvent& ev);
    indicore::StudyValue compared(const indicore::StudyValueCache& cache, int32_t ref, int sign) const;
    // A Double or nothing yet (Empty), held without a Variant.
    struct Number {
        double value = 0;
        bool has = false;
        Number& operator=(double v) {
            value = v;
            has = true;
            return *this;
        }
    };
    struct Outcome {
        Number macd;
        Number hist;
    };
    // A Long or nothing yet (Empty), held without a Variant; nothing holds 0 as its value.
    struct Whole {
        int32_t value = 0;
        bool has = false;
        Whole& operator=(int32_t v) {
            value = v;
            has = true;
            return *this;
        }
    };

    int32_t mShortPeriods = 0;
    int32_t mLongPeriods = 0;
    int32_t mSmoothingPeriods = 0;
    detail::InnerAverage mShortMA;
    detail::InnerAverage mLongMA;
    detail::InnerAverage mSignalMA;
    // The long average as a study of its own, fed nothing: the bars it would need.
    std::shared_ptr<indicore::Study> mLongMAStudy;
    std::string mMovAvgType;
    Number mMACD;
    Number mPrevMACD;
    Number mSignal;
    Number mHist;
    Number mPrevHist;
    Number mUpperBalance;
    Number mLowerBalance;
    Whole mStrength;
    Whole mStrengthCount;
    // The newest two rows of the strength and strength count caches as the count compares them: an
    // empty row as 0.
    struct CountedRow {
        int32_t strength = 0;
        int32_t count = 0;
    };
    CountedRow mCountedRows[2];
    std::shared_ptr<indicore::StudyValueCache> mMACDCache;
    std::shared_ptr<indicore::StudyValueCache> mSignalCache;
    std::shared_ptr<indicore::StudyValueCache> mHistCache;
    std::shared_ptr<indicore::StudyValueCache> mUpperBalanceCache;
    std::shared_ptr<indicore::StudyValueCache> mLowerBalanceCache;
    std::shared_ptr<indicore::StudyValueCache> mStrengthCache;
    std::shared_ptr<indicore::StudyValueCache> mStrengthCountCache;
    double mTickSize = 0;
    platform::Variant mPrevValue;
    int64_t mBalanceTrials = 0;
};

} // namespace indicata
