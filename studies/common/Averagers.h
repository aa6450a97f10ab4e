// library-only: the framework's averagers (studies/framework/Averagers.h) under the names the common
// studies use.
#pragma once
#include "studies/common/ValueWindow.h"
#include "studies/framework/Averagers.h"

namespace indicata::detail {

using indicore::detail::converge;
using indicore::detail::ExponentialAverager;
using indicore::detail::InnerAverage;
using indicore::detail::SimpleAverager;

} // namespace indicata::detail
