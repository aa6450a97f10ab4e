// The Qt view of the simple colour picker: a borderless pop-up at the pointer, laid out in the
// application's font. For QtModalRunner's factory or a direct modal showing. UI thread only.
#pragma once
#include "ui/studies/StudyDialogs.h"

#include <QDialog>

#include <array>
#include <memory>

namespace indicataui {

std::unique_ptr<QDialog> makeColorPickerView(fSimpleColorPicker& picker, QWidget* owner);

// The full colour chooser over Qt, keeping the process's sixteen custom colours.
OleColor chooseFullColor(OleColor start, std::array<OleColor, 16>& custom, QWidget* owner);

} // namespace indicataui
