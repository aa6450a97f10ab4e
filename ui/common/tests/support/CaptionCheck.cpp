/*
 * Finds captions that do not fit by measuring each widget's text in the widget's own font and
 * comparing that with the room the style leaves for it. A Walker goes down the visible widget tree
 * once, with one method per kind of widget to report what is cut. Labels and buttons also record
 * where their text lies in the window, and when the walk is done these rectangles are compared in
 * pairs for overlaps. checkCaptions wraps this in the scaling of the application font, the showing
 * of the window and the saving of its picture.
 */
#include "ui/common/tests/support/CaptionCheck.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTest>

#include <utility>

namespace uicommontest {

namespace {

// A caption's text as drawn: without the mnemonic marks.
QString shown(QString text) {
    // A doubled mark stands for a drawn ampersand, so it is parked as a control character while
    // the single marks go: "Save && &Exit" becomes "Save & Exit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

std::string describe(const QWidget* w) {
    std::string name = w->metaObject()->className();
    if (!w->objectName().isEmpty()) name += " " + w->objectName().toStdString();
    return name;
}

struct Caption {
    const QWidget* widget;
    QRect rect; // in the window's coordinates
    QString text;
};

// Good for one run over one window: run moves the findings out, and the captions hold bare
// pointers to widgets that must outlive it.
class Walker {
public:
    explicit Walker(QWidget& window) : window_(window) {}

    std::vector<std::string> run() {
        walk(&window_);
        // Needs the finished walk, since a caption may overlap one found much later. Starting j
        // after i compares each pair once.
        for (size_t i = 0; i < captions_.size(); ++i)
            for (size_t j = i + 1; j < captions_.size(); ++j) {
                const Caption& a = captions_[i];
                const Caption& b = captions_[j];
                // A caption inside another's widget shares its area by design.
                if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget)) continue;
                if (a.rect.intersects(b.rect))
                    problems_.push_back("overlap: \"" + a.text.toStdString() + "\" (" + describe(a.widget) +
                                        ") and \"" + b.text.toStdString() + "\" (" + describe(b.widget) + ")");
            }
        return std::move(problems_);
    }

private:
    void cut(const QWidget* w, const QString& text, int needed, int room) {
        problems_.push_back("cut: \"" + text.toStdString() + "\" (" + describe(w) + ") needs " +
                            std::to_string(needed) + " px, has " + std::to_string(room));
    }

    void check(const QWidget* w, const QString& text, int needed, int room) {
        if (needed > room) cut(w, text, needed, room);
    }

    void caption(const QWidget* w, QRect local, const QString& text) {
        // Window coordinates make captions from different parents comparable.
        captions_.push_back({w, QRect(w->mapTo(&window_, local.topLeft()), local.size()), text});
        // A caption that its frame does not hold is cut by the frame, or not shown at all; the contents of
        // a scrolling area may lie outside it.
        const QWidget* frame = w->parentWidget();
        if (frame == nullptr || qobject_cast<const QAbstractScrollArea*>(frame->parentWidget()) != nullptr) return;
        const QRect drawn(w->mapTo(frame, local.topLeft()), local.size());
        if (!frame->rect().contains(drawn))
            problems_.push_back("outside: \"" + text.toStdString() + "\" (" + describe(w) + ") lies outside " +
                                describe(frame));
    }

    void label(QLabel* l) {
        // Rich text is left out because its markup would be measured as letters, and wrapped text
        // because the width of one line says nothing about it.
        const QString text = l->textFormat() == Qt::RichText ? QString() : shown(l->text());
        if (text.isEmpty() || l->wordWrap()) return;
        const QFontMetrics fm(l->font());
        // A negative indent is Qt's mark for none set, so it counts as 0 here.
        const int margin = l->margin() + std::max(l->indent(), 0);
        const QRect box = l->contentsRect().adjusted(margin, margin, -margin, -margin);
        const int needed = fm.horizontalAdvance(text);
        check(l, text, needed, box.width());
        // One pixel of leeway in height: a 17 px line passes in a 16 px box and fails in one of
        // 15.
        check(l, text, fm.height(), box.height() + 1);
        // The text as drawn, for the overlaps: its width where its alignment puts it, clipped to the box.
        QRect drawn =
            QStyle::alignedRect(l->layoutDirection(), l->alignment(),
                                QSize(std::min(needed, box.width()), std::min(fm.height(), box.height())), box);
        caption(l, drawn, text);
    }

    void button(QAbstractButton* b) {
        const QString text = shown(b->text());
        if (text.isEmpty()) return;
        const QFontMetrics fm(b->font());
        QStyle* style = b->style();
        // The text shares the width with what the style draws beside it. With a text of 60, a
        // margin of 4 and a frame of 2, a push button needs 60 + 2 * 6 = 72.
        int needed = fm.horizontalAdvance(text);
        if (qobject_cast<QCheckBox*>(b) != nullptr)
            needed += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                      style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
        else if (qobject_cast<QRadioButton*>(b) != nullptr)
            needed += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
                      style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b);
        else
            needed += 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                           style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
        if (!b->icon().isNull()) needed += b->iconSize().width() + 4;
        check(b, text, needed, b->width());
        check(b, text, fm.height(), b->height());
        caption(b, b->rect(), text);
    }

    // The title is checked for width alone, with two average characters allowed for the frame
    // beside it; it takes no part in the overlaps.
    void groupBox(QGroupBox* g) {
        const QString text = shown(g->title());
        if (text.isEmpty()) return;
        const QFontMetrics fm(g->font());
        check(g, text, fm.horizontalAdvance(text) + 2 * fm.averageCharWidth(), g->width());
    }

    void comboBox(QComboBox* c) {
        QStyleOptionComboBox option;
        option.initFrom(c);
        option.editable = c->isEditable();
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
        const QFontMetrics fm(c->font());
        // All entries count, not just the current one, since any of them may be chosen later.
        for (int i = 0; i < c->count(); ++i) {
            const QString text = c->itemText(i);
            check(c, text, fm.horizontalAdvance(text), field.width());
        }
    }

    void list(QListWidget* l) {
        const QFontMetrics fm(l->font());
        // The viewport leaves out a visible scroll bar, and the focus margin is taken off on both
        // sides.
        const int room = l->viewport()->width() - 2 * l->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, l);
        for (int i = 0; i < l->count(); ++i) {
            const QString text = l->item(i)->text();
            check(l, text, fm.horizontalAdvance(text), room);
        }
    }

    void header(QHeaderView* h) {
        if (h->orientation() != Qt::Horizontal || !h->isVisible() || h->model() == nullptr) return;
        const QFontMetrics fm(h->font());
        const int margin = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        for (int s = 0; s < h->count(); ++s) {
            if (h->isSectionHidden(s) || h->sectionSize(s) == 0) continue;
            const QString text = h->model()->headerData(s, Qt::Horizontal).toString();
            if (text.isEmpty()) continue;
            int needed = fm.horizontalAdvance(text) + margin;
            // Only the sorted column carries the arrow.
            if (h->isSortIndicatorShown() && h->sortIndicatorSection() == s)
                needed += h->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h);
            check(h, text, needed, h->sectionSize(s));
        }
    }

    void tabBar(QTabBar* t) {
        const QFontMetrics fm(t->font());
        for (int i = 0; i < t->count(); ++i) {
            const QString text = shown(t->tabText(i));
            check(t, text, fm.horizontalAdvance(text), t->tabRect(i).width() - 8);
        }
    }

    void walk(QWidget* w) {
        // Hiding a widget hides its children too, so the whole branch is left out.
        if (!w->isVisible()) return;
        if (auto* l = qobject_cast<QLabel*>(w)) label(l);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) button(b);
        if (auto* g = qobject_cast<QGroupBox*>(w)) groupBox(g);
        if (auto* c = qobject_cast<QComboBox*>(w)) comboBox(c);
        if (auto* l = qobject_cast<QListWidget*>(w)) list(l);
        if (auto* h = qobject_cast<QHeaderView*>(w)) header(h);
        if (auto* t = qobject_cast<QTabBar*>(w)) tabBar(t);
        if (qobject_cast<QComboBox*>(w) != nullptr) return; // its inner widgets are its own
        // Child windows such as dialogs have their own coordinates and are not part of this one.
        for (QObject* child : w->children())
            if (auto* cw = qobject_cast<QWidget*>(child); cw != nullptr && !cw->isWindow()) walk(cw);
    }

    QWidget& window_;
    std::vector<Caption> captions_;
    std::vector<std::string> problems_;
};

QString folder() {
    const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
    return named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
}

} // namespace

std::vector<std::string> captionProblems(QWidget& window) {
    return Walker(window).run();
}

CaptionReport checkCaptions(const std::function<std::unique_ptr<QWidget>()>& makeWindow, double scale,
                            const QString& name) {
    const QFont before = QApplication::font();
    QFont scaled = before;
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead.
    if (scaled.pointSizeF() > 0)
        scaled.setPointSizeF(scaled.pointSizeF() * scale);
    else
        scaled.setPixelSize(static_cast<int>(scaled.pixelSize() * scale));
    QApplication::setFont(scaled);

    CaptionReport report;
    {
        // The window lives in this block alone, so it is destroyed before the old font returns and
        // is not laid out again by that change.
        std::unique_ptr<QWidget> window = makeWindow();
        window->show();
        if (QTest::qWaitForWindowExposed(window.get())) {
            // Lets layout requests still in the queue take effect before anything is measured.
            QCoreApplication::processEvents();
            report.problems = captionProblems(*window);
            const QPixmap picture = window->grab();
            const QString dir = folder();
            const QString path =
                QDir(dir).filePath(name + QStringLiteral("@") + QString::number(scale) + QStringLiteral("x.png"));
            if (!picture.isNull() && QDir().mkpath(dir) && picture.save(path, "PNG")) report.screenshot = path;
        } else {
            report.problems.push_back("the window was never shown");
        }
        window->hide();
    }
    QApplication::setFont(before);
    return report;
}

} // namespace uicommontest
