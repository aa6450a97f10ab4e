// One element of the indexed sort (QuickSort): a sort key and the object it stands for. Made by
// createSortEntry(); one thread.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <memory>
#include <string>

namespace doutilities {

class cSortEntry : public platform::Object {
public:
    explicit cSortEntry(platform::Passkey<cSortEntry>) {}

    void key(const std::string& value) { key_ = value; }
    const std::string& key() const { return key_; }
    void obj(const std::shared_ptr<platform::Object>& value) { obj_ = value; }
    const std::shared_ptr<platform::Object>& obj() const { return obj_; }

private:
    static platform::Passkey<cSortEntry> passkey() { return {}; }
    friend std::shared_ptr<cSortEntry> createSortEntry();

    std::string key_;
    std::shared_ptr<platform::Object> obj_;
};

std::shared_ptr<cSortEntry> createSortEntry();

} // namespace doutilities
