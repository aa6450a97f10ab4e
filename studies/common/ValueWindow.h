// library-only: the framework's window of values (studies/framework/ValueWindow.h) under the name the
// common studies use.
#pragma once
#include "studies/framework/ValueWindow.h"

namespace indicata::detail {

using indicore::detail::ValueWindow;

} // namespace indicata::detail
