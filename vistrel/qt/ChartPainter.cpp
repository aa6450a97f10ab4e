#include "vistrel/qt/ChartPainter.h"

#include "platform/Date.h"
#include "platform/Twips.h"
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

namespace vistrel {

namespace {

bool finite(double v) {
    return std::isfinite(v);
}

int px(double v) {
    return static_cast<int>(std::lround(v));
}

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

QPen pen(const QColor& colour, int32_t thickness, int32_t lineStyle = LineSolid) {
    QPen result(colour, std::max(1, thickness), penStyle(lineStyle));
    result.setCapStyle(Qt::FlatCap);
    return result;
}

// Digits of a value that keep its step visible, at most eight.
int decimalsFor(double step) {
    if (!(step > 0.0) || !finite(step)) return 2;
    int d = 0;
    while (d < 8 && std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) > 1e-6)
        ++d;
    return d;
}

// A filled arrowhead with its tip at tip, pointing away from from.
void arrowhead(QPainter& p, QPointF from, QPointF tip, int32_t thickness, const QColor& fill, const QColor& outline) {
    const double dx = tip.x() - from.x();
    const double dy = tip.y() - from.y();
    const double len = std::hypot(dx, dy);
    if (len < 1e-9) return;
    const double ux = dx / len;
    const double uy = dy / len;
    const double size = 6.0 + 2.0 * thickness;
    const QPointF base(tip.x() - ux * size, tip.y() - uy * size);
    const QPointF head[3] = {tip, QPointF(base.x() - uy * size / 2.0, base.y() + ux * size / 2.0),
                             QPointF(base.x() + uy * size / 2.0, base.y() - ux * size / 2.0)};
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    p.drawPolygon(head, 3);
    p.setBrush(Qt::NoBrush);
}

} // namespace

ChartPainter::ChartPainter(const ChartModel& model)
    : model_(model), font_(QFontDatabase::systemFont(QFontDatabase::GeneralFont)), metrics_(font_),
      timeAxisHeight_(metrics_.height() + 6) {
    polyline_.reserve(1024);
    segments_.reserve(1024);
    grid_.reserve(64);
    text_.reserve(64);
}

QColor ChartPainter::colour(int32_t value) const {
    return platform::toQColor(value, palette_);
}

QRect ChartPainter::timeAxisRect() const {
    return {0, model_.viewHeight(), model_.viewWidth(), timeAxisHeight_};
}

void ChartPainter::paint(QPainter& p, const QRect& clip) {
    const bool wasClipping = p.hasClipping();
    const QRegion oldClip = wasClipping ? p.clipRegion() : QRegion();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setClipRect(clip);
    const QColor back = colour(model_.chartBackColor());
    if (back.isValid()) p.fillRect(clip, back);
    for (const auto& region : model_.regions()) {
        const QRect band(0, region->top(), model_.viewWidth(), region->height());
        if (band.intersects(clip)) paintRegion(p, *region, clip & band);
    }
    if (clip.intersects(timeAxisRect())) paintTimeAxis(p, clip & timeAxisRect());
    if (wasClipping)
        p.setClipRegion(oldClip);
    else
        p.setClipping(false);
}

void ChartPainter::paintRegion(QPainter& p, const ModelRegion& region, const QRect& clip) {
    const RegionStyle& style = region.style();
    const int plot = model_.plotWidthPx();
    const QRect plotBand(0, region.top(), plot, region.height());
    const QRect plotClip = clip & plotBand;
    const double bar = model_.barWidthPx();
    int32_t from = std::max(model_.firstVisiblePeriod(), model_.periodAtX(plotClip.left()) - 1);
    int32_t to = std::min(model_.lastVisiblePeriod(), model_.periodAtX(plotClip.right()) + 1);

    if (!plotClip.isEmpty()) {
        p.setClipRect(plotClip);
        const QColor back = colour(style.backColor());
        if (back.isValid()) p.fillRect(plotClip, back);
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
                p.setPen(QPen(grid, 1));
                model_.gridValues(region, grid_);
                for (const double v : grid_) {
                    const int y = px(model_.valueY(region, v));
                    p.drawLine(plotClip.left(), y, plotClip.right(), y);
                }
                const int32_t stride = labelStride();
                const int32_t first = from - (from % stride + stride) % stride;
                for (int32_t n = first; n <= to; n += stride) {
                    if (!model_.chartPeriods()->contains(n)) continue;
                    const int x = px(model_.periodX(n));
                    p.drawLine(x, region.top(), x, region.top() + region.height() - 1);
                }
            }
        }
        for (const SeriesEntry& e : region.series()) {
            if (e.bars) {
                paintBars(p, region, *e.bars, std::max(from, e.bars->firstPeriod()),
                          std::min(to, e.bars->lastPeriod()));
            } else if (e.dataPoints) {
                // A line needs the point before the first column to reach into it.
                paintDataPoints(p, region, *e.dataPoints, std::max(from - 1, e.dataPoints->firstPeriod()),
                                std::min(to + 1, e.dataPoints->lastPeriod()));
            } else if (e.lines) {
                paintLines(p, region, *e.lines);
                p.setClipRect(plotClip);
            } else if (e.texts) {
                paintTexts(p, region, *e.texts);
                p.setClipRect(plotClip);
            }
        }
        if (!region.title().empty()) {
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
            p.setPen(ink.isValid() ? ink : QColor(Qt::black));
            p.drawText(QRect(4, region.top() + 2, plot - 8, region.height() - 4), Qt::AlignLeft | Qt::AlignTop,
                       QString::fromStdString(region.title()));
            p.setFont(font_);
        }
    }
    const QRect axis(plot, region.top(), model_.viewWidth() - plot, region.height());
    if (clip.intersects(axis)) {
        p.setClipRect(clip & axis);
        paintValueAxis(p, region);
    }
    // The border between regions.
    p.setClipRect(clip);
    p.setPen(QPen(colour(style.gridColor()).isValid() ? colour(style.gridColor()) : QColor(Qt::gray), 1));
    const int bottom = region.top() + region.height() - 1;
    if (region.top() > 0) p.drawLine(0, region.top(), model_.viewWidth() - 1, region.top());
    p.drawLine(plot, region.top(), plot, bottom);
}

void ChartPainter::paintBars(QPainter& p, const ModelRegion& region, const BarSeries& bars, int32_t from, int32_t to) {
    const double bar = model_.barWidthPx();
    for (int32_t n = from; n <= to; ++n) {
        const BarRecord* r = bars.record(n);
        if (!r || !r->opened) continue;
        const BarStyle& s = bars.styleOf(*r);
        const bool up = r->close >= r->open;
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
            const int left = cx - width / 2;
            const int top = std::min(yOpen, yClose);
            const int height = std::max(1, std::abs(yOpen - yClose) + 1);
            p.setPen(pen(frame, s.tailThickness()));
            if (yHigh < top) p.drawLine(cx, yHigh, cx, top - 1);
            if (yLow > top + height - 1) p.drawLine(cx, top + height, cx, yLow);
            const QRect rect(left, top, width, height);
            if (up && !s.solidUpBody()) {
                p.setPen(pen(frame, s.outlineThickness()));
                p.drawRect(rect.adjusted(0, 0, -1, -1));
            } else {
                p.fillRect(rect, body);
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
    for (int32_t n = from; n <= to; ++n) {
        const BarRecord* r = bars.record(n);
        if (!r || !r->opened || bars.styleOf(*r).displayMode() != BarDisplayModeLine) continue;
        lineStyle = &bars.styleOf(*r);
        polyline_.emplace_back(model_.periodX(n), model_.valueY(region, r->close));
    }
    if (lineStyle && polyline_.size() > 1) {
        p.setPen(pen(colour(lineStyle->upColor()), lineStyle->barThickness()));
        p.drawPolyline(polyline_.data(), static_cast<int>(polyline_.size()));
    }
}

void ChartPainter::paintDataPoints(QPainter& p, const ModelRegion& region, const DataPointSeries& points, int32_t from,
                                   int32_t to) {
    const double bar = model_.barWidthPx();
    const VerticalScale scale = region.verticalScale();
    double previous = NAN;
    QPointF last;
    bool haveLast = false;
    QColor runColour;
    const DataPointStyle* runStyle = nullptr;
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
            const double base = std::clamp(0.0, scale.minimum, scale.maximum);
            const int y0 = px(model_.valueY(region, base));
            const int y1 = px(at.y());
            const int left = px(at.x() - width / 2.0);
            p.fillRect(
                QRect(left, std::min(y0, y1), std::max(1, px(at.x() + width / 2.0) - left), std::abs(y0 - y1) + 1),
                ink);
            break;
        }
        default: {
            if (runStyle != &s || ink != runColour) {
                flush();
                if (haveLast) polyline_.push_back(last);
                runStyle = &s;
                runColour = ink;
                p.setPen(pen(ink, s.lineThickness(), s.lineStyle()));
            }
            if (s.displayMode() == DataPointDisplayModeSteppedLine && haveLast)
                polyline_.emplace_back(at.x(), last.y());
            if (polyline_.empty() && haveLast) polyline_.push_back(last);
            polyline_.push_back(at);
            break;
        }
        }
        previous = r->value;
        last = at;
        haveLast = true;
    }
    flush();
}

void ChartPainter::paintLines(QPainter& p, const ModelRegion& region, const LineSeries& lines) {
    const QRect plotBand(0, region.top(), model_.plotWidthPx(), region.height());
    const QRect wholeBand(0, region.top(), model_.viewWidth(), region.height());
    for (const LineRecord& r : lines.records()) {
        if (!r.placed || r.hidden || r.lineStyle == LineInvisible) continue;
        const LineStyle& s = lines.styleOf(r);
        const double y1 = model_.pointY(region, r.point1);
        const double y2 = model_.pointY(region, r.point2);
        if (!finite(y1) || !finite(y2)) continue;
        QPointF a(model_.pointX(r.point1), y1);
        QPointF b(model_.pointX(r.point2), y2);
        p.setClipRect(s.flag() ? plotBand : wholeBand);
        const QPointF d = b - a;
        const double reach = 4.0 * (model_.viewWidth() + model_.viewHeight());
        const double len = std::hypot(d.x(), d.y());
        if (len > 1e-9) {
            if (s.extendBefore()) a -= d / len * reach;
            if (s.extendAfter()) b += d / len * reach;
        }
        const QColor ink = colour(r.color);
        p.setPen(pen(ink, r.thickness, r.lineStyle));
        p.drawLine(a, b);
        if (s.arrowStartStyle() != ArrowNone && !s.extendBefore())
            arrowhead(p, b, a, r.thickness, s.arrowStartColor() == NoColor ? ink : colour(s.arrowStartColor()),
                      s.arrowStartLineColor() == NoColor ? ink : colour(s.arrowStartLineColor()));
        if (s.arrowEndStyle() != ArrowNone && !s.extendAfter())
            arrowhead(p, a, b, r.thickness, s.arrowEndColor() == NoColor ? ink : colour(s.arrowEndColor()),
                      s.arrowEndLineColor() == NoColor ? ink : colour(s.arrowEndLineColor()));
    }
}

void ChartPainter::paintTexts(QPainter& p, const ModelRegion& region, const TextSeries& texts) {
    const QRect plotBand(0, region.top(), model_.plotWidthPx(), region.height());
    const QRect wholeBand(0, region.top(), model_.viewWidth(), region.height());
    for (const TextRecord& r : texts.records()) {
        if (!r.placed || r.text.empty()) continue;
        const TextStyle& s = texts.styleOf(r);
        double x = model_.pointX(r.position);
        double y = model_.pointY(region, r.position);
        if (!finite(x) || !finite(y)) continue;
        if (r.offset) {
            x += model_.cmToPx(r.offset->x());
            y -= model_.cmToPx(r.offset->y());
        }
        QFont f = font_;
        if (const auto& cf = s.font()) {
            f = QFont(QString::fromStdString(cf->name()));
            f.setPointSizeF(cf->size() > 0.0 ? cf->size() : 8.0);
            f.setBold(cf->bold());
            f.setItalic(cf->italic());
            f.setUnderline(cf->underline());
        }
        p.setClipRect(s.flag() ? plotBand : wholeBand);
        p.setFont(f);
        const QString text = QString::fromStdString(r.text);
        const QFontMetrics fm(f);
        // The text's left edge at the point, centred on it vertically.
        QRect box = fm.boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft | Qt::AlignTop, text);
        box.moveTo(px(x), px(y) - box.height() / 2);
        if (s.box()) {
            const QRect frame = box.adjusted(-3, -2, 3, 2);
            if (s.boxFillStyle() == FillSolid) {
                const QColor fill = colour(s.boxFillColor());
                if (fill.isValid()) p.fillRect(frame, fill);
            }
            if (s.boxOutlineStyle() != LineInvisible) {
                p.setPen(pen(colour(s.boxOutlineColor()), s.boxThickness(),
                             s.boxOutlineStyle() == LineInsideSolid ? LineSolid : s.boxOutlineStyle()));
                p.drawRect(frame.adjusted(0, 0, -1, -1));
            }
        }
        const QColor ink = colour(s.color());
        p.setPen(ink.isValid() ? ink : QColor(Qt::black));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
        p.setFont(font_);
    }
}

double ChartPainter::lastValue(const ModelRegion& region, bool& found) const {
    found = false;
    for (const SeriesEntry& e : region.series()) {
        if (e.bars) {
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

void ChartPainter::paintValueAxis(QPainter& p, const ModelRegion& region) {
    const RegionStyle& style = region.style();
    const int plot = model_.plotWidthPx();
    const QRect axis(plot, region.top(), model_.viewWidth() - plot, region.height());
    if (axis.width() <= 0) return;
    const QColor back = colour(style.backColor());
    p.fillRect(axis, back.isValid() ? back : palette_.color(QPalette::Base));
    p.setFont(font_);
    const QColor ink = colour(style.gridTextColor()).isValid() ? colour(style.gridTextColor()) : QColor(Qt::black);
    model_.gridValues(region, grid_);
    const int h = metrics_.height();
    if (style.hasGridText()) {
        p.setPen(ink);
        for (const double v : grid_) {
            const int y = px(model_.valueY(region, v));
            // A label cut by the band's edge would read as a different number.
            if (y - h / 2 < region.top() || y + h / 2 >= region.top() + region.height()) continue;
            p.drawLine(plot, y, plot + 3, y);
            p.drawText(QRect(plot + 5, y - h / 2, axis.width() - 6, h), Qt::AlignLeft | Qt::AlignVCenter,
                       valueText(region, v));
        }
    }
    bool found = false;
    const double last = lastValue(region, found);
    if (found) {
        const int y = px(model_.valueY(region, last));
        if (y >= region.top() && y < region.top() + region.height())
            drawLabel(p, valueText(region, last), QRect(plot + 1, y - h / 2 - 1, axis.width() - 1, h + 2),
                      QColor(Qt::black), QColor(Qt::white), Qt::AlignLeft | Qt::AlignVCenter);
    }
}

const QString& ChartPainter::valueText(const ModelRegion& region, double value) {
    const double step = region.priceStep() > 0.0 ? region.priceStep() : model_.gridStep(region) / 10.0;
    const int decimals = region.integerYScale() ? 0 : decimalsFor(step);
    const int n = std::snprintf(chars_.data(), chars_.size(), "%.*f", decimals, value);
    text_.resize(std::clamp(n, 0, static_cast<int>(chars_.size()) - 1));
    for (int i = 0; i < text_.size(); ++i)
        text_[i] = QLatin1Char(chars_[static_cast<size_t>(i)]);
    return text_;
}

const QString& ChartPainter::timeText(platform::Date time, bool withDate) {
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
    text_.resize(std::clamp(n, 0, static_cast<int>(chars_.size()) - 1));
    for (int i = 0; i < text_.size(); ++i)
        text_[i] = QLatin1Char(chars_[static_cast<size_t>(i)]);
    return text_;
}

void ChartPainter::drawLabel(QPainter& p, const QString& text, const QRect& box, const QColor& fill, const QColor& ink,
                             int flags) {
    p.fillRect(box, fill);
    p.setPen(ink);
    p.drawText(box.adjusted(3, 0, -2, 0), flags, text);
}

int32_t ChartPainter::labelStride() const {
    // Labels at least about ten characters apart, every 1, 2 or 5 times a power of ten periods.
    const double wanted = std::max(1.0, metrics_.averageCharWidth() * 12.0 / model_.barWidthPx());
    int32_t stride = 1;
    for (;;) {
        for (const int32_t m : {1, 2, 5})
            if (stride * m >= wanted) return stride * m;
        if (stride > 100'000'000) return stride;
        stride *= 10;
    }
}

void ChartPainter::paintTimeAxis(QPainter& p, const QRect& clip) {
    const QRect strip = timeAxisRect();
    p.setClipRect(clip);
    p.fillRect(strip, palette_.color(QPalette::Window));
    p.setPen(palette_.color(QPalette::Mid));
    p.drawLine(strip.left(), strip.top(), strip.right(), strip.top());
    const auto& periods = *model_.chartPeriods();
    if (periods.count() == 0) return;
    const int32_t stride = labelStride();
    const int32_t from = std::max(model_.firstVisiblePeriod(), periods.firstNumber());
    const int32_t to = std::min(model_.lastVisiblePeriod(), periods.lastNumber());
    const int32_t first = from - (from % stride + stride) % stride;
    p.setFont(font_);
    p.setPen(palette_.color(QPalette::WindowText));
    const int plot = model_.plotWidthPx();
    double previousDay = NAN;
    for (int32_t n = first; n <= to; n += stride) {
        if (!periods.contains(n)) continue;
        const platform::Date t = periods.startOf(n);
        const double day = std::floor(t.days);
        const int x = px(model_.periodX(n));
        if (x < 0 || x >= plot) continue;
        p.drawLine(x, strip.top(), x, strip.top() + 3);
        const QString& text = timeText(t, day != previousDay);
        previousDay = day;
        p.drawText(QRect(x + 2, strip.top() + 2, 200, strip.height() - 2), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void ChartPainter::crosshairRects(QPoint at, std::vector<QRect>& out) const {
    out.clear();
    const int h = metrics_.height() + 2;
    const int plot = model_.plotWidthPx();
    out.emplace_back(at.x() - 8, 0, 17, model_.viewHeight() + timeAxisHeight_);
    out.emplace_back(0, at.y() - std::max(8, h), model_.viewWidth(), 2 * std::max(8, h) + 1);
    out.emplace_back(std::max(0, at.x() - 120), model_.viewHeight(), 241, timeAxisHeight_);
    out.emplace_back(plot, at.y() - h, model_.viewWidth() - plot, 2 * h + 1);
}

void ChartPainter::paintCrosshair(QPainter& p, QPoint at) {
    const auto region = model_.regionAtY(at.y());
    const int plot = model_.plotWidthPx();
    if (!region || at.x() < 0 || at.x() >= plot) return;
    const int32_t pointer = region->style().pointerStyle();
    if (pointer == PointerNone) return;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(QRect(0, 0, model_.viewWidth(), model_.viewHeight() + timeAxisHeight_));
    if (pointer == PointerDisc) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour(model_.PointerDiscColor()));
        p.drawEllipse(at, 6, 6);
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(QPen(colour(model_.PointerCrosshairsColor()), 1));
        p.drawLine(at.x(), 0, at.x(), model_.viewHeight() - 1);
        p.drawLine(0, at.y(), plot - 1, at.y());
    }
    p.setFont(font_);
    const int h = metrics_.height();
    const double value = model_.valueAtY(*region, at.y());
    drawLabel(p, valueText(*region, value), QRect(plot + 1, at.y() - h / 2 - 1, model_.viewWidth() - plot - 1, h + 2),
              colour(model_.PointerCrosshairsColor()), QColor(Qt::white), Qt::AlignLeft | Qt::AlignVCenter);
    const int32_t n = model_.periodAtX(at.x());
    const auto& periods = *model_.chartPeriods();
    if (periods.contains(n)) {
        const QString& text = timeText(periods.startOf(n), true);
        const int w = metrics_.horizontalAdvance(text) + 8;
        drawLabel(p, text, QRect(std::max(0, at.x() - w / 2), model_.viewHeight() + 1, w, timeAxisHeight_ - 2),
                  colour(model_.PointerCrosshairsColor()), QColor(Qt::white), Qt::AlignCenter);
    }
}

} // namespace vistrel
