// A control's settings in a group of a QSettings store, for programs: each control of a form under a
// group of its own. Whole numbers read back as Longs, true and false as Booleans, anything else as text.
// The QSettings belongs to the caller and outlives the bag. User-interface thread only.
#pragma once
#include "ui/common/ControlPropertyBag.h"

#include <QString>

class QSettings;

namespace uicommon {

class SettingsPropertyBag : public ControlPropertyBag {
public:
    SettingsPropertyBag(QSettings& settings, QString group);

    platform::Variant ReadProperty(std::string_view name, const platform::Variant& defaultValue) override;
    void WriteProperty(std::string_view name, const platform::Variant& value,
                       const platform::Variant& defaultValue) override;

private:
    QString key(std::string_view name) const;

    QSettings& settings_;
    QString group_;
};

} // namespace uicommon
