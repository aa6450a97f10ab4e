// A list of mapped identifiers in the order added, each filed under its id, as a list of summary rows
// with two columns (0 the id, 1 the name) whose headings and widths are those of the first item. A
// position outside 1 to count, a key that no item has, and the headings or widths of an empty list raise
// 5; adding an id already present raises 457. Made by createMappedIdentifiers(); one thread.
#pragma once
#include "dataobjects/framework/IKeyedList.h"
#include "dataobjects/framework/IKeyedLists.h"
#include "dataobjects/trading/CMappedIdentifier.h"
#include "platform/KeyedCollection.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledgerly {

class CMappedIdentifiers : public scaffa::IKeyedLists {
public:
    explicit CMappedIdentifiers(platform::Passkey<CMappedIdentifiers>) {}

    void add(const std::shared_ptr<CMappedIdentifier>& pItem);
    // A number selects by position from 1, a text by id.
    std::shared_ptr<CMappedIdentifier> item(const platform::Variant& index) const;
    int32_t count() const override { return items_.Count(); }

    // The item at the position, from 1.
    std::shared_ptr<scaffa::IKeyedList> item(int32_t key) const override;
    // Removes the item at the position, from 1.
    void remove(int32_t key) override;
    // Column `index` of the item whose id is `key`.
    std::string keyToValue(int32_t key, int32_t index) const override;
    int32_t numberOfValues() const override { return 2; }
    std::string valueHeading(int32_t index) const override;
    float valueWidthPercent(int32_t index) const override;

private:
    static platform::Passkey<CMappedIdentifiers> key() { return {}; }
    friend std::shared_ptr<CMappedIdentifiers> createMappedIdentifiers();

    const std::shared_ptr<CMappedIdentifier>& at(int32_t position, const char* member) const;
    const std::shared_ptr<CMappedIdentifier>& byId(const std::string& id, const char* member) const;

    platform::KeyedCollection<std::shared_ptr<CMappedIdentifier>> items_;
};

std::shared_ptr<CMappedIdentifiers> createMappedIdentifiers();

} // namespace ledgerly
