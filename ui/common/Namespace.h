// The common ground of the UI libraries lives in uicommon. The trading controls' namespace sees it under
// its own name as well, as their callers have always written it (korvaneui::ModalRunner,
// korvaneui::GridModel, ...): no name is declared twice, only looked up through both.
#pragma once

namespace uicommon {}

namespace korvaneui {
using namespace uicommon; // NOLINT(google-build-using-namespace)
} // namespace korvaneui
