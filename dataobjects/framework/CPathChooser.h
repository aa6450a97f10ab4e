// Asks the user for a folder in a modal chooser. The chooser form is made with the object and only hidden
// between calls of choose, so it opens again on the folder it showed last. User-interface thread only.
#pragma once
#include "dataobjects/framework/fPathChooser.h"

#include <memory>
#include <string>
#include <string_view>

namespace scaffa {

class CPathChooser {
public:
    CPathChooser(uicommon::ModalRunner& runner, fPathChooser::MessageBox messageBox);
    ~CPathChooser();
    CPathChooser(const CPathChooser&) = delete;
    CPathChooser& operator=(const CPathChooser&) = delete;

    // The folder to open on ("" for the one shown last); after choose, the chosen folder, "" on a cancel.
    void path(std::string_view value) { path_ = value; }
    const std::string& path() const { return path_; }

    // Shows the chooser modally and keeps its outcome in path. A preset that is not an existing folder
    // raises 76 "Path not found" before anything is shown.
    void choose();

    fPathChooser& form() { return *form_; }

private:
    uicommon::ModalRunner& runner_;
    std::unique_ptr<fPathChooser> form_;
    std::string path_;
};

} // namespace scaffa
