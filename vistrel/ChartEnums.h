// The numbered settings of the chart: line styles, coordinate codes, display modes, shapes, pointer styles.
// Colours everywhere are 0x00BBGGRR (red in the low byte); NoColor (-1) means none, and a value with the
// top bit set names a system colour that the widget maps to a palette role.
#pragma once
#include <cstdint>

namespace vistrel {

inline constexpr int32_t NoColor = -1;

// Line styles of lines, data-point lines and text-box outlines. The last two serve only box outlines: no
// outline at all, and a solid outline drawn inside the box.
enum ChartLineStyles : int32_t {
    LineSolid = 0,
    LineDash = 1,
    LineDot = 2,
    LineDashDot = 3,
    LineDashDotDot = 4,
    LineInvisible = 5,
    LineInsideSolid = 6,
};

// How newPoint reads a coordinate. Logical: x a period number, y a value of the region's scale. Relative:
// 0 to 100 across the region (x from the left edge, y from the bottom). PeriodValue, for x only: the value a
// Period gives as its default, which is its number.
enum CoordinateTypes : int32_t {
    CoordsLogical = 0,
    CoordsRelative = 1,
    CoordsPeriodValue = 3,
};

enum DataPointDisplayModes : int32_t {
    DataPointDisplayModePoint = 1,
    DataPointDisplayModeLine = 2,
    DataPointDisplayModeSteppedLine = 3,
    DataPointDisplayModeHistogram = 4,
};

enum PointShapes : int32_t {
    PointRound = 0,
    PointSquare = 1,
};

enum BarDisplayModes : int32_t {
    BarDisplayModeBar = 0,
    BarDisplayModeCandlestick = 1,
    BarDisplayModeLine = 2,
};

// Arrowheads of a line end. Any value other than ArrowNone draws a filled arrowhead.
enum ArrowStyles : int32_t {
    ArrowNone = 0,
    ArrowFilled = 3,
};

// Fill of a text box.
enum FillStyles : int32_t {
    FillSolid = 0,
    FillTransparent = 1,
};

// What the pointer shows over a region.
enum PointerStyles : int32_t {
    PointerNone = 0,
    PointerCrosshairs = 1,
    PointerDisc = 2,
};

// Layers order the drawing: lower layers first, so higher ones lie on top. A series or free object given
// LayerDefault goes on DefaultLayerNumber.
inline constexpr int32_t LayerDefault = -1;
inline constexpr int32_t DefaultLayerNumber = 100;

} // namespace vistrel
