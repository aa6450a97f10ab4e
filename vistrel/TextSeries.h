// A series of texts held in one vector in order of addition; ChartText is a light handle to one. A text is
// drawn once it has a position, displaced by its offset (centimetres, y upward) when it has one.
#pragma once
#include "vistrel/ChartPoint.h"
#include "vistrel/ChartStyles.h"
#include "vistrel/Series.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vistrel {

class TextSeries;

struct TextRecord {
    std::string text;
    ChartPoint position;
    std::shared_ptr<ChartDimension> offset;
    uint32_t style = 0; // 0: the series' style
    bool placed = false;
};

class ChartText {
public:
    ChartText() = default;
    ChartText(std::shared_ptr<TextSeries> series, size_t index) : series_(std::move(series)), index_(index) {}

    const std::string& text() const { return record().text; }
    void text(const std::string& value);
    ChartPoint position() const { return record().position; }
    void position(const ChartPoint& p);
    // Shared, as a value configuration shares it: a later change of the object moves the text.
    std::shared_ptr<ChartDimension> offset() const { return record().offset; }
    void offset(const std::shared_ptr<ChartDimension>& value);
    bool valid() const { return series_ != nullptr; }

private:
    const TextRecord& record() const;
    TextRecord* edit();
    std::shared_ptr<TextSeries> series_;
    size_t index_ = 0;
};

class TextSeries : public Series, public std::enable_shared_from_this<TextSeries> {
public:
    explicit TextSeries(const TextStyle& style);

    // A new text drawn with the series' style, or the one given. flags: none is defined.
    ChartText add(int32_t flags = 0, const std::shared_ptr<TextStyle>& style = nullptr);
    int32_t count() const { return static_cast<int32_t>(texts_.size()); }
    std::shared_ptr<TextStyle> style() const { return styles_.front()->clone(); }

    // For renderers.
    const std::vector<TextRecord>& records() const { return texts_; }
    const TextStyle& styleOf(const TextRecord& r) const { return *styles_[r.style]; }

private:
    friend class ChartText;
    void changed() {
        if (owner_) owner_->regionChanged();
    }
    std::vector<TextRecord> texts_;
    std::vector<std::shared_ptr<const TextStyle>> styles_;
};

} // namespace vistrel
