/*
 * Lays out the two folder dialogs from measured text and ties them to their models. A click or a
 * double-click calls the model; the list is filled again when the model raises FolderShown, so the
 * view does not work out a new folder itself. Sizes are reckoned in twips and turned into pixels
 * where a widget or the window is given its place. pathChooserView picks the dialog that belongs
 * to a form.
 */
#include "dataobjects/framework/ui/PathChooserDialogs.h"

#include "ui/common/ErrorSink.h"
#include "ui/common/FontTextMeasurer.h"
#include "ui/common/TextFit.h"
#include "ui/common/Twips.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace scaffaui {

namespace {

constexpr int px(int32_t twips) {
    return platform::fromTwips(twips);
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr int32_t Gap = 105; // between stacked buttons that have grown, and at the window's edges

// Qt::CustomizeWindowHint switches off the default title bar hints, so the title and the close
// button have to be asked for by name.
constexpr Qt::WindowFlags DialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// A button at its designed place, as wide as the widest caption of its column needs and no lower than
// its font needs, and below the button above it.
struct Column {
    int32_t left;
    int32_t width;
    int32_t height;
    // 0 means that no button has been placed yet, so the first one keeps its designed top.
    int32_t bottom = 0;
    // Call it from the top button down, since each call starts from the bottom the last one left.
    // A 375 high button at 120 ends at 495, and one designed for 600 stays there (495 + 105 =
    // 600); at a height of 450 the first ends at 570 and the second moves to 675.
    void place(QPushButton* button, int32_t top) {
        top = std::max(top, bottom == 0 ? top : bottom + Gap);
        button->setGeometry(px(left), px(top), px(width), px(height));
        bottom = top + height;
    }
};

// 1215 by 375 is the least size; a wider caption widens all the buttons of the column. text()
// returns a copy, so taking out the mnemonic mark for measuring leaves the button's caption as it
// is.
Column buttonColumn(const uicommon::TextMeasurer& measure, int32_t left, std::initializer_list<QPushButton*> buttons) {
    Column column{left, 1215, std::max(375, uicommon::fitHeight(measure, uicommon::FieldKind::Button))};
    for (const QPushButton* b : buttons)
        column.width = std::max(column.width, uicommon::fitWidth(measure, uicommon::FieldKind::Button,
                                                                 b->text().remove(QLatin1Char('&')).toStdString()));
    return column;
}

// Holds the full path an entry opens, for a subfolder as well as for the way up. The shown
// folder's own entry has none.
constexpr int ParentRole = Qt::UserRole;

// What the model raises in answer to the user (a folder gone since it was listed) goes to the error sink.
template <class F> void guarded(const char* member, F&& fn) {
    uicommon::guarded(std::string("Scaffa.fPathChooserDialog:") + member, std::forward<F>(fn));
}

} // namespace

// The widgets are children of the dialog, which deletes them. None of the click handlers closes
// the dialog; they leave that to the model.
fPathChooserDialog::fPathChooserDialog(scaffa::fPathChooser& model, QWidget* parent)
    : QDialog(parent, DialogFlags), model_(model), driveList_(new QComboBox(this)), dirList_(new QListWidget(this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)),
      newFolderButton_(new QPushButton(QStringLiteral("New folder..."), this)) {
    setWindowTitle(QString::fromLatin1(scaffa::fPathChooser::Title));
    driveList_->addItem(QString::fromLatin1(scaffa::fPathChooser::Root));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, [this] { guarded("okClick", [this] { model_.okClick(); }); });
    connect(cancelButton_, &QPushButton::clicked, this,
            [this] { guarded("cancelClick", [this] { model_.cancelClick(); }); });
    connect(newFolderButton_, &QPushButton::clicked, this,
            [this] { guarded("newFolderClick", [this] { model_.newFolderClick(); }); });
    // activated also comes when the entry already chosen is picked again. The list has the root as
    // its one entry, so a change signal would not bring the user back there.
    connect(driveList_, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { guarded("DriveList", [this] { model_.openFolder(scaffa::fPathChooser::Root); }); });
    connect(dirList_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // The path is copied out of the item before the model is called, because a refill during
        // openFolder deletes the item. An entry without a path gives an empty string and opens
        // nothing.
        const QString folder = item->data(ParentRole).toString();
        if (!folder.isEmpty()) guarded("DirList", [&] { model_.openFolder(folder.toStdString()); });
    });
    shown_ = model_.FolderShown.connect([this] { fillList(); });
    // The connection reports later changes, so the folder the model already shows is filled in by
    // hand.
    fillList();
    fit();
}

fPathChooserDialog::~fPathChooserDialog() {
    // The handler holds this, and the model is not owned here and may live on.
    shown_.disconnect();
}

void fPathChooserDialog::fillList() {
    // The shown folder first, then the way up and its subfolders, each opened by a double-click.
    namespace fs = std::filesystem;
    dirList_->clear();
    const fs::path shown(model_.DirList());
    auto* current = new QListWidgetItem(qs(model_.DirList()), dirList_);
    current->setToolTip(current->text());
    // The root has no relative part and gets no way up. For "/srv/data" the ".." entry leads to
    // "/srv".
    if (shown.has_relative_path()) {
        auto* up = new QListWidgetItem(QStringLiteral(".."), dirList_);
        up->setData(ParentRole, qs(shown.parent_path().string()));
    }
    for (const auto& name : model_.folders()) {
        // The spaces indent the label alone; the path to open is kept apart, so "docs" under
        // "/srv/data" carries "/srv/data/docs".
        auto* item = new QListWidgetItem(QStringLiteral("    ") + qs(name), dirList_);
        item->setData(ParentRole, qs((shown / name).string()));
    }
    // The current entry is the one without a path, so activating it straight after a refill opens
    // nothing.
    dirList_->setCurrentItem(current);
}

// The list's lower edge stays at 3045 whatever the font. A drive box 315 high puts the list at 480
// with a height of 2565; one 400 high moves it to 565 and leaves 2480.
void fPathChooserDialog::fit() {
    const uicommon::FontTextMeasurer measure(font());
    const int32_t driveHeight = std::max(315, uicommon::fitHeight(measure, uicommon::FieldKind::List));
    driveList_->setGeometry(px(240), px(120), px(4335), px(driveHeight));
    const int32_t listTop = std::max(480, 120 + driveHeight + 45);
    const int32_t listHeight = 3045 - listTop;
    dirList_->setGeometry(px(240), px(listTop), px(4335), px(listHeight));
    Column buttons = buttonColumn(measure, 4680, {okButton_, cancelButton_, newFolderButton_});
    buttons.place(okButton_, 120);
    buttons.place(cancelButton_, 600);
    buttons.place(newFolderButton_, 2280);
    // Needs the buttons placed first: bottom is then the lower edge of the last one.
    setFixedSize(px(std::max(scaffa::fPathChooser::FormWidth, buttons.left + buttons.width + 135)),
                 px(std::max(scaffa::fPathChooser::FormHeight, buttons.bottom + 150)));
}

fNewFolderDialog::fNewFolderDialog(scaffa::fNewFolder& model, QWidget* parent)
    : QDialog(parent, DialogFlags), model_(model),
      label_(new QLabel(QString::fromLatin1(scaffa::fNewFolder::LabelCaption), this)), text_(new QLineEdit(this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(QString::fromLatin1(scaffa::fNewFolder::Title));
    okButton_->setDefault(true);
    // textEdited comes from the user's editing and not from setText, so filling the box in
    // showEvent is not sent back to the model.
    connect(text_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.NewFolderText(text.toStdString()); });
    connect(okButton_, &QPushButton::clicked, this, [this] { model_.okClick(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { model_.cancelClick(); });
    fit();
}

// Takes the name from the model at each showing, selected so that typing replaces it.
void fNewFolderDialog::showEvent(QShowEvent* event) {
    text_->setText(qs(model_.NewFolderText()));
    text_->selectAll();
    text_->setFocus();
    QDialog::showEvent(event);
}

void fNewFolderDialog::fit() {
    const uicommon::FontTextMeasurer measure(font());
    const int32_t labelWidth =
        std::max(1455, uicommon::fitWidth(measure, uicommon::FieldKind::Label, scaffa::fNewFolder::LabelCaption));
    const int32_t labelHeight = std::max(255, uicommon::fitHeight(measure, uicommon::FieldKind::Label));
    label_->setGeometry(px(240), px(240), px(labelWidth), px(labelHeight));
    // With the least label height the text box lands on its designed place (240 + 255 + 105 =
    // 600); a taller label pushes it down.
    const int32_t textTop = std::max(600, 240 + labelHeight + Gap);
    const int32_t textHeight = std::max(285, uicommon::fitHeight(measure, uicommon::FieldKind::TextBox));
    const int32_t textWidth = std::max(4215, labelWidth);
    text_->setGeometry(px(240), px(textTop), px(textWidth), px(textHeight));
    // The buttons stay 225 right of the text box: 240 + 4215 + 225 is the designed 4680, and a box
    // 5000 wide moves them to 5465.
    Column buttons = buttonColumn(measure, std::max(4680, 240 + textWidth + 225), {okButton_, cancelButton_});
    buttons.place(okButton_, 120);
    buttons.place(cancelButton_, 600);
    setFixedSize(
        px(std::max(scaffa::fNewFolder::FormWidth, buttons.left + buttons.width + 135)),
        px(std::max({scaffa::fNewFolder::FormHeight, buttons.bottom + Gap + 120, textTop + textHeight + 240})));
}

std::unique_ptr<QDialog> pathChooserView(uicommon::ModalForm& form) {
    if (auto* chooser = dynamic_cast<scaffa::fPathChooser*>(&form))
        return std::make_unique<fPathChooserDialog>(*chooser);
    // A cast to a reference throws std::bad_cast when the form is neither of the two, where the
    // pointer cast above gives null.
    return std::make_unique<fNewFolderDialog>(dynamic_cast<scaffa::fNewFolder&>(form));
}

void showMessage(const std::string& text, const std::string& title) {
    // Returns once the user has dismissed the box.
    QMessageBox::critical(nullptr, qs(title), qs(text), QMessageBox::Ok);
}

} // namespace scaffaui
