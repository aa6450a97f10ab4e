/*
 * Keeps each property as text in a QSettings and works out its type again from that text on
 * reading. A value equal to its default is not stored but removed, and a missing entry reads as
 * the default passed in, so reader and writer must pass the same one.
 */
#include "ui/common/SettingsPropertyBag.h"

#include <QSettings>
#include <QVariant>

#include <utility>

namespace uicommon {

SettingsPropertyBag::SettingsPropertyBag(QSettings& settings, QString group)
    : settings_(settings), group_(std::move(group)) {}

QString SettingsPropertyBag::key(std::string_view name) const {
    const QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // An empty group gives the bare name, with no leading slash.
    return group_.isEmpty() ? n : group_ + QLatin1Char('/') + n;
}

platform::Variant SettingsPropertyBag::ReadProperty(std::string_view name, const platform::Variant& defaultValue) {
    const QString k = key(name);
    if (!settings_.contains(k)) return defaultValue;
    const QString text = settings_.value(k).toString();
    if (text == QLatin1String("true")) return platform::Variant(true);
    if (text == QLatin1String("false")) return platform::Variant(false);
    bool whole = false;
    // toInt fails on "2.5" and on numbers beyond int's range, which then come back as text.
    const int value = text.toInt(&whole);
    if (whole) return platform::Variant(static_cast<int32_t>(value));
    return platform::Variant(text.toStdString());
}

void SettingsPropertyBag::WriteProperty(std::string_view name, const platform::Variant& value,
                                        const platform::Variant& defaultValue) {
    const QString k = key(name);
    if (equalsDefault(value, defaultValue)) {
        settings_.remove(k);
        return;
    }
    if (value.VarType() == platform::vbBoolean)
        settings_.setValue(k, platform::CBool(value) ? QStringLiteral("true") : QStringLiteral("false"));
    else if (value.VarType() == platform::vbLong)
        settings_.setValue(k, QString::number(platform::CLng(value)));
    else
        settings_.setValue(k, QString::fromStdString(platform::CStr(value)));
}

} // namespace uicommon
