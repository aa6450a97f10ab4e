/*
 * Draws a chart model with QPainter: region bands with their series, the value axis, the time
 * strip and the crosshair. paint() and paintInto() both end in paintIn(), which fills the
 * background, paints the regions that meet the clip and then the time strip; paintCrosshair() is a
 * separate pass that draws over a finished picture. Pens, character pictures, scratch images and
 * point buffers are kept between calls. Texts are built in one shared buffer, and grid values in
 * one shared list, so a result has to be used before the next one is made. Time labels and
 * vertical grid lines come from the same walk over the periods, which keeps them on the same
 * columns.
 */
#include "vistrel/qt/ChartPainter.h"

#include "platform/Date.h"
#include "ui/common/Twips.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/BarSeries.h"
#include "vistrel/DataPointSeries.h"
#include "vistrel/LineSeries.h"
#include "vistrel/TextSeries.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vistrel {

namespace {

bool finite(double v) {
    return std::isfinite(v);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The value must be finite and fit an
// int, so coordinates that can be NaN are filtered before they get here.
int px(double v) {
    return static_cast<int>(std::lround(v));
}

// A style without a case of its own draws solid. LineInvisible maps to NoPen, which makes Qt draw
// no outline at all.
Qt::PenStyle penStyle(int32_t lineStyle) {
    switch (lineStyle) {
    case LineDash:
        return Qt::DashLine;
    case LineDot:
        return Qt::DotLine;
    case LineDashDot:
        return Qt::DashDotLine;
    case LineDashDotDot:
        return Qt::DashDotDotLine;
    case LineInvisible:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

// Digits of a value that keep its step visible, at most eight.
int decimalsFor(double step) {
    // Written as a negated comparison so that NaN lands here too; a step of zero, below zero or
    // infinite also gives two digits.
    if (!(step > 0.0) || !finite(step)) return 2;
    int d = 0;
    // Adds digits until the scaled step is whole. For 0.25 the tries are 0.25, 2.5 and 25, so the
    // answer is 2. The tolerance absorbs binary rounding, as 0.1 has no exact double.
    while (d < 8 && std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) > 1e-6)
        ++d;
    return d;
}

// A filled arrowhead with its tip at tip, pointing away from from.
void arrowhead(QPainter& p, QPointF from, QPointF tip, int32_t thickness, const QColor& fill, const QPen& outline) {
    const double dx = tip.x() - from.x();
    const double dy = tip.y() - from.y();
    const double len = std::hypot(dx, dy);
    // Two points in the same place give no direction, and the divisions below would be by zero.
    if (len < 1e-9) return;
    const double ux = dx / len;
    const double uy = dy / len;
    // The head grows with the line: thickness 1 gives a head 8 long and, with half of that to each
    // side below, 8 wide at its base.
    const double size = 6.0 + 2.0 * thickness;
    const QPointF base(tip.x() - ux * size, tip.y() - uy * size);
    // (-uy, ux) is the direction turned by a right angle, so the two back corners lie evenly on
    // both sides of the line.
    const QPointF head[3] = {tip, QPointF(base.x() - uy * size / 2.0, base.y() + ux * size / 2.0),
                             QPointF(base.x() + uy * size / 2.0, base.y() - ux * size / 2.0)};
    p.setPen(outline);
    p.setBrush(fill);
    p.drawPolygon(head, 3);
    // The brush is put back because later drawRect calls expect to draw outlines without a fill.
    p.setBrush(Qt::NoBrush);
}

} // namespace

// Measures the characters once, as widths are asked for on every label. The time strip's height
// also comes from the font, and since it follows from metrics_ it has to be initialised after it.
ChartPainter::ChartPainter(const ChartModel& model)
    : model_(model), font_(QFontDatabase::systemFont(QFontDatabase::GeneralFont)), metrics_(font_),
      timeAxisHeight_(metrics_.height() + 6) {
    for (int c = FirstGlyph; c <= LastGlyph; ++c)
        advance_[static_cast<size_t>(c - FirstGlyph)] = metrics_.horizontalAdvance(QLatin1Char(static_cast<char>(c)));
    // Reads the table filled just above, so it must come second. The widest figure stands in for
    // any digit where a width must not change with the number shown.
    for (char c = '0'; c <= '9'; ++c)
        widestFigure_ = std::max(widestFigure_, advance_[static_cast<size_t>(c - FirstGlyph)]);
    polyline_.reserve(1024);
    segments_.reserve(1024);
    grid_.reserve(64);
    // Room is taken up to each cache's limit, and an entry is dropped before the limit would be
    // passed, so adding one does not move the others in memory.
    glyphs_.reserve(MaxInks);
    pens_.reserve(MaxPens);
    scratch_.reserve(MaxScratch);
    boxes_.reserve(MaxBoxes);
}

// Finds or makes the pen. The reference points into pens_, where dropping the oldest shifts the
// rest, so hand it to setPen before asking for another pen.
const QPen& ChartPainter::pen(const QColor& colour, int32_t thickness, int32_t lineStyle) {
    // Qt treats width 0 as a cosmetic pen of one pixel. Raising it to 1 also makes 0 and 1 share
    // one kept pen.
    const int width = std::max(1, thickness);
    const Qt::PenStyle style = penStyle(lineStyle);
    for (const QPen& kept : pens_)
        if (kept.color() == colour && kept.width() == width && kept.style() == style) return kept;
    // Pens are shared objects: keeping the few a chart uses spares making one for every line.
    if (pens_.size() >= MaxPens) pens_.erase(pens_.begin());
    QPen& made = pens_.emplace_back(colour, width, style);
    // Qt's default square cap would run half a width past both ends of a line; a flat cap stops at
    // the points given.
    made.setCapStyle(Qt::FlatCap);
    return made;
}

// Resolves against the kept palette. Callers test isValid() on the result where a missing colour
// has to leave the background alone or give way to a fallback.
QColor ChartPainter::colour(int32_t value) const {
    return platform::toQColor(value, palette_);
}

// The strip begins at viewHeight(), directly under the regions, so the whole picture is
// viewHeight() + timeAxisHeight_ high.
QRect ChartPainter::timeAxisRect() const {
    return {0, model_.viewHeight(), model_.viewWidth(), timeAxisHeight_};
}

// Paints straight onto the painter's device, whose full area tells clipTo when a clip is needless.
// Without a device the clip itself stands in for that area.
void ChartPainter::paint(QPainter& p, const QRect& clip) {
    const QPaintDevice* device = p.device();
    paintIn(p, clip, device ? QRect(0, 0, device->width(), device->height()) : clip);
}

// Paints the rectangle into a kept image of exactly its size, then copies it to the target in one
// piece. The clip and the image then coincide, so most of the painting can run with clipping
// switched off.
void ChartPainter::paintInto(QPainter& target, const QRect& rect) {
    if (rect.isEmpty()) return;
    Scratch* scratch = nullptr;
    // Images are matched by size alone, and a new one is made just when no size matches, so two
    // kept images never share a size.
    for (const auto& s : scratch_)
        if (s->image.size() == rect.size()) scratch = s.get();
    if (!scratch) {
        if (scratch_.size() >= MaxScratch) {
            // The one least lately used gives way.
            scratch_.erase(std::min_element(scratch_.begin(), scratch_.end(),
                                            [](const auto& a, const auto& b) { return a->used < b->used; }));
        }
        // The painter holds the address of the image beside it. With the pair on the heap that
        // address stays put when scratch_ moves its entries.
        auto made = std::make_unique<Scratch>();
        made->image = QImage(rect.size(), QImage::Format_RGB32);
        made->painter = std::make_unique<QPainter>(&made->image);
        scratch = scratch_.emplace_back(std::move(made)).get();
    }
    // A rising stamp, compared above to find the image that has gone unused longest.
    scratch->used = ++uses_;
    QPainter& sp = *scratch->painter;
    // setTransform replaces the transform left from the last use instead of adding to it. For a
    // rectangle at (100, 40), chart point (100, 40) lands on image pixel (0, 0), so the code below
    // keeps chart coordinates.
    sp.setTransform(QTransform::fromTranslate(-rect.left(), -rect.top()));
    // The device area is given in chart coordinates too, as the translation above has moved the
    // image there.
    paintIn(sp, rect, rect);
    target.drawImage(rect.topLeft(), scratch->image);
}

// Sets the clip, or turns clipping off when r covers the whole device. setClipRect replaces the
// former clip, so callers must intersect r with their own clip first. device_ has to be current,
// and a null device_ is contained in nothing, which forces a real clip.
void ChartPainter::clipTo(QPainter& p, const QRect& r) {
    if (r.contains(device_)) {
        if (p.hasClipping()) p.setClipping(false);
    } else {
        p.setClipRect(r);
    }
}

void ChartPainter::paintIn(QPainter& p, const QRect& clip, const QRect& device) {
    // Has to be set before the first clipTo, which compares against it; a leftover area from
    // another target could drop a clip that is needed.
    device_ = device;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    clipTo(p, clip);
    const QColor back = colour(model_.chartBackColor());
    // With an invalid colour nothing is filled, and what the target already holds stays under the
    // chart.
    if (back.isValid()) p.fillRect(clip, back);
    for (const auto& region : model_.regions()) {
        const QRect band(0, region->top(), model_.viewWidth(), region->height());
        // The clip is narrowed to the band, so a region is not asked to paint rows that belong to
        // its neighbours.
        if (band.intersects(clip)) paintRegion(p, *region, clip & band);
    }
    if (clip.intersects(timeAxisRect())) paintTimeAxis(p, clip & timeAxisRect());
    // The painter may be kept for the next frame, so no clip is left behind on it.
    if (p.hasClipping()) p.setClipping(false);
}

// Paints one band from back to front: value axis, background, coloured periods, grid, series, grid
// texts, title and borders. Either half can be missing from the clip: a repaint of the axis alone
// skips the plot, and one of the plot alone skips the axis.
void ChartPainter::paintRegion(QPainter& p, const ModelRegion& region, const QRect& clip) {
    const RegionStyle& style = region.style();
    const int plot = model_.plotWidthPx();
    const QRect plotBand(0, region.top(), plot, region.height());
    const QRect plotClip = clip & plotBand;
    const double bar = model_.barWidthPx();
    // One period more on both sides than the clip touches, since a bar centred just outside can
    // still reach into it, and then held to the visible periods.
    int32_t from = std::max(model_.firstVisiblePeriod(), model_.periodAtX(plotClip.left()) - 1);
    int32_t to = std::min(model_.lastVisiblePeriod(), model_.periodAtX(plotClip.right()) + 1);

    // The value axis first: lines and texts allowed out of the plot area lie over it.
    const QRect axis(plot, region.top(), model_.viewWidth() - plot, region.height());
    if (clip.intersects(axis)) {
        clipTo(p, clip & axis);
        paintValueAxis(p, region);
    }
    if (plotClip.isEmpty()) {
        // Only the axis: lines and texts that may run into it are drawn again over it.
        for (const SeriesEntry& e : region.series()) {
            if (e.lines) paintLines(p, region, *e.lines, clip);
            if (e.texts) paintTexts(p, region, *e.texts, clip);
        }
    } else {
        clipTo(p, plotClip);
        const QColor back = colour(style.backColor());
        if (back.isValid()) p.fillRect(plotClip, back);
        // Width is taken from two rounded edges, not rounded by itself, so columns one bar apart
        // meet without a gap. With bar 2.5 and centres 10 and 12.5, the edges are 9 to 11 and 11
        // to 14.
        for (int32_t n = from; n <= to; ++n) {
            const int32_t c = region.periodBackgroundColor(n);
            if (c == NoColor) continue;
            const double x = model_.periodX(n);
            p.fillRect(QRect(px(x - bar / 2.0), region.top(), std::max(1, px(x + bar / 2.0) - px(x - bar / 2.0)),
                             region.height()),
                       colour(c));
        }
        if (style.hasGrid()) {
            const QColor grid = colour(style.gridColor());
            if (grid.isValid()) {
                p.setPen(pen(grid, 1));
                // Refills the shared grid_ list; nothing inside the loop below may ask for grid
                // values again.
                model_.gridValues(region, grid_);
                for (const double v : grid_) {
                    const int y = px(model_.valueY(region, v));
                    p.drawLine(plotClip.left(), y, plotClip.right(), y);
                }
                // The same walk and step as the time strip's labels, so a vertical line stands at
                // the period that a label marks.
                forEachTimeLabel(from, to, timeStep(), [&](int32_t n, platform::Date) {
                    const int x = px(model_.periodX(n));
                    p.drawLine(x, region.top(), x, region.top() + region.height() - 1);
                });
            }
        }
        for (const SeriesEntry& e : region.series()) {
            if (e.bars) {
                // The range is also cut to the periods the series has, so a series shorter than
                // the view costs no empty lookups.
                paintBars(p, region, *e.bars, std::max(from, e.bars->firstPeriod()),
                          std::min(to, e.bars->lastPeriod()));
            } else if (e.dataPoints) {
                // A line needs the point before the first column to reach into it.
                paintDataPoints(p, region, *e.dataPoints, std::max(from - 1, e.dataPoints->firstPeriod()),
                                std::min(to + 1, e.dataPoints->lastPeriod()));
            } else if (e.lines) {
                paintLines(p, region, *e.lines, clip);
                // paintLines sets a clip of its own for the lines it draws, possibly reaching over
                // the value axis. Without this the next series could run onto the axis.
                clipTo(p, plotClip);
            } else if (e.texts) {
                paintTexts(p, region, *e.texts, clip);
                // As after lines: the clip set for a text must not carry over to the next series.
                clipTo(p, plotClip);
            }
        }
        // The title's room, guessed wide, so that repainting a column far from it lays out no text.
        const double titleScale =
            region.titleFont() ? region.titleFont()->size() / std::max(1.0, font_.pointSizeF()) : 1.0;
        // The title's size is counted in UTF-8 bytes, which are at least as many as its
        // characters, so the guess errs wide. Ten bytes, a widest character of 12 pixels and a
        // scale of 2 give 8 + 240 = 248 pixels.
        const QRect titleRoom(
            0, region.top(),
            8 + static_cast<int>(static_cast<double>(region.title().size()) * metrics_.maxWidth() * titleScale),
            4 + static_cast<int>(2.0 * metrics_.height() * titleScale));
        // Comes after the series, so the figures stay readable on top of them.
        if (style.hasGridText()) paintGridText(p, region, plotClip);
        if (!region.title().empty() && plotClip.intersects(titleRoom)) {
            const QColor ink = colour(region.titleColor());
            QFont f = font_;
            if (const auto& tf = region.titleFont()) {
                f = QFont(QString::fromStdString(tf->name()));
                f.setPointSizeF(tf->size());
                f.setBold(tf->bold());
                f.setItalic(tf->italic());
                f.setUnderline(tf->underline());
            }
            p.setFont(f);
            const QString title = QString::fromStdString(region.title());
            const QRect room(4, region.top() + 2, plot - 8, region.height() - 4);
            // On the region's colour, so that no series runs through it.
            const QRect backing = QFontMetrics(f).boundingRect(room, Qt::AlignLeft | Qt::AlignTop, title);
            // Cut to the plot, because the backing of a long title could otherwise be measured
            // past it.
            p.fillRect(backing.adjusted(-2, -1, 2, 1) & plotBand, backColour(region));
            p.setPen(pen(ink.isValid() ? ink : QColor(Qt::black), 1));
            p.drawText(room, Qt::AlignLeft | Qt::AlignTop, title);
            p.setFont(font_);
        }
    }
    // The border between regions.
    clipTo(p, clip);
    // Drawn with the clip widened again to the whole band, since these lines cross the value axis
    // as well. A style without a usable grid colour gets grey borders.
    p.setPen(pen(colour(style.gridColor()).isValid() ? colour(style.gridColor()) : QColor(Qt::gray), 1));
    const int bottom = region.top() + region.height() - 1;
    // A region that starts at the chart's top edge needs no line to part it from one above.
    if (region.top() > 0) p.drawLine(0, region.top(), model_.viewWidth() - 1, region.top());
    p.drawLine(plot, region.top(), plot, bottom);
}

// Works in two passes. The first draws single bars and candles by each record's style; the second
// gathers the closes of records in line mode and draws them as one polyline over the rest.
void ChartPainter::paintBars(QPainter& p, const ModelRegion& region, const BarSeries& bars, int32_t from, int32_t to) {
    const double bar = model_.barWidthPx();
    for (int32_t n = from; n <= to; ++n) {
        const BarRecord* r = bars.record(n);
        if (!r || !r->opened) continue;
        const BarStyle& s = bars.styleOf(*r);
        // A close equal to the open counts as up.
        const bool up = r->close >= r->open;
        // The later tests win: the style's colour by direction, then the up colour if no down
        // colour is set, and last the record's own colour, which overrides both.
        int32_t bodyColour = up ? s.upColor() : s.downColor();
        if (!up && bodyColour == NoColor) bodyColour = s.upColor();
        if (r->color != NoColor) bodyColour = r->color;
        const QColor body = colour(bodyColour);
        const QColor frame = s.color() == NoColor ? body : colour(s.color());
        const double x = model_.periodX(n);
        const int cx = px(x);
        const int yHigh = px(model_.valueY(region, r->high));
        const int yLow = px(model_.valueY(region, r->low));
        const int yOpen = px(model_.valueY(region, r->open));
        const int yClose = px(model_.valueY(region, r->close));
        switch (s.displayMode()) {
        case BarDisplayModeBar: {
            // Length of the ticks for open (left) and close (right). A bar of 10 pixels with
            // barWidth 0.8 gives 4 to each side, and very narrow bars keep 1 so the ticks stay
            // visible.
            const int half = std::max(1, px(bar * s.barWidth() / 2.0));
            p.setPen(pen(body, s.barThickness()));
            p.drawLine(cx, yHigh, cx, yLow);
            p.drawLine(cx - half, yOpen, cx, yOpen);
            p.drawLine(cx, yClose, cx + half, yClose);
            break;
        }
        case BarDisplayModeLine:
            break; // drawn below as one line
        default: {
            const int width = std::max(1, px(bar * s.barWidth()));
            // An odd width is centred on cx: 7 covers cx - 3 to cx + 3. An even one leans left by
            // a pixel: 8 covers cx - 4 to cx + 3.
            const int left = cx - width / 2;
            const int top = std::min(yOpen, yClose);
            // Both end rows belong to the body, hence the 1: open at row 50 and close at row 53
            // give 4 rows, and an equal open and close give a single row.
            const int height = std::max(1, std::abs(yOpen - yClose) + 1);
            p.setPen(pen(frame, s.tailThickness()));
            // The tails stop at the body's edges instead of running through it, as a hollow body
            // would show the line inside.
            if (yHigh < top) p.drawLine(cx, yHigh, cx, top - 1);
            if (yLow > top + height - 1) p.drawLine(cx, top + height, cx, yLow);
            const QRect rect(left, top, width, height);
            if (up && !s.solidUpBody()) {
                p.setPen(pen(frame, s.outlineThickness()));
                // drawRect with a one-pixel pen covers a column and a row more than the
                // rectangle's size. Taking one off makes the outline cover the same pixels as
                // fillRect on the same rectangle.
                p.drawRect(rect.adjusted(0, 0, -1, -1));
            } else {
                p.fillRect(rect, body);
                // An outline in the body's own colour would add nothing. A thickness of 0 leaves a
                // filled body without outline, whereas a hollow one still gets one pixel, as pen()
                // raises the width.
                if (frame != body && s.outlineThickness() > 0) {
                    p.setPen(pen(frame, s.outlineThickness()));
                    p.drawRect(rect.adjusted(0, 0, -1, -1));
                }
            }
            break;
        }
        }
    }
    // Bars drawn as a line of closes, in the series' style.
    polyline_.clear();
    const BarStyle* lineStyle = nullptr;
    // A missing or unopened period is stepped over, so the line runs straight from the close
    // before it to the close after it.
    for (int32_t n = from; n <= to; ++n) {
        const BarRecord* r = bars.record(n);
        if (!r || !r->opened || bars.styleOf(*r).displayMode() != BarDisplayModeLine) continue;
        // The whole line takes the style of the last record met, not a style for each stretch.
        lineStyle = &bars.styleOf(*r);
        polyline_.emplace_back(model_.periodX(n), model_.valueY(region, r->close));
    }
    if (lineStyle && polyline_.size() > 1) {
        p.setPen(pen(colour(lineStyle->upColor()), lineStyle->barThickness()));
        p.drawPolyline(polyline_.data(), static_cast<int>(polyline_.size()));
    }
}

// Draws points, histogram columns or lines by each record's style. Line points gather into runs of
// one style and colour, drawn together when the run ends. The first point of the range has no
// known predecessor and takes its plain colour, one reason to start before the clip.
void ChartPainter::paintDataPoints(QPainter& p, const ModelRegion& region, const DataPointSeries& points, int32_t from,
                                   int32_t to) {
    const double bar = model_.barWidthPx();
    const VerticalScale scale = region.verticalScale();
    // NaN means there is no previous value: both comparisons below are then off, and the point
    // counts as neither up nor down.
    double previous = NAN;
    QPointF last;
    bool haveLast = false;
    QColor runColour;
    const DataPointStyle* runStyle = nullptr;
    // Draws the gathered run with the pen that is set at that moment, so it must be called before
    // a new run sets its pen. A run of a single point draws nothing.
    auto flush = [&] {
        if (polyline_.size() > 1 && runStyle) p.drawPolyline(polyline_.data(), static_cast<int>(polyline_.size()));
        polyline_.clear();
    };
    polyline_.clear();
    for (int32_t n = from; n <= to; ++n) {
        const DataPointRecord* r = points.record(n);
        if (!r || !r->set || !finite(r->value)) {
            // A gap breaks the line.
            flush();
            haveLast = false;
            previous = NAN;
            continue;
        }
        const DataPointStyle& s = points.styleOf(*r);
        const bool up = finite(previous) && r->value > previous;
        const bool down = finite(previous) && r->value < previous;
        // Later tests win, so the record's colours override the style's. A value equal to the one
        // before takes the record's down colour if there is one, but not the style's.
        int32_t c = s.color();
        if (up && s.upColor() != NoColor) c = s.upColor();
        if (down && s.downColor() != NoColor) c = s.downColor();
        if (up && r->upColor != NoColor) c = r->upColor;
        if ((down || !up) && r->downColor != NoColor && finite(previous)) c = r->downColor;
        const QColor ink = colour(c);
        const QPointF at(model_.periodX(n), model_.valueY(region, r->value));
        switch (s.displayMode()) {
        case DataPointDisplayModePoint: {
            const int d = std::max(1, s.lineThickness());
            const QRectF dot(at.x() - d / 2.0, at.y() - d / 2.0, d, d);
            // At one or two pixels a circle could not be told from a square, so the quicker fill
            // serves for both.
            if (d <= 2 || s.pointStyle() == PointSquare) {
                p.fillRect(dot, ink);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(ink);
                p.drawEllipse(dot);
                p.setBrush(Qt::NoBrush);
            }
            break;
        }
        case DataPointDisplayModeHistogram: {
            const double width = std::max(1.0, bar * s.histogramBarWidth());
            // Columns stand on zero, or on the nearer end of the scale when zero is out of view: a
            // scale of 100 to 120 puts the base at 100, one of -5 to 5 at 0. The minimum must not
            // exceed the maximum.
            const double base = std::clamp(0.0, scale.minimum, scale.maximum);
            const int y0 = px(model_.valueY(region, base));
            const int y1 = px(at.y());
            const int left = px(at.x() - width / 2.0);
            // The top is whichever end is higher on screen, so negative values hang from the base.
            // Both end rows count, so a value at the base still shows one row.
            p.fillRect(
                QRect(left, std::min(y0, y1), std::max(1, px(at.x() + width / 2.0) - left), std::abs(y0 - y1) + 1),
                ink);
            break;
        }
        default: {
            // A new run starts from the last point, so a stretch takes the colour of the point it
            // leads to. For 10, 11, 10 with separate up and down colours, the first stretch is up
            // and the second down.
            if (runStyle != &s || ink != runColour) {
                flush();
                if (haveLast) polyline_.push_back(last);
                runStyle = &s;
                runColour = ink;
                p.setPen(pen(ink, s.lineThickness(), s.lineStyle()));
            }
            // The corner of a step: level at the old value up to the new period, then straight to
            // the new value. From (10, 50) to (20, 40) the line passes through (20, 50).
            if (s.displayMode() == DataPointDisplayModeSteppedLine && haveLast)
                polyline_.emplace_back(at.x(), last.y());
            if (polyline_.empty() && haveLast) polyline_.push_back(last);
            polyline_.push_back(at);
            break;
        }
        }
        // Set in every display mode, so direction colours and the start of a later line run work
        // across records of different modes.
        previous = r->value;
        last = at;
        haveLast = true;
    }
    flush();
}

// Leaves behind the clip of the last line drawn, which the caller has to replace. The clip passed
// in covers the region's band including the axis, as some lines may run over it.
void ChartPainter::paintLines(QPainter& p, const ModelRegion& region, const LineSeries& lines, const QRect& clip) {
    const QRect plotBand(0, region.top(), model_.plotWidthPx(), region.height());
    const QRect wholeBand(0, region.top(), model_.viewWidth(), region.height());
    for (const LineRecord& r : lines.records()) {
        if (!r.placed || r.hidden || r.lineStyle == LineInvisible) continue;
        const LineStyle& s = lines.styleOf(r);
        const double y1 = model_.pointY(region, r.point1);
        const double y2 = model_.pointY(region, r.point2);
        // A point that has no finite height on this scale cannot be rounded or drawn, so the line
        // is left out.
        if (!finite(y1) || !finite(y2)) continue;
        QPointF a(model_.pointX(r.point1), y1);
        QPointF b(model_.pointX(r.point2), y2);
        // The style's flag holds the line to the plot; without it the line may cross the value
        // axis too.
        clipTo(p, (s.flag() ? plotBand : wholeBand) & clip);
        const QPointF d = b - a;
        // Far enough to leave the view from a point inside it in any direction: a view of 800 by
        // 400 gives 4800 pixels.
        const double reach = 4.0 * (model_.viewWidth() + model_.viewHeight());
        const double len = std::hypot(d.x(), d.y());
        // With both points in one place there is no direction to extend in, and the division would
        // be by zero.
        if (len > 1e-9) {
            if (s.extendBefore()) a -= d / len * reach;
            if (s.extendAfter()) b += d / len * reach;
        }
        // A line and its arrowheads wholly outside the repainted part are left alone.
        const double reachOut = 8.0 + 3.0 * r.thickness;
        // The margin takes in the thickness and the arrowheads. It also gives level and upright
        // lines an area: their bare rectangle has no height or width, and Qt counts that as
        // meeting nothing.
        if (!QRectF(a, b).normalized().adjusted(-reachOut, -reachOut, reachOut, reachOut).intersects(QRectF(clip)))
            continue;
        const QColor ink = colour(r.color);
        p.setPen(pen(ink, r.thickness, r.lineStyle));
        p.drawLine(a, b);
        // The tip is at a, pointing away from b. An extended end gets no head, since a and b have
        // already been moved far out by then.
        if (s.arrowStartStyle() != ArrowNone && !s.extendBefore())
            arrowhead(p, b, a, r.thickness, s.arrowStartColor() == NoColor ? ink : colour(s.arrowStartColor()),
                      pen(s.arrowStartLineColor() == NoColor ? ink : colour(s.arrowStartLineColor()), 1));
        if (s.arrowEndStyle() != ArrowNone && !s.extendAfter())
            arrowhead(p, a, b, r.thickness, s.arrowEndColor() == NoColor ? ink : colour(s.arrowEndColor()),
                      pen(s.arrowEndLineColor() == NoColor ? ink : colour(s.arrowEndLineColor()), 1));
    }
}

// Two stages: a rough room from the text's length decides whether the text can touch the clip, and
// only then is a font made and the text measured. Like paintLines, it leaves its own clip set for
// the caller to replace.
void ChartPainter::paintTexts(QPainter& p, const ModelRegion& region, const TextSeries& texts, const QRect& clip) {
    const QRect plotBand(0, region.top(), model_.plotWidthPx(), region.height());
    const QRect wholeBand(0, region.top(), model_.viewWidth(), region.height());
    for (const TextRecord& r : texts.records()) {
        if (!r.placed || r.text.empty()) continue;
        const TextStyle& s = texts.styleOf(r);
        double x = model_.pointX(r.position);
        double y = model_.pointY(region, r.position);
        if (!finite(x) || !finite(y)) continue;
        if (r.offset) {
            // Offsets are in centimetres with y counted upwards, whereas pixel rows count
            // downwards, hence the minus below.
            x += model_.cmToPx(r.offset->x());
            y -= model_.cmToPx(r.offset->y());
        }
        // The text's room, guessed wide, so that repainting a column far from it lays out no text.
        const double scale = s.font() ? s.font()->size() / std::max(1.0, font_.pointSizeF()) : 1.0;
        const double roomWidth = static_cast<double>(r.text.size()) * metrics_.maxWidth() * scale + 16.0;
        const double roomHeight =
            (metrics_.height() * scale + 8.0) * static_cast<double>(1 + std::count(r.text.begin(), r.text.end(), '\n'));
        // Twice the guessed height, centred on the point, because the text is later centred on it
        // as well. The box's thickness widens the room on both sides.
        const QRect room(px(x) - 8 - (s.box() ? s.boxThickness() : 0), px(y - roomHeight),
                         px(roomWidth) + 2 * (s.box() ? s.boxThickness() : 0), px(2.0 * roomHeight));
        if (!room.intersects(clip)) continue;
        QFont f = font_;
        if (const auto& cf = s.font()) {
            f = QFont(QString::fromStdString(cf->name()));
            // Qt refuses a point size of zero or less, so such a font is drawn at 8 points.
            f.setPointSizeF(cf->size() > 0.0 ? cf->size() : 8.0);
            f.setBold(cf->bold());
            f.setItalic(cf->italic());
            f.setUnderline(cf->underline());
        }
        // The style's flag keeps the text inside the plot; without it the text may lie over the
        // value axis.
        clipTo(p, (s.flag() ? plotBand : wholeBand) & clip);
        p.setFont(f);
        const QString text = QString::fromStdString(r.text);
        const QFontMetrics fm(f);
        // The text's left edge at the point, centred on it vertically.
        QRect box = fm.boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft | Qt::AlignTop, text);
        box.moveTo(px(x), px(y) - box.height() / 2);
        if (!s.box() && r.position.xCode() == CoordsRelative && r.position.yCode() == CoordsRelative) {
            // A text pinned to the region, such as a legend, stands on the region's colour as its title does.
            p.fillRect(box.adjusted(-2, -1, 2, 1), backColour(region));
        } else if (s.box()) {
            const QRect frame = box.adjusted(-3, -2, 3, 2);
            if (s.boxFillStyle() == FillSolid) {
                const QColor fill = colour(s.boxFillColor());
                if (fill.isValid()) p.fillRect(frame, fill);
            }
            if (s.boxOutlineStyle() != LineInvisible) {
                p.setPen(pen(colour(s.boxOutlineColor()), s.boxThickness(),
                             s.boxOutlineStyle() == LineInsideSolid ? LineSolid : s.boxOutlineStyle()));
                // One less each way, so that a one-pixel outline ends on the last column and row
                // of the frame.
                p.drawRect(frame.adjusted(0, 0, -1, -1));
            }
        }
        const QColor ink = colour(s.color());
        p.setPen(pen(ink.isValid() ? ink : QColor(Qt::black), 1));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
        p.setFont(font_);
    }
}

// Bars go before data points whatever the order of the series, so a region with prices shows the
// price and not an indicator. When found is false the returned 0.0 means nothing.
double ChartPainter::lastValue(const ModelRegion& region, bool& found) const {
    found = false;
    for (const SeriesEntry& e : region.series()) {
        if (e.bars) {
            // Looks back over at most 64 periods, so a long empty tail costs little: with a last
            // period of 500 it tries 500 down to 437, then goes on to the next series.
            for (int32_t n = e.bars->lastPeriod(), k = 0; n >= e.bars->firstPeriod() && k < 64; --n, ++k) {
                const BarRecord* r = e.bars->record(n);
                if (r && r->opened) {
                    found = true;
                    return r->close;
                }
            }
        }
    }
    for (const SeriesEntry& e : region.series()) {
        if (e.dataPoints) {
            for (int32_t n = e.dataPoints->lastPeriod(), k = 0; n >= e.dataPoints->firstPeriod() && k < 64; --n, ++k) {
                const DataPointRecord* r = e.dataPoints->record(n);
                if (r && r->set && finite(r->value)) {
                    found = true;
                    return r->value;
                }
            }
        }
    }
    return 0.0;
}

// Falls back step by step from the region's colour to the chart's and then to the palette's, so
// the result suits painting behind text even when neither colour is set.
QColor ChartPainter::backColour(const ModelRegion& region) const {
    const QColor back = colour(region.style().backColor());
    if (back.isValid()) return back;
    const QColor chart = colour(model_.chartBackColor());
    return chart.isValid() ? chart : palette_.color(QPalette::Base);
}

// Centred on y but pushed back inside the band. With a band from 0 to 199 and a box 18 high, y = 5
// gives top 0 and y = 198 gives top 182. A band lower than a label shrinks the box.
QRect ChartPainter::valueBox(const ModelRegion& region, int y) const {
    const int plot = model_.plotWidthPx();
    const int h = std::min(metrics_.height() + 2, region.height());
    const int top = std::max(region.top(), std::min(y - h / 2, region.top() + region.height() - h));
    return {plot + 1, top, model_.viewWidth() - plot - 1, h};
}

// Empty when the region has no recent value or the value lies outside the band. last is written
// either way, so callers go by the rectangle.
QRect ChartPainter::lastValueBox(const ModelRegion& region, double& last) const {
    bool found = false;
    last = lastValue(region, found);
    if (!found) return {};
    const int y = px(model_.valueY(region, last));
    if (y < region.top() || y >= region.top() + region.height()) return {};
    return valueBox(region, y);
}

// Centred on the grid line and not pushed inside the band; labels that stick out are dropped by
// gridLabelShown instead.
QRect ChartPainter::gridLabelRect(int y) const {
    const int plot = model_.plotWidthPx();
    const int h = metrics_.height();
    return {plot + 1, y - h / 2, model_.viewWidth() - plot - 1, h};
}

// An empty lastBox hides nothing, as Qt finds no intersection with a null rectangle.
bool ChartPainter::gridLabelShown(const ModelRegion& region, const QRect& label, const QRect& lastBox) const {
    // A label cut by the band's edge would read as a different number; one half under a box as none.
    return label.top() >= region.top() && label.bottom() < region.top() + region.height() && !label.intersects(lastBox);
}

// Measures with the widest figure for every digit, so a price going from 1.11 to 1.88 does not
// change the axis's width. Returns 0 when no region has height.
int ChartPainter::valueAxisRoom() {
    int widest = 0;
    for (const auto& region : model_.regions()) {
        if (region->height() <= 0) continue;
        const VerticalScale s = region->verticalScale();
        const int decimals = valueDecimals(*region);
        // Both ends of the scale are measured, because the lower one can be the longer text, such
        // as a negative number. The text is used up before the next one overwrites the buffer.
        widest = std::max(widest, figuresWidth(valueText(s.minimum, decimals)));
        widest = std::max(widest, figuresWidth(valueText(s.maximum, decimals)));
        double last = 0.0;
        if (!lastValueBox(*region, last).isEmpty()) widest = std::max(widest, figuresWidth(valueText(last, decimals)));
    }
    // The tick and the gap before a label, and a margin after it.
    return widest > 0 ? widest + 9 : 0;
}

// Assumes the caller has set the clip. It lays out the whole axis even when the clip is a small
// part of it, and so can record the box's place afterwards.
void ChartPainter::paintValueAxis(QPainter& p, const ModelRegion& region) {
    const RegionStyle& style = region.style();
    const int plot = model_.plotWidthPx();
    const QRect axis(plot, region.top(), model_.viewWidth() - plot, region.height());
    if (axis.width() <= 0) return;
    const QColor back = colour(style.backColor());
    p.fillRect(axis, back.isValid() ? back : palette_.color(QPalette::Base));
    const QColor ink = colour(style.gridTextColor()).isValid() ? colour(style.gridTextColor()) : QColor(Qt::black);
    // The box first, the grid's labels around it.
    double last = 0.0;
    const QRect box = lastValueBox(region, last);
    const int decimals = valueDecimals(region);
    model_.gridValues(region, grid_);
    p.setPen(pen(ink, 1));
    for (const double v : grid_) {
        const int y = px(model_.valueY(region, v));
        const QRect label = gridLabelRect(y);
        if (!gridLabelShown(region, label, box)) continue;
        p.drawLine(plot, y, plot + 3, y);
        drawAscii(p, valueText(v, decimals), label.adjusted(4, 0, 0, 0), ink, Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (!box.isEmpty())
        drawLabel(p, valueText(last, decimals), box, QColor(Qt::black), QColor(Qt::white),
                  Qt::AlignLeft | Qt::AlignVCenter);
    // Kept even when empty: an empty record says the axis was drawn without a box, while no record
    // at all makes valueAxisDamage ask for the whole axis.
    keepBox(region, box);
}

// The region's address serves purely as a key and is not followed. When a new region pushes out
// the oldest record, that region's axis is repainted whole the next time.
void ChartPainter::keepBox(const ModelRegion& region, const QRect& box) {
    for (auto& [kept, where] : boxes_)
        if (kept == &region) {
            where = box;
            return;
        }
    if (boxes_.size() >= MaxBoxes) boxes_.erase(boxes_.begin());
    boxes_.emplace_back(&region, box);
}

// Finds the part of a region's axis that a new last value changes, by comparing the box last drawn
// with the one due now. Falls back to the whole axis when there is nothing to compare, and is
// empty when there was no box and is none now.
QRect ChartPainter::valueAxisDamage(const QRect& axis) const {
    const auto region = model_.regionAtY(axis.top());
    if (!region) return axis;
    const QRect* before = nullptr;
    for (const auto& [kept, where] : boxes_)
        if (kept == region.get()) before = &where;
    if (!before) return axis; // never drawn: all of it
    double last = 0.0;
    const QRect now = lastValueBox(*region, last);
    // An empty rectangle adds nothing to the union, so a box that has just come or gone is covered
    // by itself.
    const QRect boxes = *before | now;
    if (boxes.isEmpty()) return {};
    // The boxes and the labels they hid or now hide, a label's height either side.
    const int h = metrics_.height();
    // With a label height of 16, a box moving from rows 50-67 to 60-77 repaints rows 34 to 93,
    // held to the axis.
    return QRect(axis.left(), boxes.top() - h, axis.width(), boxes.height() + 2 * h) & axis;
}

// The grid's values inside the region, at its left edge just above their lines.
void ChartPainter::paintGridText(QPainter& p, const ModelRegion& region, const QRect& clip) {
    const QColor ink =
        colour(region.style().gridTextColor()).isValid() ? colour(region.style().gridTextColor()) : QColor(Qt::black);
    const int h = metrics_.height();
    const int decimals = valueDecimals(region);
    model_.gridValues(region, grid_);
    for (const double v : grid_) {
        const int y = px(model_.valueY(region, v));
        const QRect room(4, y - h, model_.plotWidthPx() - 8, h);
        // A label whose top would cross into the band above is left out rather than cut.
        if (room.top() < region.top() || !room.intersects(clip)) continue;
        drawAscii(p, valueText(v, decimals), room, ink, Qt::AlignLeft);
    }
}

int ChartPainter::valueDecimals(const ModelRegion& region) const {
    if (region.integerYScale()) return 0;
    // A price step of 0.25 gives 2 digits. Without one, a tenth of the grid's step is used: a grid
    // step of 5 gives 0.5 and so 1 digit, finer than the grid itself needs.
    return decimalsFor(region.priceStep() > 0.0 ? region.priceStep() : model_.gridStep(region) / 10.0);
}

std::string_view ChartPainter::valueText(const ModelRegion& region, double value) {
    return valueText(value, valueDecimals(region));
}

// The view points into chars_ and holds until the next text is made there, by this method or one
// of the time texts.
std::string_view ChartPainter::valueText(double value, int decimals) {
    const int n = std::snprintf(chars_.data(), chars_.size(), "%.*f", decimals, value);
    // snprintf returns the length it wanted, not what fitted, and a negative number on failure.
    // The clamp turns these into a cut text and an empty one.
    return {chars_.data(), static_cast<size_t>(std::clamp(n, 0, static_cast<int>(chars_.size()) - 1))};
}

// Writes into the same buffer as valueText, so it replaces whatever text was made before it.
std::string_view ChartPainter::timeText(platform::Date time, bool withDate) {
    int n = 0;
    try {
        const platform::DateParts d = platform::splitDate(time);
        if (withDate)
            n = std::snprintf(chars_.data(), chars_.size(), "%02d/%02d %02d:%02d", d.day, d.month, d.hour, d.minute);
        else
            n = std::snprintf(chars_.data(), chars_.size(), "%02d:%02d", d.hour, d.minute);
    } catch (...) {
        n = 0; // a time outside the calendar gets no label
    }
    return {chars_.data(), static_cast<size_t>(std::clamp(n, 0, static_cast<int>(chars_.size()) - 1))};
}

void ChartPainter::drawLabel(QPainter& p, std::string_view text, const QRect& box, const QColor& fill,
                             const QColor& ink, int flags) {
    p.fillRect(box, fill);
    drawAscii(p, text, box.adjusted(3, 0, -2, 0), ink, flags);
}

// Finds or makes the picture strip for an ink. The key leaves out alpha, so two inks that differ
// in alpha alone share a strip. When full, the entry made first goes, even if it was used lately;
// the reference holds until the next strip is made.
const ChartPainter::Glyphs& ChartPainter::glyphsFor(const QColor& ink) {
    const QRgb rgb = ink.rgb();
    for (const Glyphs& g : glyphs_)
        if (g.ink == rgb) return g;
    // Few inks are ever used (axis text, label text): when the room is full the oldest gives way.
    if (glyphs_.size() >= MaxInks) glyphs_.erase(glyphs_.begin());
    Glyphs& g = glyphs_.emplace_back();
    g.ink = rgb;
    int width = 0;
    // A first pass over the characters, for their places and the strip's total width, which must
    // be known before the image can be made.
    for (int c = FirstGlyph; c <= LastGlyph; ++c) {
        const auto i = static_cast<size_t>(c - FirstGlyph);
        g.offset[i] = width;
        g.advance[i] = metrics_.horizontalAdvance(QLatin1Char(static_cast<char>(c)));
        width += g.advance[i];
    }
    // At least one pixel wide, because a QImage without width is null and cannot be painted on.
    g.image = QImage(std::max(1, width), metrics_.height(), QImage::Format_ARGB32_Premultiplied);
    g.image.fill(Qt::transparent);
    QPainter gp(&g.image);
    gp.setRenderHint(QPainter::TextAntialiasing, false);
    gp.setFont(font_);
    gp.setPen(ink);
    for (int c = FirstGlyph; c <= LastGlyph; ++c) {
        const auto i = static_cast<size_t>(c - FirstGlyph);
        // Drawn on a baseline at the font's ascent, so the characters fill the strip from its
        // first row.
        gp.drawText(QPoint(g.offset[i], metrics_.ascent()), QString(QLatin1Char(static_cast<char>(c))));
    }
    return g;
}

// Skips the characters that drawAscii skips, so the measured width is the width drawn.
int ChartPainter::asciiWidth(std::string_view text) const {
    int width = 0;
    for (const char c : text)
        if (c >= FirstGlyph && c <= LastGlyph) width += advance_[static_cast<size_t>(c - FirstGlyph)];
    return width;
}

// The room a text needs whatever its digits turn out to be: each one counts as the widest figure,
// and other characters at their own width.
int ChartPainter::figuresWidth(std::string_view text) const {
    int width = 0;
    for (const char c : text)
        if (c >= '0' && c <= '9')
            width += widestFigure_;
        else if (c >= FirstGlyph && c <= LastGlyph)
            width += advance_[static_cast<size_t>(c - FirstGlyph)];
    return width;
}

// Labels are drawn from pictures of their characters, made once per ink: figures that change on every tick
// then cost no text layout and no memory.
void ChartPainter::drawAscii(QPainter& p, std::string_view text, const QRect& box, const QColor& ink, int flags) {
    // Characters outside the strip take no width and are not drawn. The box is used for placing
    // and does not clip, so a longer text runs out of it.
    const Glyphs& g = glyphsFor(ink);
    int width = 0;
    for (const char c : text)
        if (c >= FirstGlyph && c <= LastGlyph) width += g.advance[static_cast<size_t>(c - FirstGlyph)];
    int x = box.left();
    // A box at 10 that is 50 wide with a text of 20 starts the text at 25. A right flag, tested
    // next, would override the centring.
    if (flags & Qt::AlignHCenter) x = box.left() + (box.width() - width) / 2;
    // QRect's right() is its last column, so the 1 makes the text end on that column.
    if (flags & Qt::AlignRight) x = box.right() + 1 - width;
    int y = box.top();
    if (flags & Qt::AlignVCenter) y = box.top() + (box.height() - g.image.height()) / 2;
    for (const char c : text) {
        if (c < FirstGlyph || c > LastGlyph) continue;
        const auto i = static_cast<size_t>(c - FirstGlyph);
        p.drawImage(QPoint(x, y), g.image, QRect(g.offset[i], 0, g.advance[i], g.image.height()));
        x += g.advance[i];
    }
}

// The result is always above zero, which timeStep relies on when it divides by it. Months and
// years count with mean lengths, close enough for choosing a label spacing.
double ChartPainter::periodSeconds() const {
    const double n = model_.barLength();
    if (n > 0) {
        switch (model_.barTimeUnits()) {
        case velmora::TimePeriodSeconds:
            return n;
        case velmora::TimePeriodMinutes:
            return 60.0 * n;
        case velmora::TimePeriodHours:
            return 3600.0 * n;
        case velmora::TimePeriodDays:
            return 86400.0 * n;
        case velmora::TimePeriodWeeks:
            return 7.0 * 86400.0 * n;
        case velmora::TimePeriodMonths:
            return 30.44 * 86400.0 * n;
        case velmora::TimePeriodYears:
            return 365.25 * 86400.0 * n;
        default:
            break;
        }
    }
    // No length in time: the periods' average.
    const auto& periods = *model_.chartPeriods();
    if (periods.count() >= 2) {
        // Period starts are in days, hence the factor. The span from the first start to the last
        // holds one interval fewer than there are periods.
        const double span = (periods.startOf(periods.lastNumber()) - periods.startOf(periods.firstNumber())) * 86400.0;
        const double each = span / (periods.count() - 1);
        // Periods that share one start give a span of zero, which must not be returned; the fixed
        // minute below takes over.
        if (each > 0.0 && finite(each)) return each;
    }
    return 60.0;
}

// Picks the shortest step whose labels do not crowd. The table must stay sorted from short to
// long, as the first fit wins. An entry is in seconds or in months, with the other field 0.
ChartPainter::TimeStep ChartPainter::timeStep() const {
    static constexpr int64_t Day = 86400;
    static constexpr std::array<TimeStep, 29> Steps{{
        {1, 0},     {2, 0},   {5, 0},       {10, 0},      {15, 0},   {30, 0},   {60, 0},    {120, 0},
        {300, 0},   {600, 0}, {900, 0},     {1800, 0},    {3600, 0}, {7200, 0}, {10800, 0}, {21600, 0},
        {43200, 0}, {Day, 0}, {2 * Day, 0}, {7 * Day, 0}, {0, 1},    {0, 3},    {0, 6},     {0, 12},
        {0, 24},    {0, 60},  {0, 120},     {0, 600},     {0, 1200},
    }};
    const double perSecond = model_.barWidthPx() / periodSeconds();
    const double average = metrics_.averageCharWidth();
    for (const TimeStep& step : Steps) {
        // The widest label of the step and a character and a half between labels.
        std::string_view widest = "00/00 00:00:00";
        if (step.months >= 12)
            widest = "0000";
        else if (step.months > 0)
            widest = "00/0000";
        else if (step.seconds >= Day)
            widest = "00/00";
        else if (step.seconds >= 60)
            widest = "00/00 00:00";
        const double wanted = figuresWidth(widest) + 1.5 * average;
        const double seconds = step.months > 0 ? step.months * 30.44 * Day : static_cast<double>(step.seconds);
        // For 5-minute bars 10 pixels wide a second takes 1/30 pixel. If a label wants 90 pixels,
        // 1800 seconds give 60 and fail, while 3600 give 120 and are chosen.
        if (seconds * perSecond >= wanted) return step;
    }
    // Zoomed out beyond the table, the longest step has to do.
    return Steps.back();
}

namespace {

// Rounds down where plain division rounds towards zero: floorDiv(-1, 12) is -1, not 0. Otherwise
// the steps on both sides of zero would share a number.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The step of the time labels a time falls in, and whether it starts one.
int64_t stepOf(const platform::DateParts& d, int32_t months) {
    // Numbers months from year 0. With a step of 3, March 2024 is month 24290 in step 8096 and
    // April is 24291 in step 8097, so April opens a new step.
    return floorDiv(int64_t{d.year} * 12 + d.month - 1, months);
}

bool startsStep(const platform::DateParts& d, int32_t months) {
    // True at midnight on the first of a month that divides evenly: for a step of 3, April 2024
    // (24291) does and March (24290) does not.
    return d.day == 1 && d.secondOfDay == 0 && (int64_t{d.year} * 12 + d.month - 1) % months == 0;
}

} // namespace

// Calls f for the periods in which a new step begins, found by comparing step numbers between
// neighbours. The period need not fall on the step itself: with hourly labels and periods at 9:55
// and then 10:05, the label goes to 10:05.
template <class F> void ChartPainter::forEachTimeLabel(int32_t from, int32_t to, const TimeStep& step, F&& f) const {
    const auto& periods = *model_.chartPeriods();
    // Comes first because an empty collection has no first or last number to clamp to.
    if (periods.count() == 0) return;
    from = std::max(from, periods.firstNumber());
    to = std::min(to, periods.lastNumber());
    bool havePrevious = false;
    int64_t previous = 0;
    // From the period before from, which tells whether from starts a step.
    for (int32_t n = from - 1; n <= to; ++n) {
        if (!periods.contains(n)) continue;
        const double t = periods.startOf(n);
        int64_t key = 0;
        bool onStep = false;
        // Steps in seconds need plain arithmetic on the time, which spares splitting a date for
        // every period in view. Month steps, and times beyond these bounds, take the slower
        // branch.
        if (step.months == 0 && t >= 0.0 && t < 2958466.0) {
            // Whole seconds since the calendar's day 0, as the calendar rounds them; weeks from a Monday, day 2.
            const auto second = static_cast<int64_t>(std::floor(t * 86400.0 + 0.5));
            // Shifting by two days makes a week's step begin on day 2: day 9 becomes 604800
            // seconds, exactly one week, so its key is 1 and it starts a step.
            const int64_t since = step.seconds == 7 * 86400 ? second - 2 * 86400 : second;
            key = floorDiv(since, step.seconds);
            onStep = since % step.seconds == 0;
        } else {
            try {
                const platform::DateParts d = platform::splitDate(t);
                const int32_t months = step.months > 0 ? step.months : 1;
                key = step.months > 0 ? stepOf(d, months) : floorDiv(d.days * 86400 + d.secondOfDay, step.seconds);
                onStep = step.months > 0 ? startsStep(d, months) : (d.days * 86400 + d.secondOfDay) % step.seconds == 0;
            } catch (...) {
                havePrevious = false; // a time outside the calendar gets no label
                continue;
            }
        }
        // With no previous key, a period gets a label just when none exists before it and it falls
        // exactly on a step. A first period in the middle of a step stays unlabelled.
        const bool starts = havePrevious ? key != previous : !periods.contains(n - 1) && onStep;
        // The extra period before from sets the previous key but gets no call of its own.
        if (n >= from && starts) f(n, platform::Date(t));
        havePrevious = true;
        previous = key;
    }
}

// The month tests must stay first: month steps carry 0 seconds and would otherwise match the tests
// for short steps. withDate matters just for steps under a day, as the longer ones show a date or
// a year anyway.
std::string_view ChartPainter::timeLabelText(const platform::DateParts& d, const TimeStep& step, bool withDate) {
    int n = 0;
    if (step.months >= 12)
        n = std::snprintf(chars_.data(), chars_.size(), "%04d", d.year);
    else if (step.months > 0)
        n = std::snprintf(chars_.data(), chars_.size(), "%02d/%04d", d.month, d.year);
    else if (step.seconds >= 86400)
        n = std::snprintf(chars_.data(), chars_.size(), "%02d/%02d", d.day, d.month);
    else if (step.seconds < 60 && withDate)
        n = std::snprintf(chars_.data(), chars_.size(), "%02d/%02d %02d:%02d:%02d", d.day, d.month, d.hour, d.minute,
                          d.second);
    else if (step.seconds < 60)
        n = std::snprintf(chars_.data(), chars_.size(), "%02d:%02d:%02d", d.hour, d.minute, d.second);
    else if (withDate)
        n = std::snprintf(chars_.data(), chars_.size(), "%02d/%02d %02d:%02d", d.day, d.month, d.hour, d.minute);
    else
        n = std::snprintf(chars_.data(), chars_.size(), "%02d:%02d", d.hour, d.minute);
    return {chars_.data(), static_cast<size_t>(std::clamp(n, 0, static_cast<int>(chars_.size()) - 1))};
}

void ChartPainter::paintTimeAxis(QPainter& p, const QRect& clip) {
    const QRect strip = timeAxisRect();
    clipTo(p, clip);
    p.fillRect(strip, palette_.color(QPalette::Window));
    p.setPen(pen(palette_.color(QPalette::Mid), 1));
    p.drawLine(strip.left(), strip.top(), strip.right(), strip.top());
    const QColor ink = palette_.color(QPalette::WindowText);
    p.setPen(pen(ink, 1));
    // The text lies in the shared buffer, so it is drawn at once, before the walk makes the next
    // label.
    forEachTimeAxisLabel([&](int x, std::string_view text) {
        p.drawLine(x, strip.top(), x, strip.top() + 3);
        // The 400 pixels are mere room: with left alignment the box's width does not affect where
        // the text goes.
        drawAscii(p, text, QRect(x + 2, strip.top() + 2, 400, strip.height() - 2), ink,
                  Qt::AlignLeft | Qt::AlignVCenter);
    });
}

// Shared by the strip's painting and the crosshair, so the crosshair blanks exactly the labels
// that were drawn. The text given to f holds until another text is made.
template <class F> void ChartPainter::forEachTimeAxisLabel(F&& f) {
    const int plot = model_.plotWidthPx();
    const TimeStep step = timeStep();
    // The date at the first label and at each day's first.
    int64_t previousDay = std::numeric_limits<int64_t>::min();
    forEachTimeLabel(model_.firstVisiblePeriod(), model_.lastVisiblePeriod(), step, [&](int32_t n, platform::Date t) {
        const int x = px(model_.periodX(n));
        // Leaves before previousDay is updated, so a label out of view does not use up the date
        // meant for the first one shown.
        if (x < 0 || x >= plot) return;
        platform::DateParts d{};
        try {
            d = platform::splitDate(t);
        } catch (...) {
            return;
        }
        const std::string_view text = timeLabelText(d, step, d.days != previousDay);
        previousDay = d.days;
        f(x, text);
    });
}

// Lists the parts that paintCrosshair can touch for a pointer at this place. The two must be
// changed together, or something drawn outside these rectangles would be missed when the overlay
// is repainted. They are not cut to the view.
void ChartPainter::crosshairRects(QPoint at, std::vector<QRect>& out) const {
    out.clear();
    const int h = metrics_.height() + 2;
    const int plot = model_.plotWidthPx();
    // The boxes, and the labels beside them that they hide.
    const int timeReach = 2 * (14 * widestFigure_ + 12);
    // Eight pixels on both sides of the pointer, enough for the vertical line and for the disc
    // with its radius of 6.
    out.emplace_back(at.x() - 8, 0, 17, model_.viewHeight() + timeAxisHeight_);
    out.emplace_back(0, at.y() - std::max(8, h), model_.viewWidth(), 2 * std::max(8, h) + 1);
    out.emplace_back(std::max(0, at.x() - timeReach), model_.viewHeight(), 2 * timeReach + 1, timeAxisHeight_);
    out.emplace_back(plot, at.y() - 2 * h, model_.viewWidth() - plot, 4 * h + 1);
}

// Draws over the finished picture, so labels that a box would half cover have to be painted out
// first. Draws nothing outside the regions, over the value axis or when the region's style has no
// pointer.
void ChartPainter::paintCrosshair(QPainter& p, QPoint at) {
    const auto region = model_.regionAtY(at.y());
    const int plot = model_.plotWidthPx();
    if (!region || at.x() < 0 || at.x() >= plot) return;
    const int32_t pointer = region->style().pointerStyle();
    if (pointer == PointerNone) return;
    p.setRenderHint(QPainter::Antialiasing, false);
    // A null device area makes clipTo set a real clip in every case, as this painter's target may
    // be larger than the chart.
    device_ = QRect();
    clipTo(p, QRect(0, 0, model_.viewWidth(), model_.viewHeight() + timeAxisHeight_));
    if (pointer == PointerDisc) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour(model_.PointerDiscColor()));
        p.drawEllipse(at, 6, 6);
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(pen(colour(model_.PointerCrosshairsColor()), 1));
        // The upright line runs through all regions, while the level one stops where the plot
        // ends.
        p.drawLine(at.x(), 0, at.x(), model_.viewHeight() - 1);
        p.drawLine(0, at.y(), plot - 1, at.y());
    }
    const QColor boxColour = colour(model_.PointerCrosshairsColor());
    double value = model_.valueAtY(*region, at.y());
    // Snaps to the nearest price step: with a step of 0.25, 101.30 is 405.2 steps and becomes
    // 101.25. The box stays at the pointer's height, not at the snapped value's.
    if (region->priceStep() > 0.0) value = std::round(value / region->priceStep()) * region->priceStep();
    const QRect box = valueBox(*region, at.y());
    // The grid labels the box would half hide go: the axis's background over them.
    double last = 0.0;
    const QRect lastBox = lastValueBox(*region, last);
    const QColor axisBack = colour(region->style().backColor()).isValid() ? colour(region->style().backColor())
                                                                          : palette_.color(QPalette::Base);
    model_.gridValues(*region, grid_);
    for (const double v : grid_) {
        const QRect label = gridLabelRect(px(model_.valueY(*region, v)));
        // Limited to labels that were really drawn. One hidden by the last value's box overlaps
        // that box, and blanking it would cut a hole there.
        if (label.intersects(box) && gridLabelShown(*region, label, lastBox)) p.fillRect(label, axisBack);
    }
    drawLabel(p, valueText(*region, value), box, boxColour, QColor(Qt::white), Qt::AlignLeft | Qt::AlignVCenter);
    const int32_t n = model_.periodAtX(at.x());
    const auto& periods = *model_.chartPeriods();
    // Beyond the first or last period there is no time to show, so the time box is left out.
    if (periods.contains(n)) {
        // Made here for its width alone. The walk over the labels below writes into the same
        // buffer, so this view must not be read after it.
        const std::string_view text = timeText(periods.startOf(n), true);
        const int w = asciiWidth(text) + 8;
        // Held at the chart's left edge, where centring on the pointer would push the box out of
        // view.
        const QRect timeBox(std::max(0, at.x() - w / 2), model_.viewHeight() + 1, w, timeAxisHeight_ - 2);
        // The time labels under the box go as well.
        const QRect strip = timeAxisRect();
        forEachTimeAxisLabel([&](int x, std::string_view label) {
            // Begins at the tick and one row down, so the tick goes with its label while the
            // strip's top line stays.
            const QRect room(x, strip.top() + 1, asciiWidth(label) + 4, strip.height() - 1);
            if (room.intersects(timeBox))
                p.fillRect(room & QRect(0, strip.top() + 1, plot, strip.height() - 1),
                           palette_.color(QPalette::Window));
        });
        // The text is made anew because the labels walked above have overwritten it.
        drawLabel(p, timeText(periods.startOf(n), true), timeBox, boxColour, QColor(Qt::white), Qt::AlignCenter);
    }
}

} // namespace vistrel
