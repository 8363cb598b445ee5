// The fields every instrument class shares, and the table of instrument classes.
#include "instruments/uZDBeep.h"
#include "instruments/uZDClasses.h"
#include "instruments/uZDClock.h"
#include "instruments/uZDInOut.h"
#include "instruments/uZDLUT.h"
#include "instruments/uZDNumericDisp.h"
#include "instruments/uZDNumericOut.h"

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
        ZDClassInfo<TZDNumericDisp>("TZDNumericDisp"),
        ZDClassInfo<TZDInOut>("TZDInOut"),
        ZDClassInfo<TZDNumericOut>("TZDNumericOut"),
        ZDClassInfo<TZDClock>("TZDClock"),
        ZDClassInfo<TZDBeep>("TZDBeep"),
        ZDClassInfo<TZDLUT>("TZDLUT"),
    };
    return classes;
}
