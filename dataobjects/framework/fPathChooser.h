// The folder chooser form's model: a folder list with "OK", "Cancel" and "New folder...". Laid out in
// twips (6030 x 3195; the root list at 240,120, 4335 x 315; the folder list at 240,480, 4335 x 2565; "OK" at
// 4680,120, "Cancel" at 4680,600 and "New folder..." at 4680,2280, each 1215 x 375). There are no drives:
// the root list holds "/" alone, and any absolute path can be shown. "Cancel", Escape and closing the
// window by its frame all cancel. No Qt; user-interface thread only.
#pragma once
#include "platform/Event.h"
#include "ui/common/ModalRunner.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace scaffa {

class fNewFolder;

class fPathChooser : public uicommon::ModalForm {
public:
    static constexpr int32_t FormWidth = 6030;
    static constexpr int32_t FormHeight = 3195;
    static constexpr const char* Title = "Choose folder";
    static constexpr const char* Root = "/";

    // Shows a message box with one OK button: text, then title.
    using MessageBox = std::function<void(const std::string&, const std::string&)>;

    // The new-folder form is shown through runner, messages through messageBox; both must outlive the form.
    // The folder list starts on the current folder.
    fPathChooser(uicommon::ModalRunner& runner, MessageBox messageBox);

    // Presets the folder shown. An absolute path that is not an existing folder raises 76 "Path not found"
    // and leaves the shown folder as it was; a path that is not absolute is ignored.
    void path(std::string_view value);

    // The folder the folder list shows, and its subfolders' names in order.
    const std::string& DirList() const { return shown_; }
    const std::vector<std::string>& folders() const { return folders_; }
    // The user opened a folder in the folder list; one that is not an existing folder raises 76.
    void openFolder(std::string_view folder);

    bool cancelled() const { return cancelled_; }

    // The folder list shows another folder, or the same one refreshed.
    platform::Event<> FolderShown;

    // The user's actions, as the view forwards them.
    void okClick();
    void cancelClick();
    void escape() { cancelClick(); }
    void newFolderClick();

    void Activate() override { visible_ = true; }
    bool Visible() const override { return visible_; }
    void closedByFrame() override { cancelClick(); }

private:
    void show(std::string folder);
    void refresh();
    void hide();

    uicommon::ModalRunner& runner_;
    MessageBox messageBox_;
    std::string shown_;
    std::vector<std::string> folders_;
    bool cancelled_ = false;
    bool visible_ = false;
};

} // namespace scaffa
