// The colour tables every grid of the programs draws with, process-wide.
//
// Backgrounds come in three schemes of 256 highlight levels (0 not selected,
// 255 the current cell): 0 normal, 1 read-only, 2 invalid value. For every
// scheme and text state a short list of text-colour limits gives the text
// colour that keeps enough contrast up to a highlight level. The tables are
// built from the system colours on first use and again by
// BuildGridColourTables when the palette changes, so drawing a cell costs two
// lookups. Other owner-drawn lists use the same lookups.
#pragma once

#include "colour.h"

#include <vector>

class TRQObject;

// Schemes.
enum TGridColourScheme { gcsNormal = 0, gcsReadOnly = 1, gcsInvalid = 2 };
// Text states.
enum TGridTextState {
    gtsNormal = 0,
    gtsReadOnly = 1,
    gtsLink = 2,
    gtsNew = 3,
    gtsChanged = 4,
    gtsDeleted = 5,
    gtsError = 6
};
constexpr int GridSchemeCount = 3;
constexpr int GridTextStateCount = 7;

// The text colour to use up to and including a highlight level.
struct TTextColourLimit
{
    TColor Colour = 0;
    quint8 Level = 255;
};

// Luminance of a colour: the square root of the eye-weighted squares of its linear fractions, 0 .. 1.
double GridLuminance(TColor Colour);
// (Re)builds both tables from the current system colours.
void BuildGridColourTables();
TColor GetCellBackColour(int Scheme, int Level);
TColor GetCellTextColour(int Scheme, int State, int Level);
// The limits of a scheme and state (one entry, or a switch level and then 255).
const std::vector<TTextColourLimit> &GetTextColourLimits(int Scheme, int State);
// Text colour of an object in a list: grey for deleted, green new, purple changed, else normal.
TColor GetObjectTextColour(const TRQObject *Obj, bool Selected);
