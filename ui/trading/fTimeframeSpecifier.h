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
    // The designed places: the specifier at the top left, the buttons in a column to its right.
    static constexpr int32_t Margin = 120;
    static constexpr int32_t SpecifierWidth = 2535;
    static constexpr int32_t SpecifierHeight = 855;
    static constexpr int32_t ButtonWidth = 735;
    static constexpr int32_t ButtonHeight = 375;

    fTimeframeSpecifier();

    // Hands the root object to the specifier, then enables "Ok" when the timeframe shown is valid.
    void korvaneAPI(std::shared_ptr<korvane::KorvaneAPI> value);
    bool cancelled() const { return cancelled_; }

    // Measures the texts in the view's font from now on (the specifier's too): the buttons take the width
    // of the wider caption and the height of a line, the specifier grows as its own designed size does,
    // and the dialog grows to hold them; Fitted is raised when the dialog's or the specifier's size
    // changed. Without a measurer the designed places hold.
    void textMeasurer(std::shared_ptr<const TextMeasurer> measurer);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    platform::Event<> Fitted;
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
    void fit();

    bool cancelled_ = false;
    bool visible_ = false;
    std::shared_ptr<const TextMeasurer> measurer_;
    int32_t width_ = DialogWidth;
    int32_t height_ = DialogHeight;
    platform::Connection change_;
    platform::Connection fitted_;
};

} // namespace korvaneui
