// Draws a chart model with QPainter: regions stacked, each with its background, period backgrounds, grid,
// series lowest layer first, title and value axis, and the time axis beneath them. It only reads the model,
// so that what is drawn follows from the model's state and geometry alone; the widget and the benchmarks
// paint through it. Working room (polylines, label text) is kept between paints, so a paint once warm
// takes no heap memory of its own. UI thread only.
#pragma once
#include "platform/Date.h"
#include "vistrel/ChartModel.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace vistrel {

class ChartPainter {
public:
    explicit ChartPainter(const ChartModel& model);

    // Pixels of the time axis strip under the view.
    int timeAxisHeight() const { return timeAxisHeight_; }
    void palette(const QPalette& value) { palette_ = value; }
    const QPalette& palette() const { return palette_; }
    QFont font() const { return font_; }

    // Paints the part of the chart inside clip (view coordinates; the time axis lies below the view),
    // leaving the painter unclipped.
    void paint(QPainter& painter, const QRect& clip);
    // The same through a kept image of the rectangle's size, whose edges do the clipping, then copied to
    // the painter: the way to repaint small parts often, as Qt's clipping costs heap memory each time.
    void paintInto(QPainter& painter, const QRect& rect);
    // The time axis strip, as a rectangle of the view's coordinates.
    QRect timeAxisRect() const;

    // The pixels the value axis needs for the widest label a region can show over its visible scale (its
    // grid values, its last value and the crosshair's, figures taken at their widest); 0 with no region.
    int valueAxisRoom();

    // The part of a region's value axis (a rectangle of the whole axis of one region) that a change of its
    // last value repaints: the rows of its box as last drawn and as it is now, with the labels they cover;
    // all of it when the box was never drawn, none when there is no box either time.
    QRect valueAxisDamage(const QRect& axis) const;

    // The pointer overlay: lines through (x, y) and the time and value at it on the axes, the value rounded
    // to the region's price step where it has one. Axis labels its boxes would cover are hidden.
    void paintCrosshair(QPainter& painter, QPoint at);
    // The rectangles the overlay at a point covers, for repainting them when it moves.
    void crosshairRects(QPoint at, std::vector<QRect>& out) const;

    QColor colour(int32_t value) const;

private:
    void paintIn(QPainter& p, const QRect& clip, const QRect& device);
    // Clips to r, or clips not at all where r holds the whole device.
    void clipTo(QPainter& p, const QRect& r);
    void paintRegion(QPainter& p, const ModelRegion& region, const QRect& clip);
    void paintBars(QPainter& p, const ModelRegion& region, const BarSeries& bars, int32_t from, int32_t to);
    void paintDataPoints(QPainter& p, const ModelRegion& region, const DataPointSeries& points, int32_t from,
                         int32_t to);
    void paintLines(QPainter& p, const ModelRegion& region, const LineSeries& lines, const QRect& clip);
    void paintTexts(QPainter& p, const ModelRegion& region, const TextSeries& texts, const QRect& clip);
    void paintValueAxis(QPainter& p, const ModelRegion& region);
    void paintGridText(QPainter& p, const ModelRegion& region, const QRect& clip);
    void paintTimeAxis(QPainter& p, const QRect& clip);
    // The last value's box on the value axis, kept inside the region, and the value; empty when the region
    // shows none.
    QRect lastValueBox(const ModelRegion& region, double& last) const;
    // The region's background, or the chart's where the region has none.
    QColor backColour(const ModelRegion& region) const;
    // A box of the value axis centred on y, kept inside the region's band.
    QRect valueBox(const ModelRegion& region, int y) const;
    // The room of the grid label at y on the value axis, and whether it is drawn: whole inside the band and
    // clear of the last value's box.
    QRect gridLabelRect(int y) const;
    bool gridLabelShown(const ModelRegion& region, const QRect& label, const QRect& lastBox) const;

    // The time labels fall on round clock times: every so many seconds (a day and a week among them) or
    // months, the least step that keeps the labels apart.
    struct TimeStep {
        int64_t seconds = 60;
        int32_t months = 0;
    };
    TimeStep timeStep() const;
    double periodSeconds() const;
    // Calls f(n, its start) for every period from..to that starts a step of the time labels: the
    // first period of each step, which after a gap need not be on a round time, and the very first period
    // only when it is.
    template <class F> void forEachTimeLabel(int32_t from, int32_t to, const TimeStep& step, F&& f) const;
    // Calls f(x, text) for each label the time axis shows, left to right.
    template <class F> void forEachTimeAxisLabel(F&& f);

    // A value or time as label text, written into the kept buffer (valid till the next call).
    std::string_view valueText(const ModelRegion& region, double value);
    std::string_view valueText(double value, int decimals);
    // The decimals of a region's values: those of its price step, else of a tenth of its grid step.
    int valueDecimals(const ModelRegion& region) const;
    std::string_view timeText(platform::Date time, bool withDate);
    std::string_view timeLabelText(const platform::DateParts& d, const TimeStep& step, bool withDate);
    void drawLabel(QPainter& p, std::string_view text, const QRect& box, const QColor& fill, const QColor& ink,
                   int flags);
    struct Glyphs;
    const Glyphs& glyphsFor(const QColor& ink);
    void drawAscii(QPainter& p, std::string_view text, const QRect& box, const QColor& ink, int flags);
    int asciiWidth(std::string_view text) const;
    // The width of a number's text with every figure as wide as the widest: the room any value of as many
    // figures needs.
    int figuresWidth(std::string_view text) const;
    const QPen& pen(const QColor& colour, int32_t thickness, int32_t lineStyle = LineSolid);
    double lastValue(const ModelRegion& region, bool& found) const;

    const ChartModel& model_;
    QPalette palette_;
    QFont font_;
    QFontMetrics metrics_;
    int timeAxisHeight_;
    std::vector<QPointF> polyline_;
    std::vector<QLineF> segments_;
    std::vector<double> grid_;
    std::array<char, 64> chars_{};
    static constexpr int FirstGlyph = 32;
    static constexpr int LastGlyph = 126;
    std::array<int, LastGlyph - FirstGlyph + 1> advance_{}; // of the font, per character
    int widestFigure_ = 0;
    static constexpr size_t MaxInks = 8;
    static constexpr size_t MaxPens = 32;
    struct Glyphs {
        QRgb ink = 0;
        QImage image;
        std::array<int, LastGlyph - FirstGlyph + 1> offset{};
        std::array<int, LastGlyph - FirstGlyph + 1> advance{};
    };
    std::vector<Glyphs> glyphs_;
    std::vector<QPen> pens_;
    static constexpr size_t MaxScratch = 4;
    struct Scratch {
        QImage image;
        std::unique_ptr<QPainter> painter;
        uint64_t used = 0;
    };
    std::vector<std::unique_ptr<Scratch>> scratch_; // held apart: each painter points at its image
    uint64_t uses_ = 0;
    QRect device_; // the painter's device in view coordinates, while painting
    // Where each region's last value box was drawn last (empty: none), for repainting only its rows.
    void keepBox(const ModelRegion& region, const QRect& box);
    static constexpr size_t MaxBoxes = 16;
    std::vector<std::pair<const ModelRegion*, QRect>> boxes_;
};

} // namespace vistrel
