// Widening a designed layout so that its texts fit: the pieces of one container stand in columns that
// begin at the designed lefts given. A piece with a text gets the width it needs, measured against its
// designed width cut off where the next column begins; when it needs more, it widens and every column to
// its right moves on by as much as the widest such growth of its column. Tops and heights are scaled by
// one factor (1 keeps them), so that rows grow with a taller font. Twips throughout; no Qt.
#pragma once
#include <cstdint>
#include <vector>

namespace indicataui {

struct FitPiece {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t needed = 0; // the width its text needs; 0 for a piece without one, which keeps its width
};

struct FitPlace {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const FitPlace&) const = default;
};

struct FitResult {
    std::vector<FitPlace> places; // beside the pieces
    int32_t growth = 0;           // how much wider the container has become
};

// columnLefts need not be sorted; a piece left of every column belongs to the first.
FitResult fitColumns(const std::vector<int32_t>& columnLefts, const std::vector<FitPiece>& pieces,
                     double verticalScale = 1.0);

// The vertical scale for a layout whose rows were designed around text rowTwips high: 1 while the text
// fits, else what makes it fit.
double rowScale(int32_t textHeight, int32_t rowTwips);

} // namespace indicataui
