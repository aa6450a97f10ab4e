// The system's file-open dialog behind a seam that tests replace. A request carries the title, the filter
// in its pipe form (description|pattern|description|pattern...) and the options; the answer is the full
// path of the one file chosen, or the directory followed by the names chosen in it, separated by NUL
// characters, and none when the user cancels. User-interface thread only.
#pragma once
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace korvaneui {

struct FileOpenRequest {
    std::string title;
    std::string filter;  // empty: no filter list
    int filterIndex = 1; // from 1
    int maxFileNameLength = 32767;
    bool readOnlyTicked = false;
    bool multiSelect = false;
    bool pathMustExist = false;
    bool fileMustExist = false;
};

class FileOpenDialog {
public:
    virtual ~FileOpenDialog() = default;
    virtual std::optional<std::string> show(QWidget* owner, const FileOpenRequest& request) = 0;
};

// The dialog on QFileDialog. Qt offers no read-only box, so that option has no effect.
std::shared_ptr<FileOpenDialog> createSystemFileOpenDialog();

// The pipe-form filter as QFileDialog's name filters, one per description and pattern pair: the
// description with its pattern in parentheses at its end (in place of the parenthesised pattern it
// usually ends with), several patterns separated by blanks, and "*.*" as "*" (on Linux a name needs no
// dot to be a file). An empty filter gives no filters.
QStringList toNameFilters(const std::string& filter);

} // namespace korvaneui
