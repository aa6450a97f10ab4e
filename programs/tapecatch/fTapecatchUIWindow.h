// The collector's status window on Qt Widgets: a thin view over its form (fTapecatchUI), laid out for the
// window's font, placed where the form says. Closing it asks the form to stop the collection and wait for
// the writes; the window closes once that is done, and `finished` runs. User-interface thread only.
#pragma once
#include "programs/tapecatch/fTapecatchUI.h"
#include "ui/common/FieldBinding.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tapecatch {

class fTapecatchUIWindow : public QWidget {
public:
    explicit fTapecatchUIWindow(std::shared_ptr<fTapecatchUI> form, QWidget* parent = nullptr);
    ~fTapecatchUIWindow() override;

    fTapecatchUI& form() { return *form_; }
    // Runs once the window has closed, after the writes.
    void onFinished(std::function<void()> finished) { finished_ = std::move(finished); }

    QLineEdit* shortName(int index) const { return names_[static_cast<size_t>(index)]; }
    QLineEdit* light(int index) const { return lights_[static_cast<size_t>(index)]; }
    QLineEdit* connectionLight() const { return connection_; }
    QPushButton* stopButton() const { return stop_; }
    QPlainTextEdit* logView() const { return log_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void place();

    std::shared_ptr<fTapecatchUI> form_;
    std::array<QLineEdit*, fTapecatchUI::MaxLights> names_{};
    std::array<QLineEdit*, fTapecatchUI::MaxLights> lights_{};
    QLabel* connectionLabel_ = nullptr;
    QLineEdit* connection_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    uicommon::Bindings bindings_;
    std::function<void()> finished_;
    bool done_ = false;
};

} // namespace tapecatch
