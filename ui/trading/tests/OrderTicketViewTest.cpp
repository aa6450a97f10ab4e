// The order ticket's view in a real widget tree: typing reaches the pages' fields, a refused field keeps
// the focus and swallows the click that would have left it, the tabs bring their pages to the front, and
// no text field takes what none of its values looks like. The captions fit at the default font and at one
// and a half times its size; each size is saved as OrderTicket@<scale>x.png.
#include "DialogFixture.h"

#include "testing/fakes/FakeTicketSource.h"
#include "ui/common/ErrorSink.h"
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/trading/OrderTicketWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using korvaneui::OrderTicketWidget;

// Both members are built before the constructor body runs, source first, and the view is destroyed
// before the fixture's own reference to the source goes.
class TicketView : public dialogtest::DialogTest {
protected:
    // The window has to be active before a test starts: QApplication::focusWidget() and the focus
    // moves that the tests check depend on it. The wait is an EXPECT because gtest's ASSERT macros
    // return from the function and can't be used in a constructor.
    TicketView() {
        view.control().setupForOrderContext(source);
        view.show();
        view.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    }
    korvaneui::OrderTicket& ticket() { return view.control(); }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(view, name); }

    // With 0.25 here, a typed offset of 2 shows as 0.5, which the error sink test relies on.
    std::shared_ptr<testsupport::FakeTicketSource> source = std::make_shared<testsupport::FakeTicketSource>(0.25);
    OrderTicketWidget view;
};

// Follows one field through a refused leave, an accepted leave and a reset. The order matters: the
// price is tried after the quantity has been accepted, since a refused quantity would still be
// holding the focus.
TEST_F(TicketView, TypingReachesTheFieldsAndARefusedQuantityKeepsTheFocus) {
    QLineEdit* quantity = edit("QuantityText_0");
    quantity->setFocus();
    // Typing replaces the selected text, so the field ends up with exactly "2.5" and not with the
    // digits added to what it held.
    quantity->selectAll();
    QTest::keyClicks(quantity, QStringLiteral("2.5"));
    // The model has the text while the field still has the focus. A fraction is therefore let in
    // as typing and refused when the field is left.
    EXPECT_EQ(ticket().page(0).QuantityText.Text(), "2.5");
    // The click on Reset does not happen: the quantity stays as typed and keeps the focus.
    QTest::mouseClick(child(view, "ResetButton"), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), quantity);
    EXPECT_EQ(quantity->text(), QStringLiteral("2.5"));
    // Leaving by keyboard is refused in the same way as leaving by mouse.
    QTest::keyClick(quantity, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), quantity);

    quantity->selectAll();
    QTest::keyClicks(quantity, QStringLiteral("5"));
    QTest::keyClick(quantity, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), quantity);
    // The 5 was typed on page 0 and is read from page 1's model and page 2's widget, so an
    // accepted quantity is carried over to the other pages.
    EXPECT_EQ(ticket().page(1).QuantityText.Text(), "5");
    EXPECT_EQ(edit("QuantityText_2")->text(), QStringLiteral("5"));

    // An enabled, empty price may not be left either.
    QLineEdit* price = edit("PriceText_0");
    price->setFocus();
    QTest::mouseClick(child(view, "ResetButton"), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), price);
    QTest::keyClicks(price, QStringLiteral("100.25"));
    QTest::mouseClick(child(view, "ResetButton"), Qt::LeftButton);
    EXPECT_EQ(price->text(), QStringLiteral("")); // the reset took place
    // The quantity was 5 on this page before the reset and is back at 1, so the reset reaches
    // pages other than the one in front.
    EXPECT_EQ(ticket().page(1).QuantityText.Text(), "1");
}

TEST_F(TicketView, TabsAndSchemesShowTheirPages) {
    auto* tabs = child<QTabBar>(view, "BracketTabStrip");
    // The tab bar counts from 0 and SelectedIndex from 1, so the tab at position 2 is read back as
    // 3 and shows the fields ending in _2.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(ticket().BracketTabStrip.SelectedIndex(), 3);
    EXPECT_TRUE(edit("PriceText_2")->isVisible());
    EXPECT_FALSE(edit("PriceText_0")->isVisible());
    EXPECT_FALSE(child<QComboBox>(view, "TypeCombo_1")->isVisible());

    auto* scheme = child<QComboBox>(view, "OrderSchemeCombo");
    scheme->setFocus();
    // A real key press makes the change come from the widget as a user's choice does. Page 2 is in
    // front at this point, so the simple scheme must bring page 0 forward as well as hide the
    // tabs.
    QTest::keyClick(scheme, Qt::Key_Down); // the user picks "Simple order"
    EXPECT_EQ(ticket().OrderSchemeCombo.SelectedData(), 0);
    EXPECT_FALSE(tabs->isVisible());
    EXPECT_TRUE(edit("PriceText_0")->isVisible());
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Create a single order"));
}

TEST_F(TicketView, NoTextFieldTakesWhatNoneOfItsValuesLooksLike) {
    const QString paste(10240, QLatin1Char('7'));
    for (int32_t p = 0; p < 3; ++p) {
        // A page's fields are visible only while it is in front, and the loop below skips hidden
        // widgets, so each page has to be shown before its fields are tried.
        ticket().showPage(p);
        auto& pg = ticket().page(p);
        for (auto* model : pg.numberTexts()) {
            // Number fields are enabled whatever the current order type says, so that they can
            // take the focus and the keys.
            model->Enabled(true);
            // The "12" is also a marker: further down, a widget showing exactly this text is
            // treated as a number field.
            model->Text("12");
        }
        for (auto* model : pg.freeTexts())
            model->Text("ref");
        for (auto* widget : view.findChildren<QLineEdit*>()) {
            const std::string name = widget->objectName().toStdString();
            // Comparing rfind with 0 is a prefix test, so it matches these two names with any page
            // suffix.
            if (!widget->isVisible() || name.rfind("OrderIDText", 0) == 0 || name.rfind("OffsetValueText", 0) == 0)
                continue;
            const QString before = widget->text();
            const std::string beforeModel = before.toStdString();
            widget->setFocus();
            // The caret goes to the end with nothing selected, so the keys below are added after
            // "12" and do not replace it.
            widget->end(false);
            const bool numberField = before == QStringLiteral("12");
            if (numberField) {
                QTest::keyClicks(widget, QStringLiteral("ab"));
                QTest::keyClicks(widget, QString(40, QLatin1Char('9')));
            }
            QApplication::clipboard()->setText(paste);
            // With everything selected, an accepted paste would replace the old text with sevens.
            // The check on the text's start therefore shows that the paste was refused as a whole
            // and not cut to length. A field that began empty passes that check with any text, and
            // there the length limit does the work.
            widget->selectAll();
            QTest::keySequence(widget, QKeySequence::Paste);
            EXPECT_LE(widget->text().size(), 64) << name;
            if (numberField) {
                EXPECT_LE(widget->text().size(), 24) << name;
            }
            EXPECT_FALSE(widget->text().contains(QLatin1Char('a'))) << name;
            // What the field held before the bad input is still there as its start.
            EXPECT_TRUE(widget->text().startsWith(before)) << name << " " << widget->text().toStdString();
            widget->setText(before);
        }
    }
}

TEST_F(TicketView, AFailingHandlerEndsInTheErrorSinkAndTheTypingStays) {
    struct Sink : uicommon::ErrorSink {
        void handlerFailed(std::string_view where, std::string_view description) noexcept override {
            seen.push_back(std::string(where) + " | " + std::string(description));
        }
        std::vector<std::string> seen;
    };
    auto sink = std::make_shared<Sink>();
    // The earlier sink is put back before the first ASSERT, because a failed ASSERT leaves the
    // test at once and would keep this local sink installed for later tests.
    auto previous = uicommon::setErrorSink(sink);
    // The order type is chosen while formatting still works, so the one failure counted below
    // comes from the typing. The list index is looked up by its data, which keeps the test
    // independent of the order of the entries.
    ticket().page(0).TypeCombo.ListIndex(ticket().page(0).TypeCombo.IndexOfData(korvane::EntryOrderTypeBid));
    source->formatFails = true;
    QLineEdit* offset = edit("OffsetText_0");
    offset->setFocus();
    QTest::keyClicks(offset, QStringLiteral("2"));
    uicommon::setErrorSink(previous);
    ASSERT_EQ(sink->seen.size(), 1U);
    EXPECT_NE(sink->seen[0].find("KorvaneUI25.OrderTicket:OffsetText"), std::string::npos) << sink->seen[0];
    EXPECT_EQ(ticket().page(0).OffsetText.Text(), "2");
    // The value of 2 times 0.25 is there although the handler failed.
    EXPECT_EQ(ticket().page(0).OffsetValueText.Text(), "0.5");
}

TEST_F(TicketView, CaptionsFitAtBothFontSizes) {
    for (const double scale : {1.0, 1.5}) {
        const auto report = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> {
                // The checker gets a function that builds a new view, not a view shared between
                // the two sizes.
                auto ticketView = std::make_unique<OrderTicketWidget>();
                ticketView->control().setupForOrderContext(source);
                ticketView->control().page(0).OrderIDText.Text("1234");
                return ticketView;
            },
            scale, QStringLiteral("OrderTicket"));
        EXPECT_FALSE(report.screenshot.isEmpty()) << scale;
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "OrderTicket@" << scale << "x " << problem;
    }
}

// The ticker frame's boxes hold a ticker's prices, sizes and volume whole at the default font and at one
// and a half times it, each size right of its price and all of them inside the frame; each size is saved
// as OrderTicketQuotes@<scale>x.png.
class TicketQuotes : public dialogtest::DialogTest {};

TEST_F(TicketQuotes, TheQuoteBoxesHoldTheirTextsAtBothFontSizes) {
    // No order context is set up here: the texts go straight into the models, so the widths are
    // tested with known strings.
    const auto make = [] {
        auto view = std::make_unique<OrderTicketWidget>();
        auto& t = view->control();
        for (auto* price : {&t.AskText, &t.LastText, &t.BidText, &t.HighText, &t.LowText})
            price->Text("4500.25");
        t.VolumeText.Text("1234567");
        for (auto* size : {&t.AskSizeText, &t.LastSizeText, &t.BidSizeText})
            size->Text("1234");
        return view;
    };
    const QFont original = QApplication::font();
    for (const double scale : {1.0, 1.5}) {
        // Each size is worked out from the saved font. Scaling the current font instead would let
        // the factors pile up from pass to pass.
        QFont scaled = original;
        scaled.setPointSizeF(original.pointSizeF() * scale);
        QApplication::setFont(scaled);
        {
            // The view is built after the font is set, so its layout uses the scaled font, and it
            // is gone before the original font returns.
            auto view = make();
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
            // geometry() is relative to the parent widget, so comparing the frame with the boxes
            // relies on them having the same parent.
            const QRect frame = child<QGroupBox>(*view, "TickerFrame")->geometry();
            for (const char* name : {"AskText", "AskSizeText", "LastText", "LastSizeText", "BidText", "BidSizeText",
                                     "VolumeText", "HighText", "LowText"}) {
                auto* box = child<QLineEdit>(*view, name);
                // This asks the style for the rectangle that it leaves for a line edit's text once
                // the frame is taken off, so the room is right for whichever style the test runs
                // under.
                QStyleOptionFrame option;
                option.initFrom(box);
                option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
                const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
                const QMargins margins = box->textMargins();
                // The box keeps a margin of two pixels a side inside its contents.
                const int room = contents.width() - 4 - margins.left() - margins.right();
                EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), room) << name << " @" << scale;
                EXPECT_TRUE(frame.contains(box->geometry())) << name << " @" << scale;
            }
            for (const auto& [price, size] :
                 {std::pair{"AskText", "AskSizeText"}, std::pair{"LastText", "LastSizeText"},
                  std::pair{"BidText", "BidSizeText"}})
                EXPECT_LT(child<QLineEdit>(*view, price)->geometry().right(),
                          child<QLineEdit>(*view, size)->geometry().left())
                    << price << " @" << scale;
        }
        // The checker is given the scale itself, so it has to start from the original font. A font
        // left at 1.5 could be scaled again to 2.25 times the size.
        QApplication::setFont(original);
        const auto report = uicommontest::checkCaptions(make, scale, QStringLiteral("OrderTicketQuotes"));
        EXPECT_FALSE(report.screenshot.isEmpty()) << scale;
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "OrderTicketQuotes@" << scale << "x " << problem;
    }
}

} // namespace
