/*
 * Mirrors the form's field models in Qt widgets and hands clicks and the wish to close back to it.
 * The constructor lays the form out for the font, creates one widget for each field and binds the
 * two; later changes reach the widgets through the connections in bindings_. Closing takes two
 * passes through closeEvent: the first is refused and starts the form's close, the second, queued
 * once the form reports the end, is let through because done_ is set.
 */
#include "programs/tapecatch/fTapecatchUIWindow.h"

#include "platform/Twips.h"
#include "ui/common/ErrorSink.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace tapecatch {

namespace {

// The name boxes' height at the font the window was designed for, in pixels.
constexpr double kDesignBoxHeight = 19.0;

// Serves for the lights as well as the names: a light is an empty box of which only the background
// colour matters. The parent owns the box.
QLineEdit* readOnlyBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    return box;
}

} // namespace

fTapecatchUIWindow::fTapecatchUIWindow(std::shared_ptr<fTapecatchUI> form, QWidget* parent)
    : QWidget(parent), form_(std::move(form)) {
    setWindowTitle(QString::fromStdString(fTapecatchUI::Caption()));
    // The form grows its fields with the font: the name boxes must hold a line of text with its frame.
    const QFontMetrics metrics(font());
    // A font 15 pixels high gives (15 + 4) / 19 = 1, the design size; one of 22 pixels gives 26 /
    // 19, about 1.37. A smaller font does not shrink the form.
    form_->layOut(std::max(1.0, (metrics.height() + 4) / kDesignBoxHeight));

    for (int i = 0; i < fTapecatchUI::MaxLights; ++i) {
        const auto u = static_cast<size_t>(i);
        names_[u] = readOnlyBox(this, "ShortNameText");
        uicommon::bindLineEdit(bindings_, form_->ShortNameText[u], names_[u], "fTapecatchUI.ShortNameText");
        lights_[u] = readOnlyBox(this, "DataLightText");
        lights_[u]->setFocusPolicy(Qt::NoFocus);
        uicommon::bindLineEdit(bindings_, form_->DataLightText[u], lights_[u], "fTapecatchUI.DataLightText");
    }
    connectionLabel_ = new QLabel(this);
    connectionLabel_->setObjectName(QStringLiteral("ConnectionLabel"));
    connectionLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    uicommon::bindLabel(bindings_, form_->ConnectionLabel, connectionLabel_);
    connection_ = readOnlyBox(this, "ConnectionStatusText");
    connection_->setFocusPolicy(Qt::NoFocus);
    uicommon::bindLineEdit(bindings_, form_->ConnectionStatusText, connection_, "fTapecatchUI.ConnectionStatusText");
    stop_ = new QPushButton(this);
    stop_->setObjectName(QStringLiteral("StopButton"));
    uicommon::bindButton(bindings_, form_->StopButton, stop_, "fTapecatchUI.StopButton_Click",
                         [this] { form_->StopButton_Click(); });

    log_ = new QPlainTextEdit(this);
    log_->setObjectName(QStringLiteral("LogText"));
    log_->setReadOnly(true);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The whole text is set anew for each line, because the form also drops old text at the front.
    // A user who has scrolled up is taken back to the end by the next line.
    auto showLog = [this](int32_t what) {
        const auto& model = form_->LogText;
        if (what & uicommon::FieldChangePlace)
            log_->setGeometry(platform::fromTwips(QRect(model.Left(), model.Top(), model.Width(), model.Height())));
        if (what & uicommon::FieldChangeText) {
            QString text = QString::fromStdString(model.Text());
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            log_->setPlainText(text);
            // The caret at the end, so the newest line shows.
            log_->moveCursor(QTextCursor::End);
            log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
        }
    };
    // Run once by hand, since the connection below reports only later changes.
    showLog(uicommon::FieldChangePlace | uicommon::FieldChangeText);
    bindings_.push_back(form_->LogText.Changed.connect(showLog));
    bindings_.push_back(form_->Moved.connect([this] { place(); }));
    place();
}

// The members go before QWidget deletes the child widgets, and bindings_ goes before form_, being
// declared after it. The bindings thus end while both the fields and the widgets still exist.
fTapecatchUIWindow::~fTapecatchUIWindow() = default;

void fTapecatchUIWindow::place() {
    // The fixed size keeps the user from resizing the window, so only the form's layOut decides
    // it. Place and size go one way: a window dragged by the user does not change the form's Left
    // and Top.
    setFixedSize(platform::fromTwips(QSize(form_->Width(), form_->Height())));
    move(platform::fromTwips(form_->Left()), platform::fromTwips(form_->Top()));
}

void fTapecatchUIWindow::closeEvent(QCloseEvent* event) {
    if (done_) {
        event->accept();
        return;
    }
    // The window stays until the collection has stopped and its writes have ended.
    event->ignore();
    // Further attempts to close during the wait are refused without starting anything new.
    if (form_->closing()) return;
    uicommon::guarded("fTapecatchUI.Form_Unload", [this] {
        // The form keeps this callback with a plain pointer to the window, so the window must live
        // until the writes have ended or the wait has run out.
        form_->close([this] {
            done_ = true;
            // Closed from the loop, not from inside this close event, which Qt would not repeat.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    close();
                    if (finished_) finished_();
                },
                Qt::QueuedConnection);
        });
    });
}

} // namespace tapecatch
