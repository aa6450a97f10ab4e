// The value record that a publisher reuses for every value it passes on, so that a warm pass allocates
// nothing. A pass that starts while another is running (a receiver publishing back into its source) gets
// a record of its own. Between passes the record keeps neither a source nor a value alive: the publisher
// may own what the record would otherwise hold. Library-only.
#pragma once
#include "platform/Variant.h"
#include "studies/framework/StudyRecords.h"

namespace indicore {

class ReusedEventRecord {
public:
    // fill(record) sets the record up, deliver(record) passes it on.
    template <class Fill, class Deliver> void pass(Fill&& fill, Deliver&& deliver) {
        if (depth_ > 0) {
            StudyValueEvent own;
            fill(own);
            deliver(own);
            return;
        }
        ++depth_;
        struct Guard {
            ReusedEventRecord& owner;
            [[gnu::always_inline]] ~Guard() {
                --owner.depth_;
                if (owner.record_.source) owner.record_.source.reset();
                releaseValue(owner.record_);
            }
        } guard{*this};
        fill(record_);
        deliver(record_);
    }

private:
    StudyValueEvent record_;
    int depth_ = 0;
};

} // namespace indicore
