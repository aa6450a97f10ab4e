// The modal dialog "Specify a timeframe": one timeframe specifier with "Ok", enabled exactly while the
// entered timeframe is valid, and "Cancel". Either button hides the dialog, which ends its showing; the
// dialog and what was entered stay for the next showing. Shown through a ModalRunner; closing it through
// its frame counts as Cancel. The logic without Qt; its view is fTimeframeSpecifierDialog. Owned by the
// control that shows it. User-interface thread only.
#pragma once
#include "ui/common/FieldModel.h"
#include "ui/common/ModalRunner.h"
#include "ui/trading/TimeframeSpecifier.h"

#include <memory>

namespace korvaneui {

class fTimeframeSpecifier : public ModalForm {
public:
    static constexpr int32_t DialogWidth = 3585;
    static constexpr int32_t DialogHeight = 1095;
    static constexpr const char* Caption = "Specify a timeframe";

    fTimeframeSpecifier();

    // Hands the root object to the specifier, then enables "Ok" when the timeframe shown is valid.
    void korvaneAPI(std::shared_ptr<korvane::KorvaneAPI> value);
    bool cancelled() const { return cancelled_; }
    // 0x80040403 "Cancelled by user" after Cancel; otherwise the specifier's timeframe.
    velmora::TimeframeDesignator timeframeDesignator() const;

    // The buttons.
    void OkClick();
    void CancelClick();

    // ModalForm
    void Activate() override;
    bool Visible() const override { return visible_; }
    void closedByFrame() override { CancelClick(); }

    TimeframeSpecifier TimeframeSpecifier1;
    TextFieldModel OkButton;
    TextFieldModel CancelButton;

private:
    void hide();

    bool cancelled_ = false;
    bool visible_ = false;
    platform::Connection change_;
};

} // namespace korvaneui
