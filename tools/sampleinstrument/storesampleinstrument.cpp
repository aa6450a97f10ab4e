// Stores the sample's instrument in the information base that the settings store names (by default the
// SQLite file under $XDG_DATA_HOME/tradingkit), so that the programs can look the sample's contract up.
#include "tools/sampleinstrument/SampleInstrument.h"

#include "dataobjects/trading/SharedConnection.h"
#include "platform/LibraryKeyInternal.h"

#include <cstdio>
#include <exception>

int main() {
    int status = 0;
    try {
        std::puts(sampleinstrument::storeSampleInstrument() ? "stored the instrument KX Jun 07"
                                                            : "the instrument KX Jun 07 is already stored");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the instrument was not stored: %s\n", e.what());
        status = 1;
    }
    ledgerly::resetSharedConnection(platform::libraryKey);
    return status;
}
