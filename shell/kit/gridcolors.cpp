/*
 * Computes the background and text colours of grid cells and keeps them in one static set of
 * tables. Build mixes the system colours into backgrounds, then picks for each scheme and text
 * state a colour for low highlight levels and one for high levels, and searches for the level
 * where they swap. The lookups reach the tables through Built, which runs Build on first use, so
 * they need no set-up call. After a palette change BuildGridColourTables has to run, as nothing
 * here notices the change.
 */
#include "gridcolors.h"

#include "rqobject.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct TTables
{
    bool Built = false;
    std::array<std::array<TColor, 256>, GridSchemeCount> Back{};
    std::array<std::array<std::vector<TTextColourLimit>, GridTextStateCount>, GridSchemeCount> Text;
};

TTables &Tables()
{
    static TTables tables;
    return tables;
}

// Luminance of linear fractions, weighted as the eye sees them.
double Luminance(const TLinearColour &c)
{
    return std::sqrt(0.299 * c.R * c.R + 0.587 * c.G * c.G + 0.114 * c.B * c.B);
}

TLinearColour Lin(TColor c)
{
    return ColorToLinear(ColorToRGB(c));
}

TColor Rgb(double r, double g, double b)
{
    return LinearToColor({r, g, b});
}

double Contrast(TColor bg, TColor fg)
{
    return ContrastScore(Lin(bg), Lin(fg));
}

// The first colour with enough contrast, else the last.
TColor First(TColor bg, const std::vector<TColor> &list, double t)
{
    for (TColor c : list)
        if (Contrast(bg, c) >= t)
            return c;
    return list.back();
}

// The colour of highest contrast (the earlier on ties).
TColor Best(TColor bg, const std::vector<TColor> &list)
{
    TColor best = list.front();
    double score = Contrast(bg, best);
    for (TColor c : list) {
        const double s = Contrast(bg, c);
        if (s > score) {
            score = s;
            best = c;
        }
    }
    return best;
}

// The de-emphasised text the platform draws over a background: its placeholder text colour laid over
// it. Where the platform's disabled text is too faint to read (the disabled text of Qt's own styles is
// much paler than a grey text meant to be read), deleted objects take this grey before falling back to
// black or white. Without a GUI there is none: the background itself, which never passes.
TColor PlaceholderOn(TColor Background)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return Background;
    const QColor ph = QGuiApplication::palette().color(QPalette::Active, QPalette::PlaceholderText);
    const TColor bg = ColorToRGB(Background);
    const double a = ph.alphaF();
    // Blends the stored channel values, not the linear fractions used elsewhere. A black
    // placeholder colour with alpha 0.5 over white gives lround(0.5 * 0 + 0.5 * 255) = 128 per
    // channel.
    const auto mix = [a](int fg, int back) { return static_cast<int>(std::lround(a * fg + (1 - a) * back)); };
    return MakeColor(mix(ph.red(), ColorRed(bg)), mix(ph.green(), ColorGreen(bg)),
                     mix(ph.blue(), ColorBlue(bg)));
}

void Build(TTables &t)
{
    const TLinearColour hl = Lin(clHighlight), win = Lin(clWindow), face = Lin(clBtnFace);
    const TLinearColour red{1, 0, 0};
    // The share of the normal background kept in the invalid scheme; the rest is red. A white
    // window has luminance 1 and keeps 0.7, a black one has 0 and keeps 0.95, so a dark window is
    // tinted far less.
    const double invalidMix = Luminance(win) >= 0.5 ? 0.7 : 0.95;
    for (int i = 0; i < 256; ++i) {
        const TLinearColour normal = MixLinear(hl, win, i / 255.0);
        t.Back[0][i] = LinearToColor(normal);
        t.Back[1][i] = LinearToColor(MixLinear(hl, face, 0.6 * i / 255.0));
        t.Back[2][i] = LinearToColor(MixLinear(normal, red, invalidMix));
    }
    const TColor windowText = ColorToRGB(clWindowText), highlightText = ColorToRGB(clHighlightText),
                 btnText = ColorToRGB(clBtnText), hotLight = ColorToRGB(clHotLight),
                 grayText = ColorToRGB(clGrayText);
    for (int scheme = 0; scheme < GridSchemeCount; ++scheme) {
        const TColor bg0 = t.Back[scheme][0], bg255 = t.Back[scheme][255];
        const TColor def0 = Luminance(Lin(bg0)) >= 0.5 ? clBlack : clWhite;
        const TColor def255 = Luminance(Lin(bg255)) >= 0.5 ? clBlack : clWhite;
        for (int state = 0; state < GridTextStateCount; ++state) {
            // Deleted text passes with about half the contrast asked of the other states, which
            // lets a grey stay grey instead of turning black or white.
            const double T = state == gtsDeleted ? 0.07 : 0.15;
            TColor L = 0, H = 0;
            bool hasH = false;
            switch (state) {
            case gtsNormal:
                if (scheme == 0) {
                    L = windowText;
                    H = highlightText;
                    hasH = true;
                } else {
                    L = First(bg0, {windowText, def0}, T);
                }
                break;
            case gtsReadOnly:
                L = btnText;
                break;
            case gtsLink:
                L = scheme == 0 ? hotLight : First(bg0, {hotLight, def0}, T);
                break;
            case gtsNew:
            case gtsChanged: {
                const TColor dark = state == gtsNew ? Rgb(0, 0.3, 0) : Rgb(0.4, 0, 0.5);
                const TColor light = state == gtsNew ? Rgb(0.5, 1, 0.5) : Rgb(1, 0.5, 1);
                // L is chosen for level 0 and H for level 255. L heads the candidates for H, so on
                // a tie the text keeps one colour over the whole range.
                L = Best(bg0, {dark, light});
                if (Contrast(bg0, L) < T)
                    L = def0;
                H = Best(bg255, {L, dark, light, highlightText});
                if (Contrast(bg255, H) < T)
                    H = def255;
                hasH = true;
                break;
            }
            case gtsDeleted:
                L = First(bg0, {grayText, PlaceholderOn(bg0), def0}, T);
                break;
            case gtsError:
                L = First(bg0, {Rgb(1, 0, 0), Rgb(0.5, 0, 0), Rgb(1, 0.5, 0)}, T);
                H = First(bg255, {Rgb(1, 0, 0), Rgb(1, 0.5, 0), Rgb(0.5, 0, 0)}, T);
                hasH = true;
                break;
            }
            if (!hasH)
                H = First(bg255, {L, highlightText, def255}, T);
            int level = 255;
            if (H != L) {
                // Binary search for the level where L gives way to H. Below 128, L stays as long
                // as it passes T, even where H scores higher. If L wins at every probe, the search
                // ends at 255 and one entry is enough. If it loses at every probe, the search goes
                // 127, 63, 31, 15, 7, 3, 1, 0, and L is left for level 0 alone.
                int lo = 0, hi = 255, mid = 127;
                while (lo <= hi) {
                    mid = (lo + hi) / 2;
                    const TColor bg = t.Back[scheme][mid];
                    const double cl = Contrast(bg, L), ch = Contrast(bg, H);
                    if (cl >= ch || (cl > T && mid < 128))
                        lo = mid + 1;
                    else
                        hi = mid - 1;
                }
                level = mid;
            }
            // Forces a second entry, so that list.back() in GetObjectTextColour gives the
            // highlight text for a selected object even where the window text would stay readable
            // throughout.
            if (scheme == 0 && state == gtsNormal && level == 255)
                level = 254;
            std::vector<TTextColourLimit> &list = t.Text[scheme][state];
            // A rebuild refills the same vectors: references handed out by GetTextColourLimits
            // stay valid, but iterators into them may not.
            list.clear();
            list.push_back({L, static_cast<quint8>(level)});
            if (level != 255)
                list.push_back({H, 255});
        }
    }
    t.Built = true;
}

TTables &Built()
{
    TTables &t = Tables();
    if (!t.Built)
        Build(t);
    return t;
}

} // namespace

double GridLuminance(TColor Colour)
{
    return Luminance(Lin(Colour));
}

void BuildGridColourTables()
{
    Build(Tables());
}

TColor GetCellBackColour(int Scheme, int Level)
{
    return Built().Back[std::clamp(Scheme, 0, GridSchemeCount - 1)][std::clamp(Level, 0, 255)];
}

const std::vector<TTextColourLimit> &GetTextColourLimits(int Scheme, int State)
{
    Scheme = std::clamp(Scheme, 0, GridSchemeCount - 1);
    State = std::clamp(State, 0, GridTextStateCount - 1);
    // Normal text on the read-only scheme takes the button text colour, so callers need not change
    // the state themselves.
    if (Scheme == gcsReadOnly && State == gtsNormal)
        State = gtsReadOnly;
    return Built().Text[Scheme][State];
}

TColor GetCellTextColour(int Scheme, int State, int Level)
{
    const std::vector<TTextColourLimit> &list = GetTextColourLimits(Scheme, State);
    // The limits rise, so the first one that reaches Level applies. With limits 140 and 255, level
    // 140 takes the first colour and 141 the second.
    for (const TTextColourLimit &l : list)
        if (l.Level >= Level)
            return l.Colour;
    return list.back().Colour;
}

TColor GetObjectTextColour(const TRQObject *Obj, bool Selected)
{
    // Deleted wins over new, and new over changed; a null object counts as normal.
    int scheme = gcsNormal, state = gtsNormal;
    if (Obj && Obj->IsDeleted()) {
        scheme = gcsReadOnly;
        state = gtsDeleted;
    } else if (Obj && Obj->IsNew()) {
        state = gtsNew;
    } else if (Obj && Obj->IsChanged()) {
        state = gtsChanged;
    }
    const std::vector<TTextColourLimit> &list = GetTextColourLimits(scheme, state);
    return Selected ? list.back().Colour : list.front().Colour;
}
