// The Qt view of the "Configure a Study" dialog: the configurer with its three buttons beside it, laid out
// in the application's font. For QtModalRunner's factory or a direct modal showing. UI thread only.
#pragma once
#include "ui/studies/StudyDialogs.h"

#include <QDialog>

#include <memory>

namespace indicataui {

std::unique_ptr<QDialog> makeConfigurerDialogView(fStudyConfigurer& dialog, QWidget* owner);

} // namespace indicataui
