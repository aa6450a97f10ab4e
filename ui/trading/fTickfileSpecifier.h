// The modal dialog "Specify tickfile": the user describes a tick stream (a possibly partial contract, a
// stream-based format, a date range and how sessions are cut); "Ok" looks the contract up through the
// root object's contract loading, cuts the range into entries (one per trading session, or one per
// contract over a continuous range, rolling a series from contract to contract before each expiry) and
// raises TickfilesSpecified with them, then closes itself. Problems appear in the red line at the bottom
// and the dialog stays open. Owned by the selection dialog that shows it (or a test); destroy it only
// outside its own events. User-interface thread only.
#pragma once
#include "api/common/TradingEnums.h"
#include "api/core/TickfileSpecifier.h"
#include "platform/Event.h"
#include "platform/Passkey.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvane {
class Contract;
class Contracts;
class KorvaneAPI;
} // namespace korvane

namespace korvaneui {

class fTickfileSpecifier : public QDialog {
public:
    explicit fTickfileSpecifier(QWidget* parent = nullptr);
    ~fTickfileSpecifier() override;

    // Keeps the formats and lists their names in the Format box, the first selected.
    void SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>& value);
    // The entries in time order; raised once, just before the dialog closes itself.
    platform::Event<const std::vector<korvane::TickfileSpecifier>&> TickfilesSpecified;

    // library-only
    void korvaneAPI(platform::LibraryKey, std::weak_ptr<korvane::KorvaneAPI> value) { root_ = std::move(value); }

private:
    void typeChosen();
    void sessionOptionsChanged();
    void checkOk();
    void startLookup();
    void specifierInvalid(const std::string& reason);
    void lookupComplete();
    void showError(const QString& text);
    korvane::SecurityTypes selectedType() const;

    std::vector<korvane::TickfileFormatSpecifier> formats_;
    std::weak_ptr<korvane::KorvaneAPI> root_;
    std::shared_ptr<korvane::Contracts> contracts_;
    platform::Connection invalidConnection_;
    platform::Connection completeConnection_;

    QLineEdit* shortName_;
    QLineEdit* symbol_;
    QComboBox* type_;
    QLineEdit* expiry_;
    QLineEdit* exchange_;
    QLineEdit* currency_;
    QLineEdit* strike_;
    QComboBox* right_;
    QComboBox* format_;
    QLineEdit* from_;
    QLineEdit* to_;
    QCheckBox* completeSession_;
    QRadioButton* contractTimes_;
    QRadioButton* customTimes_;
    QLineEdit* customFrom_;
    QLineEdit* customTo_;
    QPushButton* ok_;
    QLabel* error_;
};

} // namespace korvaneui
