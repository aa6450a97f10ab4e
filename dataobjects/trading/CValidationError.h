// One validation rule of a trading data object, identified by its number (0 until set): the broken-rules
// set files a rule under its number, so two objects with one number are one rule, and two numbers with
// equal texts are two rules. The description is the string table's text of the number, looked up at each
// call; a number without a text raises 326 there. Made by createValidationError(); one thread.
#pragma once
#include "dataobjects/framework/IValidationError.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledgerly {

class CValidationError : public scaffa::IValidationError {
public:
    explicit CValidationError(platform::Passkey<CValidationError>) {}

    int32_t errorNumber() const override { return errorNumber_; }
    void errorNumber(int32_t value) { errorNumber_ = value; }
    std::string errorDescription() const override;

private:
    static platform::Passkey<CValidationError> key() { return {}; }
    friend std::shared_ptr<CValidationError> createValidationError(int32_t errorNumber);

    int32_t errorNumber_ = 0;
};

std::shared_ptr<CValidationError> createValidationError(int32_t errorNumber = 0);

} // namespace ledgerly
