/*
 * Edits texts through handles that hold the series and an index, so growth of the vector never
 * leaves a handle dangling. An edit through a valid handle ends in changed(), which tells the
 * region while the series is attached.
 */
#include "vistrel/TextSeries.h"

namespace vistrel {

namespace {
const TextRecord& emptyText() {
    static const TextRecord none;
    return none;
}
} // namespace

const TextRecord& ChartText::record() const {
    return series_ ? series_->texts_[index_] : emptyText();
}
TextRecord* ChartText::edit() {
    return series_ ? &series_->texts_[index_] : nullptr;
}
void ChartText::text(const std::string& value) {
    if (TextRecord* r = edit()) {
        r->text = value;
        series_->changed();
    }
}
void ChartText::position(const ChartPoint& p) {
    if (TextRecord* r = edit()) {
        r->position = p;
        r->placed = true;
        series_->changed();
    }
}
void ChartText::offset(const std::shared_ptr<ChartDimension>& value) {
    if (TextRecord* r = edit()) {
        r->offset = value;
        series_->changed();
    }
}

TextSeries::TextSeries(const TextStyle& style) {
    // Slot 0 is the series' own style, which a record's default style index of 0 selects; add()
    // appends later styles behind it.
    styles_.push_back(style.clone());
}

ChartText TextSeries::add(int32_t /*flags*/, const std::shared_ptr<TextStyle>& style) {
    TextRecord r;
    if (style) {
        styles_.push_back(style->clone());
        r.style = static_cast<uint32_t>(styles_.size() - 1);
    }
    texts_.push_back(std::move(r));
    return ChartText(shared_from_this(), texts_.size() - 1);
}

} // namespace vistrel
