// The sample tick file's contract (KX Jun 07 on GLOBEX, the future of data/tickfiles) as an instrument of
// the information base, so that a recording of the sample has somewhere to go and a lookup of it finds one
// contract. Stored through the shared connection (the settings store's "connectionstring", by default the
// SQLite file under $XDG_DATA_HOME/tradingkit). One thread.
#pragma once

namespace sampleinstrument {

// Stores the exchange GLOBEX and the instrument, each unless it is already there (found by name); true when
// the instrument was added.
bool storeSampleInstrument();

} // namespace sampleinstrument
