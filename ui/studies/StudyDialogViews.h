// The Qt views of the simple colour picker (a borderless pop-up at the pointer) and of the "Configure a
// Study" dialog, for QtModalRunner's factory or a direct modal showing. UI thread only.
#pragma once
#include "ui/studies/StudyConfigurerWidget.h"
#include "ui/studies/StudyDialogs.h"

#include <QDialog>

#include <memory>

namespace indicataui {

std::unique_ptr<QDialog> makeColorPickerView(SimpleColorPicker& picker, QWidget* owner);
std::unique_ptr<QDialog> makeConfigurerDialogView(StudyConfigurerDialog& dialog, QWidget* owner);

// The full colour chooser over Qt, keeping the process's sixteen custom colours.
OleColor chooseFullColor(OleColor start, std::array<OleColor, 16>& custom, QWidget* owner);

} // namespace indicataui
