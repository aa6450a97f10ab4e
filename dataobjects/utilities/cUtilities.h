// The small routines of the data-object family, called without an object: quoting names for SQL text,
// reading database fields that may be null, timestamps, random identifiers, showing the last error, a
// default connection string and two quicksorts. Text positions and lengths count Unicode code points.
// Callable from any thread; generateID draws from one generator for the process.
#pragma once
#include "dataobjects/utilities/cSortEntry.h"
#include "platform/Date.h"
#include "platform/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace doutilities {

// The current local time with a fraction of a second, from the thread's event loop when it has one.
platform::Date getTimestamp();

// sIn with every apostrophe doubled, for a quoted SQL string literal. An apostrophe at position 32767 or
// later raises 6 "Overflow": positions are 16-bit integers of the contract.
std::string normaliseSingleQuotes(std::string_view sIn);

// Shows "Error <number>: <description>" of the last error raised on the calling thread through the
// message sink.
void errorShow();
// Where errorShow's text goes: by default the log (at the error level); a program with a user interface
// installs a message box. Returns the sink in place before; an empty sink restores the default.
using MessageSink = std::function<void(const std::string& text)>;
MessageSink setMessageSink(MessageSink sink);

// A random whole number from 1 to 1999999999. The generator is seeded once per process from the system's
// random source, so calls in quick succession differ.
int32_t generateID();
// generateID in upper-case hexadecimal without leading zeros (one to eight digits).
std::string generateTextID();

// newValue when value is Null, else value unchanged (Empty is not Null).
platform::Variant Nz(const platform::Variant& value, const platform::Variant& newValue);

// The fixed OLE DB connection text of the trading database on the host "localhost". Nothing in the
// toolkit connects through it.
std::string getConnectionString();

// Reorders index[Low..Hi] so that the keys data[index[Low]]->key() ... data[index[Hi]]->key() ascend
// (ordinal comparison); data is not changed. Hoare's quicksort with the middle element as pivot, not
// stable. Low or Hi outside the index array, or an index value outside data, raises 9 and changes
// nothing; a null entry that would be read raises 91. Returns Empty.
platform::Variant QuickSort(std::vector<int32_t>& index, const std::vector<std::shared_ptr<cSortEntry>>& data,
                            int32_t Low, int32_t Hi);

// Sorts data[Low..Hi] in place into ordinal (character code) order, upper-case letters before lower-case
// ones; elements outside the range are untouched. Low or Hi outside the array raises 9 and changes
// nothing. Returns Empty.
platform::Variant SortStringArray(std::vector<std::string>& data, int32_t Low, int32_t Hi);

} // namespace doutilities
