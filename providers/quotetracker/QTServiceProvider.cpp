/*
 * Tests a password by building its request text and discarding the result, so that a refusal
 * surfaces in the setter.
 */
#include "providers/quotetracker/QTServiceProvider.h"

#include "platform/Error.h"
#include "providers/quotetracker/QTAPI.h"

namespace tickferry {

void checkPasswordText(const std::string& value, const char* sourcePrefix) {
    try {
        (void)requestText(value, "password");
    } catch (const platform::Error& e) {
        // Number and description pass through; only the source is replaced.
        throw platform::Error(e.number(), std::string(sourcePrefix) + "(let)password", e.description());
    }
}

} // namespace tickferry
