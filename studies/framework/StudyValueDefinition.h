// One value that a study produces: the name under which it is cached, replayed and delivered, and how
// it is drawn. Exists only as a member of its study definition's StudyValueDefinitions.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"
#include "studies/framework/StudyRecords.h"

#include <string>

namespace indicore {

// A plain record of settings with defaults: a new definition has no name, no region, no mode, a
// real value type and two unset limits. Clients may change everything except the name, because the
// constructor and setName are private and open only to the collection befriended below.
template <class Definition> class DefinitionCollection;

class StudyValueDefinition : public platform::Object {
public:
    StudyDefaultRegions defaultRegion() const { return defaultRegion_; }
    void defaultRegion(StudyDefaultRegions value) { defaultRegion_ = value; }
    const std::string& description() const { return description_; }
    void description(const std::string& value) { description_ = value; }
    bool isDefault() const { return isDefault_; }
    // Changes this definition's flag alone; a default already set on another definition stays set.
    void isDefault(bool value) { isDefault_ = value; }
    const platform::Variant& maximumValue() const { return maximumValue_; }
    // Stored as given and independently of the minimum: neither setter compares the two limits.
    void maximumValue(const platform::Variant& value) { maximumValue_ = value; }
    const platform::Variant& minimumValue() const { return minimumValue_; }
    void minimumValue(const platform::Variant& value) { minimumValue_ = value; }
    const std::string& name() const { return name_; }
    StudyValueModes valueMode() const { return valueMode_; }
    void valueMode(StudyValueModes value) { valueMode_ = value; }
    StudyValueTypes valueType() const { return valueType_; }
    void valueType(StudyValueTypes value) { valueType_ = value; }

private:
    // Befriends this one specialisation, for which the forward declaration above is enough, so the
    // collection's header need not be included here.
    friend class DefinitionCollection<StudyValueDefinition>;
    StudyValueDefinition() = default;
    void setName(const std::string& value) { name_ = value; } // library-only

    std::string name_;
    std::string description_;
    bool isDefault_ = false;
    StudyDefaultRegions defaultRegion_ = DefaultRegionNone;
    StudyValueModes valueMode_ = ValueModeNone;
    StudyValueTypes valueType_ = ValueTypeReal;
    platform::Variant minimumValue_;
    platform::Variant maximumValue_;
};

} // namespace indicore
