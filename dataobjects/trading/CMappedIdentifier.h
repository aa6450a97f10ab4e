// One mapped identifier as a summary row, its columns numbered from 0: 0 the id, 1 the name; any other
// column is empty, with an empty heading and a width of 0. Filled once by the factory. Made by
// createMappedIdentifier(); one thread.
#pragma once
#include "dataobjects/framework/IKeyedList.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledgerly {

class CMappedIdentifier : public scaffa::IKeyedList {
public:
    explicit CMappedIdentifier(platform::Passkey<CMappedIdentifier>) {}

    const std::string& name() const { return name_; }
    const std::string& nameHeading() const { return nameHeading_; }
    float nameWidthPercent() const { return nameWidthPercent_; }
    int32_t id() const { return id_; }
    const std::string& idHeading() const { return idHeading_; }
    float idWidthPercent() const { return idWidthPercent_; }

    // The id as decimal text.
    std::string key() const override;
    std::string value(int32_t index) const override;
    std::string valueHeading(int32_t index) const override;
    float valueWidthPercent(int32_t index) const override;

    // library-only
    void name(platform::LibraryKey, const std::string& value) { name_ = value; }
    void nameHeading(platform::LibraryKey, const std::string& value) { nameHeading_ = value; }
    void nameWidthPercent(platform::LibraryKey, float value) { nameWidthPercent_ = value; }
    void id(platform::LibraryKey, int32_t value) { id_ = value; }
    void idHeading(platform::LibraryKey, const std::string& value) { idHeading_ = value; }
    void idWidthPercent(platform::LibraryKey, float value) { idWidthPercent_ = value; }

private:
    static platform::Passkey<CMappedIdentifier> key_() { return {}; }
    friend std::shared_ptr<CMappedIdentifier> createMappedIdentifier();

    std::string name_;
    std::string nameHeading_;
    float nameWidthPercent_ = 0;
    int32_t id_ = 0;
    std::string idHeading_;
    float idWidthPercent_ = 0;
};

std::shared_ptr<CMappedIdentifier> createMappedIdentifier();

} // namespace ledgerly
