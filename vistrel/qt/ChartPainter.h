// Draws a chart model with QPainter: regions stacked, each with its background, period backgrounds, grid,
// series lowest layer first, title and value axis, and the time axis beneath them. It only reads the model,
// so that what is drawn follows from the model's state and geometry alone; the widget and the benchmarks
// paint through it. Working room (polylines, label text) is kept between paints, so a paint once warm
// takes no heap memory of its own. UI thread only.
#pragma once
#include "vistrel/ChartModel.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLine>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace vistrel {

class ChartPainter {
public:
    explicit ChartPainter(const ChartModel& model);

    // Pixels of the time axis strip under the view.
    int timeAxisHeight() const { return timeAxisHeight_; }
    void palette(const QPalette& value) { palette_ = value; }
    const QPalette& palette() const { return palette_; }
    QFont font() const { return font_; }

    // Paints the part of the chart inside clip (view coordinates; the time axis lies below the view).
    // The painter's clip is set and left as found.
    void paint(QPainter& painter, const QRect& clip);
    // The time axis strip, as a rectangle of the view's coordinates.
    QRect timeAxisRect() const;

    // The pointer overlay: lines through (x, y) and the time and value at it on the axes.
    void paintCrosshair(QPainter& painter, QPoint at);
    // The rectangles the overlay at a point covers, for repainting them when it moves.
    void crosshairRects(QPoint at, std::vector<QRect>& out) const;

    QColor colour(int32_t value) const;

private:
    void paintRegion(QPainter& p, const ModelRegion& region, const QRect& clip);
    void paintBars(QPainter& p, const ModelRegion& region, const BarSeries& bars, int32_t from, int32_t to);
    void paintDataPoints(QPainter& p, const ModelRegion& region, const DataPointSeries& points, int32_t from,
                         int32_t to);
    void paintLines(QPainter& p, const ModelRegion& region, const LineSeries& lines);
    void paintTexts(QPainter& p, const ModelRegion& region, const TextSeries& texts);
    void paintValueAxis(QPainter& p, const ModelRegion& region);
    void paintTimeAxis(QPainter& p, const QRect& clip);
    int32_t labelStride() const;
    // A value or time as label text, written into the kept buffers.
    const QString& valueText(const ModelRegion& region, double value);
    const QString& timeText(platform::Date time, bool withDate);
    void drawLabel(QPainter& p, const QString& text, const QRect& box, const QColor& fill, const QColor& ink,
                   int flags);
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
    QString text_;
};

} // namespace vistrel
