// The bag of named settings of a study, a study library, a bar study or a provider: text values under
// names matched without regard to letter case, in an order that setting a value changes (the entry moves
// to the end). It tells whether a value was set since it was made (isDirty and the Dirty event), can be
// walked with a cursor, enumerated, copied, compared and sorted by name, and serves as a two-column table
// (name, value) for data-bound grids. Made by createParameters(); one thread; events and listener calls
// run inside the call that caused them.
#pragma once
#include "parameters/OLEDBSimpleProvider.h"
#include "parameters/Parameter.h"
#include "platform/Event.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace knobbox {

class Parameters : public platform::Object,
                   public OLEDBSimpleProvider,
                   public std::enable_shared_from_this<Parameters> {
public:
    int32_t count() const { return static_cast<int32_t>(entries_.size()); }
    bool isDirty() const { return dirty_; }
    // Same names (exact case) with the same values (any case), after sorting both collections by name:
    // a lasting side effect, as is leaving both cursors past the end.
    bool equals(const std::shared_ptr<Parameters>& params);
    // Cursor walk; nullptr once past the last entry.
    std::shared_ptr<Parameter> getFirstParameter();
    std::shared_ptr<Parameter> getNextParameter();
    // Never fails: defaultValue when no entry has that name.
    std::string getParameterValue(std::string_view name, std::string_view defaultValue = {}) const;
    // Appends param itself (not a copy); the dirty flag is left alone. A name already present raises 457
    // and changes nothing.
    void addParameter(const std::shared_ptr<Parameter>& param);
    // Sets the value, moving the entry to the end (a new one keeps name as given, an existing one its
    // first spelling); sets the dirty flag and raises Dirty. Returns the stored entry.
    std::shared_ptr<Parameter> setParameterValue(std::string_view name, std::string_view value);
    // Orders the entries by name, binary (upper-case letters before lower-case ones).
    void sortByName();
    // The entries in collection order, taken when called.
    std::vector<std::shared_ptr<Parameter>> NewEnum() const;
    // A copy with new entries of the same spellings and values, not dirty and without binding listeners.
    std::shared_ptr<Parameters> clone() const;

    platform::Event<> Dirty;

    // Data-source role: whatever member a consumer asks for, the collection itself.
    std::shared_ptr<OLEDBSimpleProvider> getDataMember(std::string_view dataMember);

    // The bound table: row 0 holds "Parameter" and "Value", rows 1 to count the entries; column 2 (the
    // value) is the only one that can be written. Row 0 or a row past count in setVariant, and a
    // negative row in getVariant, raise 9.
    int32_t getRowCount() const override { return count(); }
    int32_t getColumnCount() const override { return 2; }
    RWStatuses getRWStatus(int32_t row, int32_t column) const override;
    platform::Variant getVariant(int32_t row, int32_t column, int32_t format) const override;
    void setVariant(int32_t row, int32_t column, int32_t format, const platform::Variant& value) override;
    std::string getLocale() const override { return {}; }
    int32_t deleteRows(int32_t, int32_t) override { return 0; }
    int32_t insertRows(int32_t, int32_t) override { return 0; }
    int32_t find(int32_t, int32_t, const platform::Variant&, int32_t, int32_t) const override { return -1; }
    // A null listener is ignored; the same one may be added twice.
    void addOLEDBSimpleProviderListener(std::shared_ptr<OLEDBSimpleProviderListener> listener) override;
    // Removes every registration of listener.
    void removeOLEDBSimpleProviderListener(const std::shared_ptr<OLEDBSimpleProviderListener>& listener) override;
    bool isAsync() const override { return false; }
    int32_t getEstimatedRows() const override { return count(); }
    void stopTransfer() override {}

private:
    friend std::shared_ptr<Parameters> createParameters();
    static platform::Passkey<Parameters> key() { return {}; }

public:
    explicit Parameters(platform::Passkey<Parameters>) {}

private:
    struct Entry {
        std::string key; // the lower-cased name the entry was stored under
        std::shared_ptr<Parameter> param;
    };

    // library-only
    void isDirty(bool value) { dirty_ = value; }
    std::vector<Entry>::iterator findEntry(std::string_view name);
    std::vector<Entry>::const_iterator findEntry(std::string_view name) const;

    std::vector<Entry> entries_;
    int32_t cursor_ = 0;
    bool dirty_ = false;
    platform::ListenerList<OLEDBSimpleProviderListener> listeners_;
};

std::shared_ptr<Parameters> createParameters();

} // namespace knobbox
