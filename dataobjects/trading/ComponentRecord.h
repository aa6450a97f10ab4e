// What a money manager and a strategy share: a record of one component made by prog id (see
// dataobjects/base/ComponentRegistry.h), with its name, prog id, description and default parameters kept
// as a blob under "defaultparams". Writing the prog id checks its length and form, and, when both hold,
// that a registered component with the record's interface exists, taking over that component's
// defaults. The default parameters are decoded once and cached; an edit of the cached set rewrites the
// column and makes the record dirty. One thread.
#pragma once
#include "dataobjects/trading/EntityBase.h"
#include "parameters/Parameters.h"
#include "platform/Event.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledgerly {

class ComponentRecord : public EntityBase {
public:
    int32_t id() const;
    // Without leading and trailing spaces.
    std::string name() const;
    void name(const std::string& value);
    // Without leading and trailing spaces.
    std::string progID() const;
    // The same text again (exactly, letter case counting) does nothing. Else: the length rule and the form
    // rule; when both hold, the component rule, and the component's defaults through defaultParameters.
    // An error of the component's defaults getter reaches the caller, and the prog id is then not
    // written. The first defined-size characters are written, whatever the rules say.
    void progID(const std::string& value);
    std::string description() const;
    // evDirty comes before the text is stored.
    void description(const std::string& value);
    void defaultParameters(const std::shared_ptr<knobbox::Parameters>& value);
    // The same object until the column is rewritten from outside it or the edit is cancelled; none for a
    // null column.
    std::shared_ptr<knobbox::Parameters> defaultParameters();
    // The defaults of the component of the current prog id; none when it cannot be made, lacks the
    // interface or fails. Writes nothing.
    std::shared_ptr<knobbox::Parameters> baseParameters() const;
    void resetParameters();

    int32_t ID() const override { return id(); }
    std::string Name() const override { return name(); }
    void Name(const std::string& value) override { name(value); }

protected:
    struct Rules {
        int32_t name;
        int32_t progIdLength;
        int32_t progIdForm;
        int32_t component;
    };
    ComponentRecord(std::string_view className, const char* nameColumn, Rules rules);

    // Whether a made component has the record's interface, and its defaults through that interface.
    virtual bool offersInterface(platform::Object& made) const = 0;
    virtual std::shared_ptr<knobbox::Parameters> defaultsOf(const std::shared_ptr<platform::Object>& made) const = 0;

private:
    void readDefinedSizes() override;
    void breakNewRecordRules() override;
    void dropCaches() override;
    void dropDefaults();
    void writeBlob(const std::shared_ptr<knobbox::Parameters>& value);

    const char* nameColumn_;
    Rules rules_;
    int32_t maxNameLength_ = 0;
    int32_t maxProgIdLength_ = 0;
    std::shared_ptr<knobbox::Parameters> defaultParameters_;
    platform::Connection defaultsDirty_;
};

// A prog id's form: no space, a "." that is neither its first nor its last character.
bool isWellFormedProgId(std::string_view progId);

} // namespace ledgerly
