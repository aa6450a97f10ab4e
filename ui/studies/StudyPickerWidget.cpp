#include "ui/studies/StudyPickerWidget.h"

#include "platform/Twips.h"
#include "ui/studies/StudyDialogViews.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace indicataui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QRect place(const Control& c) {
    return platform::fromTwips(QRect(c.left, c.top, c.width, c.height));
}

QLabel* label(QWidget* parent, const Control& c) {
    auto* l = new QLabel(parent);
    // Captions are the control's own, but no text of this view is ever read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(qs(c.text));
    l->setGeometry(place(c));
    return l;
}

QPushButton* button(QWidget* parent, const Control& c) {
    auto* b = new QPushButton(qs(c.text), parent);
    b->setGeometry(place(c));
    b->setToolTip(Qt::convertFromPlainText(qs(c.toolTip), Qt::WhiteSpaceNormal));
    return b;
}

QListWidget* list(QWidget* parent, const Control& c) {
    auto* l = new QListWidget(parent);
    l->setGeometry(place(c));
    l->setSortingEnabled(false);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return l;
}

void mirrorList(QListWidget* view, const Control& c) {
    bool same = view->count() == static_cast<int>(c.entries.size());
    for (int i = 0; same && i < view->count(); ++i)
        same = view->item(i)->text() == qs(c.entries[static_cast<size_t>(i)].text);
    if (!same) {
        view->clear();
        for (const auto& e : c.entries)
            view->addItem(qs(e.text)); // an item's text is never markup
    }
    if (c.hasSelection())
        view->setCurrentRow(c.selected);
    else
        view->setCurrentRow(-1);
    if (!c.hasSelection()) view->clearSelection();
}

// Every configuring has a dialog of its own, which is gone when the showing ends: so each showing gets a
// view of its own too, never one kept for an earlier dialog that may have had the same address.
class DialogRunner : public uicommon::ModalRunner {
public:
    explicit DialogRunner(QWidget* owner) : owner_(owner) {}
    void showModal(uicommon::ModalForm& form) override {
        const auto view = makeConfigurerDialogView(static_cast<StudyConfigurerDialog&>(form), owner_);
        QDialog* dialog = view.get();
        const platform::Connection hidden = form.Hidden.connect([dialog] { dialog->done(QDialog::Accepted); });
        form.Activate();
        const int result = dialog->exec();
        if (result != QDialog::Accepted && form.Visible()) form.closedByFrame();
    }

private:
    QWidget* owner_;
};

} // namespace

StudyPickerWidget::StudyPickerWidget(QWidget* parent)
    : QWidget(parent), services_(std::make_shared<QtConfigurerServices>(this)),
      runner_(std::make_shared<DialogRunner>(this)), picker_(std::make_unique<StudyPicker>(services_, runner_)) {
    setFixedSize(platform::fromTwips(QSize(8655, 4335)));
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    const auto& f = picker_->form();
    label(this, f.Label1);
    label(this, f.Label3);
    label(this, f.Label2);
    studyList_ = list(this, f.StudyList);
    chartStudiesList_ = list(this, f.ChartStudiesList);
    addButton_ = button(this, f.AddButton);
    removeButton_ = button(this, f.RemoveButton);
    configureButton_ = button(this, f.ConfigureButton);
    changeButton_ = button(this, f.ChangeButton);
    descriptionText_ = new QPlainTextEdit(this);
    descriptionText_->setGeometry(place(f.DescriptionText));
    descriptionText_->setReadOnly(true);
    descriptionText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    connect(studyList_, &QListWidget::itemSelectionChanged, this, [this] {
        if (syncing_) return;
        picker_->selectAvailableStudy(studyList_->currentRow());
    });
    connect(chartStudiesList_, &QListWidget::itemSelectionChanged, this, [this] {
        if (syncing_) return;
        picker_->selectChartStudy(chartStudiesList_->currentRow());
    });
    connect(addButton_, &QPushButton::clicked, this, [this] { picker_->addClick(); });
    connect(removeButton_, &QPushButton::clicked, this, [this] { picker_->removeClick(); });
    connect(configureButton_, &QPushButton::clicked, this, [this] { picker_->configureClick(); });
    connect(changeButton_, &QPushButton::clicked, this, [this] { picker_->changeClick(); });
    changed_ = picker_->Changed.connect([this] { refresh(); });
    refresh();
}

StudyPickerWidget::~StudyPickerWidget() {
    changed_.disconnect();
}

void StudyPickerWidget::refresh() {
    syncing_ = true;
    const auto& f = picker_->form();
    mirrorList(studyList_, f.StudyList);
    mirrorList(chartStudiesList_, f.ChartStudiesList);
    addButton_->setEnabled(f.AddButton.enabled);
    removeButton_->setEnabled(f.RemoveButton.enabled);
    configureButton_->setEnabled(f.ConfigureButton.enabled);
    changeButton_->setEnabled(f.ChangeButton.enabled);
    if (descriptionText_->toPlainText() != qs(f.DescriptionText.text))
        descriptionText_->setPlainText(qs(f.DescriptionText.text));
    syncing_ = false;
}

} // namespace indicataui
