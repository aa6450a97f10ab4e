/*
 * Turns a request into a modal QFileDialog and its outcome into one string. toNameFilters splits
 * the pipe-form filter into Qt's name filters; show offers them, runs the dialog and joins what
 * was chosen. Each call builds its own dialog, so nothing is kept between calls.
 */
#include "ui/trading/FileOpenDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace korvaneui {

namespace {

class SystemFileOpenDialog : public FileOpenDialog {
public:
    std::optional<std::string> show(QWidget* owner, const FileOpenRequest& request) override {
        QFileDialog dialog(owner, QString::fromStdString(request.title));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        const QStringList filters = toNameFilters(request.filter);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            // The request counts filters from 1 and the Qt list from 0: with three filters, index
            // 3 picks at(2), while 0 or 4 leaves the selection to the dialog.
            if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
                dialog.selectNameFilter(filters.at(request.filterIndex - 1));
        }
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return std::nullopt;
        if (files.size() == 1) return QDir::toNativeSeparators(files.front()).toStdString();
        // Every name chosen at once lies in one directory.
        std::string answer = QDir::toNativeSeparators(QFileInfo(files.front()).absolutePath()).toStdString();
        for (const QString& f : files) {
            answer += '\0';
            answer += QFileInfo(f).fileName().toStdString();
        }
        // The limit counts the directory, NULs and names together, in UTF-8 bytes: "/d" with "a"
        // and "b" takes 2 + 2 + 2 = 6.
        if (answer.size() > static_cast<size_t>(request.maxFileNameLength)) return std::nullopt;
        return answer;
    }
};

} // namespace

std::shared_ptr<FileOpenDialog> createSystemFileOpenDialog() {
    return std::make_shared<SystemFileOpenDialog>();
}

QStringList toNameFilters(const std::string& filter) {
    QStringList result;
    if (filter.empty()) return result;
    const QStringList parts = QString::fromStdString(filter).split('|');
    static const QRegularExpression trailingPattern(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    // Parts go in pairs, so a last description without a pattern is dropped: "A|*.a|B" has three
    // parts and gives one filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts.at(i + 1).split(';', Qt::SkipEmptyParts))
            patterns.push_back(p.trimmed() == QStringLiteral("*.*") ? QStringLiteral("*") : p.trimmed());
        QString description = parts.at(i);
        // Tested before the removal below, which takes away the blank and parentheses looked for
        // here. "Ticks (*.t)" with "*.t;*.*" becomes "Ticks (*.t *)".
        const bool glued = !description.contains(QRegularExpression(QStringLiteral("\\s\\([^()]*\\)\\s*$")));
        description.remove(trailingPattern);
        // "Alpha tick files(*.atk)" keeps its pattern glued to the words, as it was written.
        result.push_back(description + (glued ? "(" : " (") + patterns.join(' ') + ")");
    }
    return result;
}

} // namespace korvaneui
