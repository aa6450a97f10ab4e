// A parameter collection as the bytes stored in a column, under a key ("strategyparams",
// "moneymanagerparams", "defaultparams"). The bytes are data only, a format of our own:
//     "TKPB", version 1, the key, a flag for "holds a collection", the count of entries, and each
//     entry's name and value; texts as a 32-bit little-endian length and UTF-8 bytes.
// Reading makes a Parameters collection and nothing else from what it finds. Bytes that are not such a
// blob (wrong magic or version, lengths past the end, bytes left over, text that is not UTF-8) raise
// 0x80040407 with what is wrong.
#pragma once
#include "dbaccess/Value.h"
#include "parameters/Parameters.h"
#include "platform/Variant.h"

#include <memory>
#include <string_view>

namespace ledgerly {

// No collection (null) is stored too, and reads back as none.
dbaccess::Bytes paramsToBlob(const std::shared_ptr<knobbox::Parameters>& params, std::string_view key);

// None for Empty, Null or an empty text (what callers pass for a Null column), and for a blob stored
// under another key (keys match exactly); else the collection stored.
std::shared_ptr<knobbox::Parameters> paramsFromBlob(const dbaccess::Value& stored, std::string_view key);
// The same from a Variant: Empty or "" give none; an array of byte values is the blob.
std::shared_ptr<knobbox::Parameters> paramsFromBlob(const platform::Variant& stored, std::string_view key);
std::shared_ptr<knobbox::Parameters> paramsFromBlob(const uint8_t* data, size_t size, std::string_view key);

} // namespace ledgerly
