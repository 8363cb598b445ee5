// Record and listing entries that every instrument class shares.
#include "instruments/uZDControls.h"

namespace zdrec {
void Denom(TFLSet &set)
{
    set.String<TZDElement>(
        "denom", [](const TZDElement &e) { return e.Denom; },
        [](TZDElement &e, const std::string &v) { e.SetDenom(v); });
}

void Source(TFLSet &set)
{
    set.String<TZDElement>(
        "source", [](const TZDElement &e) { return e.Source; },
        [](TZDElement &e, const std::string &v) { e.SetSource(v); });
}

void Position(TFLSet &set)
{
    set.IntXY<TZDElement>(
        "position", [](const TZDElement &e) { return TIntXY{e.x(), e.y()}; },
        [](TZDElement &e, TIntXY v) {
            e.SetLeft(v.X);
            e.SetTop(v.Y);
        });
}

void Size(TFLSet &set)
{
    set.IntXY<TZDElement>(
        "size", [](const TZDElement &e) { return TIntXY{e.width(), e.height()}; },
        [](TZDElement &e, TIntXY v) {
            e.SetWidth(v.X);
            e.SetHeight(v.Y);
        });
}

void BckGndColor(TFLSet &set)
{
    set.Color<TZDElement>(
        "bckGndColor", [](const TZDElement &e) { return e.GetBckGndColor(); },
        [](TZDElement &e, uint32_t v) { e.SetBckGndColor(v); });
}

void FrameColor(TFLSet &set)
{
    set.Color<TZDElement>(
        "frameColor", [](const TZDElement &e) { return e.GetFrameColor(); },
        [](TZDElement &e, uint32_t v) { e.SetFrameColor(v); });
}

void FrameWidth(TFLSet &set)
{
    set.Integer<TZDElement>(
        "framewidth", [](const TZDElement &e) { return e.FrameWidth; },
        [](TZDElement &e, int v) { e.SetFrameWidth(v); });
}
} // namespace zdrec

namespace zdlist {
TResText T(const char *key, const char *german)
{
    return TResText{key, german};
}

void Position(TListingBuilder<TZDElement> &b)
{
    b.IntPaar(
        T("uzdcontrols.szdpos", "Position"), T("", "X ="), T("", "Y ="),
        [](const TZDElement &e) { return e.x(); }, [](TZDElement &e, int v) { e.SetLeft(v); },
        [](const TZDElement &e) { return e.y(); }, [](TZDElement &e, int v) { e.SetTop(v); });
}

void Size(TListingBuilder<TZDElement> &b)
{
    b.IntPaar(
        T("uzdcontrols.szdsize", "Abmaße"), T("uzdcontrols.szdwidth", "Breite"),
        T("uzdcontrols.szdheight", "Höhe"), [](const TZDElement &e) { return e.width(); },
        [](TZDElement &e, int v) { e.SetWidth(v); },
        [](const TZDElement &e) { return e.height(); },
        [](TZDElement &e, int v) { e.SetHeight(v); });
}

void BckGndColor(TListingBuilder<TZDElement> &b)
{
    b.Farbe(
        T("uzdcontrols.szdbackcol", "Hintergrundfarbe"),
        [](const TZDElement &e) { return e.GetBckGndColor(); },
        [](TZDElement &e, uint32_t v) { e.SetBckGndColor(v); });
}

void FrameColor(TListingBuilder<TZDElement> &b)
{
    b.Farbe(
        T("uzdcontrols.szdframecol", "Rahmenfarbe"),
        [](const TZDElement &e) { return e.GetFrameColor(); },
        [](TZDElement &e, uint32_t v) { e.SetFrameColor(v); });
}

void FrameWidth(TListingBuilder<TZDElement> &b)
{
    b.IntFeld(
        T("uzdcontrols.szdframewidth", "Rahmenbreite"),
        [](const TZDElement &e) { return e.FrameWidth; },
        [](TZDElement &e, int v) { e.SetFrameWidth(v); });
}
} // namespace zdlist
