// The value record that a publisher reuses for every value it passes on, so that a warm pass allocates
// nothing. A pass that starts while another is running (a receiver publishing back into its source) gets
// a record of its own. Between passes the record keeps neither a source nor a value alive: the publisher
// may own what the record would otherwise hold. Library-only.
#pragma once
#include "platform/Variant.h"
#include "studies/framework/Inlining.h"
#include "studies/framework/StudyRecords.h"

namespace indicore {

class ReusedEventRecord {
public:
    // fill(record) sets the record up, deliver(record) passes it on.
    template <class Fill, class Deliver> void pass(Fill&& fill, Deliver&& deliver) {
        if (!idle()) {
            StudyValueEvent own;
            fill(own);
            deliver(own);
            return;
        }
        Use use(*this);
        fill(use.record());
        deliver(use.record());
    }

    // Whether no pass is using the record.
    bool idle() const noexcept { return depth_ == 0; }
    // The record for a pass that the caller runs itself, while the record is idle; the record is emptied
    // again when the use ends.
    class Use {
    public:
        INDICORE_INLINING(always) explicit Use(ReusedEventRecord& owner) noexcept : owner_(owner) { ++owner_.depth_; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        INDICORE_INLINING(always) ~Use() {
            --owner_.depth_;
            if (owner_.record_.source) owner_.record_.source.reset();
            releaseValue(owner_.record_);
        }
        StudyValueEvent& record() noexcept { return owner_.record_; }

    private:
        ReusedEventRecord& owner_;
    };

private:
    StudyValueEvent record_;
    int depth_ = 0;
};

} // namespace indicore
