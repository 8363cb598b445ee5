// SPDX-License-Identifier: GPL-3.0-or-later
// The fields every instrument class shares, and the table of instrument classes.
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
TResText T(const char *key, const char *german)
{
    return TResText{key, german};
}
} // namespace zdlist

namespace zdfield {
namespace {
using E = TZDElement;
} // namespace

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

const TZDField<E, int> &FrameWidth()
{
    static const auto f = Field<int, E>("framewidth", &E::FrameWidth, &E::SetFrameWidth);
    return f;
}
} // namespace zdfield

const std::vector<TZDClassInfo> &ZDClasses()
{
    // Registration order of the classes that are built so far.
    static const std::vector<TZDClassInfo> classes = {
        ZDClassInfo<TZDAnalogDisp>("TZDAnalogDisp"),
        ZDClassInfo<TZDNumericDisp>("TZDNumericDisp"),
        ZDClassInfo<TZDTimeChart>("TZDTimeChart"),
        ZDClassInfo<TZDXYChart>("TZDXYChart"),
        ZDClassInfo<TZDRemoteLabel>("TZDRemoteLabel"),
        ZDClassInfo<TZDStringSend>("TZDStringSend"),
        ZDClassInfo<TZDButton>("TZDButton"),
        ZDClassInfo<TZDled>("TZDled"),
        ZDClassInfo<TZDBlinkLED>("TZDBlinkLED"),
        ZDClassInfo<TZDFileRec>("TZDFileRec"),
        ZDClassInfo<TZDPicture>("TZDPicture"),
        ZDClassInfo<TZDSwitch>("TZDSwitch"),
        ZDClassInfo<TZDInOut>("TZDInOut"),
        ZDClassInfo<TZDBargraph>("TZDBargraph"),
        ZDClassInfo<TZDNumericOut>("TZDNumericOut"),
        ZDClassInfo<TZDClock>("TZDClock"),
        ZDClassInfo<TZDBeep>("TZDBeep"),
        ZDClassInfo<TZDMultiLED>("TZDMultiLED"),
        ZDClassInfo<TZDLUT>("TZDLUT"),
    };
    return classes;
}
