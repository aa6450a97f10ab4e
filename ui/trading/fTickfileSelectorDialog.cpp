/*
 * Puts the selector form on Qt widgets. The constructor has the form lay itself out for the
 * window's font, takes over the resulting size, and binds a list and eight push buttons to the
 * form's field models. From then on model changes flow to the widgets, while clicks on Ok, Cancel
 * and the two add buttons go back to the form. The order counts: the widgets take their first
 * places from the form, so it has to be laid out before they are bound.
 */
#include "ui/trading/fTickfileSelectorDialog.h"

#include "platform/LibraryKeyInternal.h"
#include "platform/Twips.h"
#include "ui/common/FontTextMeasurer.h"
#include "ui/trading/fTickfileSpecifierDialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

namespace korvaneui {

using platform::fromTwips;

namespace {

// The list box: its rows and selected row follow the model; it offers no choice of its own.
void bindList(Bindings& out, ListFieldModel& model, QListWidget* list) {
    auto apply = [&model, list](int32_t what) {
        if (what & FieldChangePlace)
            list->setGeometry(fromTwips(QRect(model.Left(), model.Top(), model.Width(), model.Height())));
        if (what & FieldChangeEnabled) list->setEnabled(model.Enabled());
        if (what & FieldChangeFocus) list->setFocus(Qt::OtherFocusReason);
        // Held to the end of the call, so that refilling the rows and setting the current one
        // raise no signals from the list.
        const QSignalBlocker quiet(list);
        if (what & FieldChangeItems) {
            // The list only grows or is emptied: rows already shown stay, the new ones are appended.
            const auto& items = model.items();
            // The last row shown is compared with the model's row at the same index. With 3 rows
            // shown and 5 in the model, a match appends rows 3 and 4 (counted from 0); a shorter
            // model or a different text there clears the list and fills it anew.
            int shown = list->count();
            if (shown > static_cast<int>(items.size()) ||
                (shown > 0 &&
                 list->item(shown - 1)->text().toStdString() != items[static_cast<size_t>(shown - 1)].text)) {
                list->clear();
                shown = 0;
            }
            for (size_t i = static_cast<size_t>(shown); i < items.size(); ++i)
                list->addItem(QString::fromStdString(items[i].text));
        }
        if (what & (FieldChangeItems | FieldChangeSelection)) list->setCurrentRow(model.ListIndex());
    };
    // Fills the widget from the model's present state; the focus flag is left out, so binding does
    // not move the focus.
    apply(FieldChangePlace | FieldChangeEnabled | FieldChangeItems);
    out.push_back(model.Changed.connect(apply));
}

} // namespace

fTickfileSelectorDialog::fTickfileSelectorDialog(fTickfileSelector& form, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      form_(form) {
    setObjectName(QStringLiteral("fTickfileSelector"));
    setWindowTitle(QString::fromLatin1(fTickfileSelector::Caption));
    form_.fitCaptions(std::make_shared<uicommon::FontTextMeasurer>(font()), fieldChrome(*this));
    setFixedSize(fromTwips(QSize(form_.Width(), form_.Height())));
    bindings_.push_back(
        form_.Resized.connect([this] { setFixedSize(fromTwips(QSize(form_.Width(), form_.Height()))); }));

    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("TickFileList"));
    bindList(bindings_, form_.TickFileList, list);

    const std::string src = "KorvaneUI25.fTickfileSelector:";
    auto button = [&](const char* name, TextFieldModel& model, std::function<void()> clicked) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false); // no button answers Enter
        bindButton(bindings_, model, b, src + name + "_Click", std::move(clicked));
        return b;
    };
    button("OkButton", form_.OkButton, [this] { form_.OkClick(); });
    button("CancelButton", form_.CancelButton, [this] { form_.CancelClick(); });
    button("RemoveButton", form_.RemoveButton, [] {});
    button("ClearButton", form_.ClearButton, [] {});
    button("Command1", form_.Command1, [] {})->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    button("Command2", form_.Command2, [] {})->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    button("AddTickfileButton", form_.AddTickfileButton, [this] { form_.AddTickfileClick(); });
    button("AddTickerSpecButton", form_.AddTickerSpecButton, [this] { form_.AddTickerSpecClick(); });

    form_.fileOpenOwner(platform::libraryKey, this);
}

fTickfileSelectorDialog::~fTickfileSelectorDialog() {
    // The form outlives this window and would otherwise keep a dangling owner pointer.
    form_.fileOpenOwner(platform::libraryKey, nullptr);
}

} // namespace korvaneui
