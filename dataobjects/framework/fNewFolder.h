// The new-folder form's model: asks for the name of a folder to make. Laid out in twips (6030 x 1245; the
// label "New folder name" at 240,240, 1455 x 255; the name box at 240,600, 4215 x 285; "OK" at 4680,120 and
// "Cancel" at 4680,600, each 1215 x 375). "OK" hides the form keeping the name; "Cancel" (and Escape, and
// closing the window by its frame) empties the name and hides it. No Qt; user-interface thread only.
#pragma once
#include "ui/common/ModalRunner.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace scaffa {

class fNewFolder : public uicommon::ModalForm {
public:
    static constexpr int32_t FormWidth = 6030;
    static constexpr int32_t FormHeight = 1245;
    static constexpr const char* Title = "Dialog Caption";
    static constexpr const char* LabelCaption = "New folder name";

    const std::string& NewFolderText() const { return name_; }
    // The user typed in the name box, or a caller presets it.
    void NewFolderText(std::string_view value) { name_ = value; }

    void okClick() { hide(); }
    void cancelClick() {
        name_.clear();
        hide();
    }
    void escape() { cancelClick(); }

    void Activate() override { visible_ = true; }
    bool Visible() const override { return visible_; }
    void closedByFrame() override { cancelClick(); }

private:
    void hide() {
        if (!visible_) return;
        visible_ = false;
        Hidden();
    }

    std::string name_;
    bool visible_ = false;
};

} // namespace scaffa
