#pragma once

// Colours as the kit stores them and the linear-light arithmetic built on them.
//
// A TColor (base/textutils.h) holds $00BBGGRR: red in the lowest byte, green
// in the middle one, blue in the third. A value with the high byte $80 is a
// system colour whose lowest byte picks the entry (clWindow, clHighlight...);
// ColorToRGB resolves it through the resolver that InstallPaletteColorResolver
// sets from the application palette. Build a QColor with ColorToQColor, never
// with QColor(rgb) directly: QColor wants $AARRGGBB.

#include "base/textutils.h"

#include <QColor>
#include <QtGlobal>

constexpr TColor SystemColor(int index)
{
    return 0x80000000u | static_cast<TColor>(index & 0xFF);
}

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

inline constexpr TColor clScrollBar = SystemColor(0);
inline constexpr TColor clBackground = SystemColor(1);
inline constexpr TColor clActiveCaption = SystemColor(2);
inline constexpr TColor clInactiveCaption = SystemColor(3);
inline constexpr TColor clMenu = SystemColor(4);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowFrame = SystemColor(6);
inline constexpr TColor clMenuText = SystemColor(7);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clCaptionText = SystemColor(9);
inline constexpr TColor clActiveBorder = SystemColor(10);
inline constexpr TColor clInactiveBorder = SystemColor(11);
inline constexpr TColor clAppWorkSpace = SystemColor(12);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clGrayText = SystemColor(17);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clInactiveCaptionText = SystemColor(19);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor cl3DDkShadow = SystemColor(21);
inline constexpr TColor cl3DLight = SystemColor(22);
inline constexpr TColor clInfoText = SystemColor(23);
inline constexpr TColor clInfoBk = SystemColor(24);
inline constexpr TColor clHotLight = SystemColor(26);
inline constexpr TColor clGradientActiveCaption = SystemColor(27);
inline constexpr TColor clGradientInactiveCaption = SystemColor(28);
inline constexpr TColor clMenuHighlight = SystemColor(29);
inline constexpr TColor clMenuBar = SystemColor(30);

// True for the $80xxxxxx system colour values.
bool IsSystemColor(TColor color);

// RGB value of a system colour from the application palette (fixed light-theme
// defaults when no QGuiApplication exists or the entry has no palette role).
TColor PaletteSystemColor(TColor color);

// Makes ColorToRGB resolve system colours with PaletteSystemColor. The kit's
// widgets call it when they are created; programs call it once at start.
void InstallPaletteColorResolver();

// QColor of a colour (system colours resolved), and back.
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor &color);

// A colour as linear-light fractions 0..1 of red, green and blue.
struct TLinearColour
{
    double R = 0;
    double G = 0;
    double B = 0;
};

// The sRGB decoding table: entry i is the linear value of the 8-bit sRGB value i.
extern const double sRGB[256];

// Entry i is (i / 255)^(1/2.2); used by ShrinkBitmap.
extern const double ReductionTable[256];

TLinearColour ColorToLinear(TColor color);
quint8 LinearToSRGB(double x);
TColor LinearToColor(const TLinearColour &c);
TLinearColour ScaleLinear(const TLinearColour &c, double x);
TLinearColour MixLinear(const TLinearColour &a, const TLinearColour &b, double x);
double LinearDistance(const TLinearColour &a, const TLinearColour &b);
double RelativeLuminance(const TLinearColour &c);
double ContrastScore(const TLinearColour &a, const TLinearColour &b);
