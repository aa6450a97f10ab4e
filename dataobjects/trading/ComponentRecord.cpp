/*
 * Keeps a record's prog id and its stored default parameters in step. A changed prog id is
 * checked, its component made for a moment to test the interface, and the defaults it offers go
 * through the defaultParameters setter into the blob column. The getter hooks the decoded set's
 * Dirty event, so edits flow back to that column. Derived classes supply the interface test and
 * the way to the defaults.
 */
#include "dataobjects/trading/ComponentRecord.h"

#include "dataobjects/base/ComponentRegistry.h"
#include "dataobjects/trading/EntitySupport.h"
#include "dataobjects/trading/ParameterBlob.h"
#include "platform/Text.h"

namespace ledgerly {

namespace {
constexpr const char* DefaultsKey = "defaultparams";
} // namespace

bool isWellFormedProgId(std::string_view progId) {
    if (progId.find(' ') != std::string_view::npos) return false;
    const size_t dot = progId.find('.');
    // The first dot decides: "Lib.Comp" passes, ".Comp" and "Lib." fail, and so does an empty
    // text, which has no dot.
    return dot != std::string_view::npos && dot != 0 && dot != progId.size() - 1;
}

ComponentRecord::ComponentRecord(std::string_view className, const char* nameColumn, Rules rules)
    : EntityBase(className), nameColumn_(nameColumn), rules_(rules) {}

void ComponentRecord::readDefinedSizes() {
    maxNameLength_ = definedSize(nameColumn_);
    maxProgIdLength_ = definedSize("progID");
}

void ComponentRecord::breakNewRecordRules() {
    setRuleBroken(rules_.name, true);
    setRuleBroken(rules_.progIdLength, true);
}

void ComponentRecord::dropCaches() {
    dropDefaults();
}

void ComponentRecord::dropDefaults() {
    // Comes before the reset: a caller may still hold the old set, and its later edits must not
    // overwrite the column.
    defaultsDirty_.disconnect();
    defaultParameters_.reset();
}

int32_t ComponentRecord::id() const {
    return integer("ID", "id");
}

std::string ComponentRecord::name() const {
    return trimmedText(nameColumn_, "name");
}

void ComponentRecord::name(const std::string& value) {
    row("name");
    const int32_t length = detail::charCount(value);
    // The rule judges the full text, the write cuts it: with a size of 50, a name of 60 characters
    // breaks the rule and its first 50 are stored.
    setRuleBroken(rules_.name, length == 0 || length > maxNameLength_);
    write(nameColumn_, detail::leftChars(value, maxNameLength_), "name");
    setDirty();
}

std::string ComponentRecord::progID() const {
    return trimmedText("progID", "progID");
}

void ComponentRecord::progID(const std::string& value) {
    const dbaccess::Value current = column("progID", "progID");
    // A null column counts as empty, so writing an empty prog id over it returns before any rule
    // is touched.
    if (value == (current.isNull() ? std::string() : platform::Trim(current.asText()))) return;
    const int32_t length = detail::charCount(value);
    // Both results are taken before they are tested, so a broken length does not keep the form
    // rule from being recorded.
    const bool lengthBroken = setRuleBroken(rules_.progIdLength, length == 0 || length > maxProgIdLength_);
    const bool formBroken = setRuleBroken(rules_.progIdForm, !isWellFormedProgId(value));
    if (!lengthBroken && !formBroken) {
        // Only registered factories are ever made: the prog id is a key, never a path.
        std::shared_ptr<platform::Object> made;
        // A component that cannot be made becomes a broken rule instead of an error for the
        // caller.
        try {
            made = fundara::createComponent(value);
        } catch (const platform::Error&) {
        }
        const bool broken = !made || !offersInterface(*made);
        setRuleBroken(rules_.component, broken);
        // An error of the component's defaults getter is the component's own: it reaches the caller, and
        // the prog id is not written.
        if (!broken) defaultParameters(defaultsOf(made));
    }
    setDirty();
    write("progID", detail::leftChars(value, maxProgIdLength_), "progID");
}

std::string ComponentRecord::description() const {
    return textOr("description", "description", "");
}

void ComponentRecord::description(const std::string& value) {
    row("description");
    setDirty();
    write("description", value, "description");
}

// Leaves the cache alone, because the Dirty handler calls this for the very set that is cached.
void ComponentRecord::writeBlob(const std::shared_ptr<knobbox::Parameters>& value) {
    write("defaultParameters", dbaccess::Value(paramsToBlob(value, DefaultsKey)), "defaultParameters");
}

// The value is stored but not kept: the next read decodes a new object from the column, and later
// edits of the one passed in do not reach the record.
void ComponentRecord::defaultParameters(const std::shared_ptr<knobbox::Parameters>& value) {
    writeBlob(value);
    dropDefaults();
    setDirty();
}

std::shared_ptr<knobbox::Parameters> ComponentRecord::defaultParameters() {
    if (!defaultParameters_) {
        defaultParameters_ = paramsFromBlob(column("defaultParameters", "defaultParameters"), DefaultsKey);
        // A null set is neither hooked nor remembered, so the column is read again at the next
        // call.
        if (defaultParameters_)
            defaultsDirty_ = defaultParameters_->Dirty.connect([this] {
                writeBlob(defaultParameters_);
                setDirty();
            });
    }
    return defaultParameters_;
}

std::shared_ptr<knobbox::Parameters> ComponentRecord::baseParameters() const {
    try {
        auto made = fundara::createComponent(progID());
        return offersInterface(*made) ? defaultsOf(made) : nullptr;
    } catch (const platform::Error&) {
    } catch (const std::exception&) {
    }
    return nullptr;
}

void ComponentRecord::resetParameters() {
    // When the component yields no defaults, the null result is still written and replaces the
    // stored ones.
    defaultParameters(baseParameters());
}

} // namespace ledgerly
