// library-only: the platform's compact forms (platform/compact) under the names the order side uses.
#pragma once
#include "platform/compact/CountedRef.h"
#include "platform/compact/KeyedItems.h"
#include "platform/compact/PositionIndex.h"
#include "platform/compact/RareText.h"
#include "platform/compact/SharedLinks.h"
#include "platform/compact/SharedText.h"
#include "platform/compact/TaggedWord.h"
#include "platform/compact/TinyText.h"

namespace korvane {

using platform::CountedRef;
using platform::KeptKeys;
using platform::KeyedItems;
using platform::PositionIndex;
using platform::RareText;
using platform::RareTexts;
using platform::RepeatedText;
using platform::SharedChars;
using platform::SharedLinks;
using platform::SharedText;
using platform::SharedValue;
using platform::StoredKeys;
using platform::TinyText;

} // namespace korvane
