// The modal dialog "Specify tickfile": the user describes a tick stream (a possibly partial contract, a
// stream-based format, a date range and how sessions are cut); "Ok" looks the contract up through the
// root object's contract loading, cuts the range into entries (one per trading session, or one per
// contract over a continuous range, rolling a series from contract to contract before each expiry) and
// raises TickfilesSpecified with them, then hides itself. Problems appear in the red line at the bottom
// and the dialog stays shown. Shown through a ModalRunner; closing it through its frame counts as Cancel.
// The logic without Qt widgets; its view is fTickfileSpecifierDialog. Owned by the selection dialog that
// shows it (or a test). User-interface thread only.
#pragma once
#include "api/common/TradingEnums.h"
#include "api/core/TickfileSpecifier.h"
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "ui/common/FieldModel.h"
#include "ui/common/ModalRunner.h"
#include "ui/common/TextMeasurer.h"

#include <memory>
#include <string>
#include <vector>

namespace korvane {
class Contracts;
class KorvaneAPI;
} // namespace korvane

namespace korvaneui {

// What a widget draws around its text, in twips, beyond the text itself: the view measures it in its
// style, a test gives numbers of its own.
struct FieldChrome {
    int32_t button = 240;       // a push button's margins, both sides together
    int32_t buttonHeight = 120; // above and below a button's caption
    int32_t radio = 300;        // an option button's indicator and the gap to its caption
    int32_t combo = 450;        // a drop-down list's arrow and frame
    int32_t edit = 90;          // above and below a text box's text
    int32_t frameTitle = 240;   // beside a frame's caption
    int32_t list = 450;         // a list box's frame, its scroll bar and the margins of its rows
};

class fTickfileSpecifier : public ModalForm {
public:
    static constexpr int32_t DialogWidth = 7680;
    static constexpr int32_t DialogHeight = 3855;
    static constexpr const char* Caption = "Specify tickfile";
    static constexpr OleColor ErrorColor = 0x000000FF; // red
    // Where a frame's children start, from the frame's corner, as designed.
    static constexpr int32_t FrameInnerLeft = 120;
    static constexpr int32_t FrameInnerTop = 240;

    fTickfileSpecifier();
    ~fTickfileSpecifier() override;

    // Keeps the formats and lists their names in the Format box, the first selected.
    void SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>& value);
    // The entries in time order; raised once, just before the dialog hides itself.
    platform::Event<const std::vector<korvane::TickfileSpecifier>&> TickfilesSpecified;

    // library-only
    void korvaneAPI(platform::LibraryKey, std::weak_ptr<korvane::KorvaneAPI> value) { root_ = std::move(value); }

    // The buttons. "Ok" does nothing while it is disabled.
    void OkClick();
    void CancelClick();
    // The user chose one of the two session-time options.
    void chooseContractTimes();
    void chooseCustomTimes();

    // True from "Ok" until the lookup has answered: the view shows the wait pointer.
    bool waiting() const { return waiting_; }
    platform::Event<> WaitingChanged;

    // Widens and heightens the captions, the fields and the frames that hold them, and the window, to
    // what their texts need; places keep their designed values wherever those suffice. Runs from the
    // designed places each time, so a second run with another measurer starts afresh.
    void fitCaptions(const uicommon::TextMeasurer& measurer, const FieldChrome& chrome = {});
    int32_t Width() const { return width_; }
    // Where the frames' children start, down from a frame's corner (FrameInnerLeft across).
    int32_t frameInnerTop() const { return innerTop_; }
    int32_t Height() const { return height_; }

    // ModalForm
    void Activate() override;
    bool Visible() const override { return visible_; }
    void closedByFrame() override { CancelClick(); }

    // The frames (their captions and places; children are placed inside their frame's inner area).
    TextFieldModel Frame2, Frame1, Frame3, SessionTimesFrame;
    // The fields and the labels on their left.
    TextFieldModel ShortNameText, SymbolText, ExpiryText, ExchangeText, CurrencyText, StrikePriceText;
    ListFieldModel TypeCombo, RightCombo, FormatCombo;
    TextFieldModel FromText, ToText;
    CheckFieldModel CompleteSessionCheck;
    CheckFieldModel UseContractTimesOption, UseCustomTimesOption;
    TextFieldModel CustomFromTimeText, CustomToTimeText;
    TextFieldModel ShortNameLabel, SymbolLabel, TypeLabel, ExpiryLabel, ExchangeLabel, CurrencyLabel, StrikePriceLabel,
        RightLabel, FormatLabel, FromLabel, ToLabel, CompleteSessionLabel, CustomFromLabel, CustomToLabel;
    TextFieldModel OkButton, CancelButton;
    TextFieldModel ErrorLabel;

private:
    void typeChosen();
    void sessionOptionsChanged();
    void checkOk();
    void startLookup();
    void specifierInvalid(const std::string& reason);
    void lookupComplete();
    void showError(const std::string& text);
    void wait(bool value);
    void hide();
    korvane::SecurityTypes selectedType() const;

    std::vector<korvane::TickfileFormatSpecifier> formats_;
    std::weak_ptr<korvane::KorvaneAPI> root_;
    std::shared_ptr<korvane::Contracts> contracts_;
    platform::Connection invalidConnection_;
    platform::Connection completeConnection_;
    std::vector<platform::Connection> fieldConnections_;
    bool visible_ = false;
    bool waiting_ = false;
    int32_t width_ = DialogWidth;
    int32_t height_ = DialogHeight;
    int32_t innerTop_ = FrameInnerTop;
};

} // namespace korvaneui
