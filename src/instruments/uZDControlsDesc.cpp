// SPDX-License-Identifier: GPL-3.0-or-later
// The fields every instrument class shares, and the table of instrument classes.
#include <algorithm>

#include "instruments/uZDAnalogDisp.h"
#include "instruments/uZDBargraph.h"
#include "instruments/uZDBeep.h"
#include "instruments/uZDBlinkLED.h"
#include "instruments/uZDButton.h"
#include "instruments/uZDClasses.h"
#include "instruments/uZDClock.h"
#include "instruments/uZDFileRec.h"
#include "instruments/uZDInOut.h"
#include "instruments/uZDled.h"
#include "instruments/uZDLUT.h"
#include "instruments/uZDMultiLED.h"
#include "instruments/uZDNumericDisp.h"
#include "instruments/uZDNumericOut.h"
#include "instruments/uZDPicture.h"
#include "instruments/uZDRemoteLabel.h"
#include "instruments/uZDStringSend.h"
#include "instruments/uZDSwitch.h"
#include "instruments/uZDTimeChart.h"
#include "instruments/uZDXYChart.h"

namespace zdlist {
// Only pairs the key with its German text into a TResText; no translation is looked up here.
TResText T(const char *key, const char *german)
{
    return TResText{key, german};
}
} // namespace zdlist

namespace zdfield {
namespace {
using E = TZDElement;
} // namespace

// Each field accessor builds its descriptor once, on the first call, as a function-local static,
// and then returns the same reference, so every caller shares one instance. Denom and Source read
// through the receive side's getters and write through the TZDElement setters.
const TZDField<E, std::string> &Denom()
{
    static const auto f = Field<std::string, E>("denom", &E::Denom, &E::SetDenom);
    return f;
}

const TZDField<E, std::string> &Source()
{
    static const auto f = Field<std::string, E>("source", &E::Source, &E::SetSource);
    return f;
}

// Reads the widget's current x() and y(). Writes X through SetLeft and then Y through SetTop, so
// whatever those setters do runs once for each coordinate.
const TZDField<E, TIntXY> &Position()
{
    static const auto f = Field<TIntXY, E>(
        "position", [](const E &e) { return TIntXY{e.x(), e.y()}; },
        [](E &e, TIntXY v) {
            e.SetLeft(v.X);
            e.SetTop(v.Y);
        });
    return f;
}

// The size is read from width() and height(). It is written width first, then height, through
// SetWidth and SetHeight, so the height setter sees the new width.
const TZDField<E, TIntXY> &Size()
{
    static const auto f = Field<TIntXY, E>(
        "size", [](const E &e) { return TIntXY{e.width(), e.height()}; },
        [](E &e, TIntXY v) {
            e.SetWidth(v.X);
            e.SetHeight(v.Y);
        });
    return f;
}

// The colours go through virtual getters and setters, so an instrument class that overrides them
// changes what this shared field reads and writes.
const TZDField<E, uint32_t> &BckGndColor()
{
    static const auto f =
        Field<uint32_t, E>("bckGndColor", &E::GetBckGndColor, &E::SetBckGndColor);
    return f;
}

const TZDField<E, uint32_t> &FrameColor()
{
    static const auto f = Field<uint32_t, E>("frameColor", &E::GetFrameColor, &E::SetFrameColor);
    return f;
}

// Unlike the other fields, the getter here is the public data member FrameWidth itself, while
// writes go through SetFrameWidth.
const TZDField<E, int> &FrameWidth()
{
    static const auto f = Field<int, E>("framewidth", &E::FrameWidth, &E::SetFrameWidth);
    return f;
}
} // namespace zdfield

// Built once, on the first call, and never changed afterwards. The references and pointers handed
// out by this function and by ZDClassesInMenuOrder therefore stay valid for the rest of the
// program. The vector's order is the registration order; the menu order comes from each entry's
// Menu.Position.
const std::vector<TZDClassInfo> &ZDClasses()
{
    using I = TZDClassIcon;
    // Registration order of the classes. Type numbers follow it, except that the
    // lookup table keeps 18 (the formula manager finds tables by it) and the multi
    // LED, registered before it, takes 19.
    static const std::vector<TZDClassInfo> classes = {
        ZDClassInfo<TZDAnalogDisp>("TZDAnalogDisp",
                                   {0, 2, "tmainform.menuitemanalogdisp.caption",
                                    "Analoganzeige/-schieber", I::AnalogDigital}),
        ZDClassInfo<TZDNumericDisp>("TZDNumericDisp",
                                    {0, 0, "tmainform.menuitemnumericdisp.caption",
                                     "Numerische Anzeige", I::AnalogDigital}),
        ZDClassInfo<TZDTimeChart>("TZDTimeChart", {1, 4, "tmainform.menuitemtimechart.caption",
                                                   "Zeitdiagramm", I::Charts}),
        ZDClassInfo<TZDXYChart>("TZDXYChart", {1, 5, "tmainform.menuitemxychart.caption",
                                               "XY-Diagramm", I::Charts}),
        ZDClassInfo<TZDRemoteLabel>("TZDRemoteLabel",
                                    {2, 6, "tmainform.menuitemremotelabel.caption",
                                     "Fernanzeige", I::Text}),
        ZDClassInfo<TZDStringSend>("TZDStringSend",
                                   {2, 7, "tmainform.menuitemstringsend.caption",
                                    "Zeichenausgabe", I::Text}),
        ZDClassInfo<TZDButton>("TZDButton", {3, 8, "tmainform.menuitembutton.caption", "Taster",
                                             I::Switches}),
        ZDClassInfo<TZDled>("TZDled", {4, 10, "tmainform.menuitemled.caption", "LED-Anzeige",
                                       I::Optical}),
        ZDClassInfo<TZDBlinkLED>("TZDBlinkLED", {4, 11, "tmainform.menuitemblinkled.caption",
                                                 "Blink-LED", I::Optical}),
        ZDClassInfo<TZDFileRec>("TZDFileRec", {5, 16, "tmainform.menuitemfilerec.caption",
                                               "Dateirekorder", I::Extended}),
        ZDClassInfo<TZDPicture>("TZDPicture", {4, 13, "tmainform.menuitempicture.caption",
                                               "Bildanzeige", I::Optical}),
        ZDClassInfo<TZDSwitch>("TZDSwitch", {3, 9, "tmainform.menuitemswitch.caption",
                                             "Schaltleiste", I::Switches}),
        ZDClassInfo<TZDInOut>("TZDInOut", {5, 15, "tmainform.menuiteminout.caption", "E/A-Kanal",
                                           I::Extended}),
        ZDClassInfo<TZDBargraph>("TZDBargraph", {0, 3, "tmainform.menuitembargraph.caption",
                                                 "Balkenanzeige", I::AnalogDigital}),
        ZDClassInfo<TZDNumericOut>("TZDNumericOut",
                                   {0, 1, "tmainform.menuitemnumericout.caption",
                                    "Numerische Ausgabe", I::AnalogDigital}),
        ZDClassInfo<TZDClock>("TZDClock", {5, 17, "tmainform.menuitemclock.caption",
                                           "Getaktete Ausgabe", I::Extended}),
        ZDClassInfo<TZDBeep>("TZDBeep", {4, 14, "tmainform.menuitembeep.caption", "Tongeber",
                                         I::Optical}),
        ZDClassInfo<TZDMultiLED>("TZDMultiLED", {4, 12, "tmainform.menuitemmultiled.caption",
                                                 "LED-Leiste", I::Optical}),
        ZDClassInfo<TZDLUT>("TZDLUT", {5, 18, "tmainform.menuitemlut.caption", "Lookup-Tabelle",
                                       I::Extended}),
    };
    return classes;
}

// Holds pointers into the static table rather than copies, then orders them by ascending
// Menu.Position. std::sort is not stable, so two classes with an equal position may come out in
// either order.
std::vector<const TZDClassInfo *> ZDClassesInMenuOrder()
{
    std::vector<const TZDClassInfo *> out;
    for (const TZDClassInfo &c : ZDClasses())
        out.push_back(&c);
    std::sort(out.begin(), out.end(), [](const TZDClassInfo *a, const TZDClassInfo *b) {
        return a->Menu.Position < b->Menu.Position;
    });
    return out;
}
