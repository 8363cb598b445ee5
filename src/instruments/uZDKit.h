// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "instruments/uZDControls.h"

// The instrument kit: each field of an instrument class is described once (record
// key, value kind by its type, get and set) and that description feeds both the
// record set and the property listing; the class-wide plumbing (factory, clone,
// class listing and record) lives in TZDKit below.

// One field of class C with values of type T. The value kind follows from T:
// int (or an enum with names), double, bool, uint32_t colour, std::string,
// TFontDesc, TIntXY. A field with a condition (`When`) is written to the record and
// shown in the listing only for the instruments it holds for (the colours up to
// the LED's count, the free value of a button's mode); the condition is asked per
// instrument, so instruments in different states share one description.
template <class C, class T>
struct TZDField
{
    std::string Key; // record key; empty for fields shown but not saved
    std::function<T(const C &)> Get;
    std::function<void(C &, const T &)> Set;
    std::vector<std::string> EnumNames = {}; // int fields saved as names
    std::function<bool(const C &)> When = {};
    int Index = 0; // the copy's number within an indexed group

    // The field as a listing entry of an instrument of class C or derived from it
    // sees it.
    template <class E>
        requires std::is_base_of_v<E, C>
    operator TAccess<E, T>() const
    {
        TAccess<E, T> a{[g = Get](const E &e) { return g(static_cast<const C &>(e)); },
                        [s = Set](E &e, const T &v) { s(static_cast<C &>(e), v); }};
        if (When)
            a.When = [w = When](const E &e) { return w(static_cast<const C &>(e)); };
        return a;
    }
};

// A field from a getter (data member or const member function) and a setter
// (member function taking T or const T&, or any callable (C&, T)).
template <class T, class C, class G, class S>
TZDField<C, T> Field(std::string key, G get, S set)
{
    return {std::move(key), [get](const C &c) -> T { return std::invoke(get, c); },
            [set](C &c, const T &v) { std::invoke(set, c, v); }};
}

// The field, written and shown only while `condition` holds for the instrument.
template <class C, class T, class P>
TZDField<C, T> OnlyWhen(TZDField<C, T> f, P condition)
{
    f.When = [condition](const C &c) { return std::invoke(condition, c); };
    return f;
}

// The key of copy `index` of an indexed field: '#' in the pattern stands for it.
inline std::string IndexedKey(const std::string &pattern, int index)
{
    std::string key = pattern;
    if (const size_t at = key.find('#'); at != std::string::npos)
        key.replace(at, 1, std::to_string(index));
    return key;
}

// Copies First..Last of one field, told apart by their number: in the key ('#' in
// the pattern), in the getter and setter (which take it after the instrument) and
// in the condition, which decides per copy whether it is written and shown.
template <class C, class T>
struct TZDGroup
{
    int First = 0;
    int Last = -1;
    std::function<TZDField<C, T>(int)> Copy;

    // Only the copies for which `condition(instrument, number)` holds.
    template <class P>
    TZDGroup OnlyWhile(P condition) const
    {
        return {First, Last, [copy = Copy, condition](int i) {
                    return OnlyWhen(copy(i), [condition, i](const C &c) {
                        return std::invoke(condition, c, i);
                    });
                }};
    }
};

template <class T, class C, class G, class S>
TZDGroup<C, T> Group(std::string keyPattern, int first, int last, G get, S set)
{
    return {first, last, [keyPattern = std::move(keyPattern), get, set](int i) {
                TZDField<C, T> f = Field<T, C>(
                    keyPattern.empty() ? std::string() : IndexedKey(keyPattern, i),
                    [get, i](const C &c) -> T { return std::invoke(get, c, i); },
                    [set, i](C &c, const T &v) { std::invoke(set, c, i, v); });
                f.Index = i;
                return f;
            }};
}

// A group whose copies are made by `copy(i)` (fields that already take a number).
template <class C, class T>
TZDGroup<C, T> GroupOf(int first, int last, std::function<TZDField<C, T>(int)> copy)
{
    return {first, last, [copy = std::move(copy)](int i) {
                TZDField<C, T> f = copy(i);
                f.Index = i;
                return f;
            }};
}

// The fields every instrument class shares.
namespace zdfield {
const TZDField<TZDElement, std::string> &Denom();
const TZDField<TZDElement, std::string> &Source();
const TZDField<TZDElement, TIntXY> &Position();
const TZDField<TZDElement, TIntXY> &Size();
const TZDField<TZDElement, uint32_t> &BckGndColor();
const TZDField<TZDElement, uint32_t> &FrameColor();
const TZDField<TZDElement, int> &FrameWidth();
} // namespace zdfield

// Appends fields of D to a record set in writing order.
template <class D>
class TZDRecord
{
public:
    explicit TZDRecord(TFLSet &set) : m_set(set) {}

    // Fields and groups, in writing order; a group writes its copies in turn.
    template <class... F>
    void Add(const F &...fields)
    {
        (add(fields), ...);
    }
    // Groups interleaved: copy First of each group, then copy First+1 of each, ...
    // (the keys of one axis together, axis by axis).
    template <class C, class T, class... G>
    void AddByNumber(const TZDGroup<C, T> &first, const G &...rest)
    {
        for (int i = first.First; i <= first.Last; ++i) {
            add(first.Copy(i));
            (add(rest.Copy(i)), ...);
        }
    }
    TFLSet &Set() { return m_set; }

private:
    template <class B, class T>
    void add(const TZDGroup<B, T> &g)
    {
        for (int i = g.First; i <= g.Last; ++i)
            add(g.Copy(i));
    }
    template <class B, class T>
    void add(const TZDField<B, T> &f)
    {
        auto get = [g = f.Get](const TZDElement &e) { return g(static_cast<const B &>(e)); };
        auto set = [s = f.Set](TZDElement &e, const T &v) { s(static_cast<B &>(e), v); };
        TFLEintrag *e = nullptr;
        if constexpr (std::is_same_v<T, int>) {
            if (!f.EnumNames.empty())
                e = &m_set.Enum<TZDElement>(f.Key, f.EnumNames, get, set, f.Index);
            else
                e = &m_set.Integer<TZDElement>(f.Key, get, set, f.Index);
        } else if constexpr (std::is_same_v<T, double>) {
            e = &m_set.Real<TZDElement>(f.Key, get, set, f.Index);
        } else if constexpr (std::is_same_v<T, bool>) {
            e = &m_set.Bool<TZDElement>(f.Key, get, set, f.Index);
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            e = &m_set.Color<TZDElement>(f.Key, get, set, f.Index);
        } else if constexpr (std::is_same_v<T, std::string>) {
            e = &m_set.String<TZDElement>(f.Key, get, set, f.Index);
        } else if constexpr (std::is_same_v<T, TFontDesc>) {
            e = &m_set.Font<TZDElement>(f.Key, get, set, f.Index);
        } else {
            static_assert(std::is_same_v<T, TIntXY>, "no record kind for this field type");
            e = &m_set.IntXY<TZDElement>(f.Key, get, set, f.Index);
        }
        if (f.When)
            e->ActiveFor = [w = f.When](const void *o) {
                return w(static_cast<const B &>(*static_cast<const TZDElement *>(o)));
            };
    }

    TFLSet &m_set;
};

// Builds the listing of D: the builder's entries take fields of D (or of its
// bases) directly; a field's condition decides when its entry is shown.
template <class D>
class TZDListing : public TListingBuilder<TZDElement>
{
public:
    using B = TListingBuilder<TZDElement>;
    using B::B;
    using B::IntPaar;

    // A pair of whole numbers, from one TIntXY field (position, size).
    template <class C>
    TEntryDesc &IntPaar(TResText caption, TResText c1, TResText c2, const TZDField<C, TIntXY> &xy)
    {
        auto g = xy.Get;
        auto s = xy.Set;
        auto x = [g](const TZDElement &e) { return g(static_cast<const C &>(e)).X; };
        auto y = [g](const TZDElement &e) { return g(static_cast<const C &>(e)).Y; };
        return IntPaar(std::move(caption), std::move(c1), std::move(c2),
                       AInt{x, [g, s](TZDElement &e, int v) {
                             C &c = static_cast<C &>(e);
                             s(c, TIntXY{v, g(c).Y});
                         }},
                       AInt{y, [g, s](TZDElement &e, int v) {
                             C &c = static_cast<C &>(e);
                             s(c, TIntXY{g(c).X, v});
                         }});
    }

    // One entry per copy of the group, made by `entry(field, number)`; each entry
    // knows its number (indexed entries set TEECurrentIndex() to it).
    template <class C, class T, class E>
    void Each(const TZDGroup<C, T> &g, E entry)
    {
        for (int i = g.First; i <= g.Last; ++i) {
            TEntryDesc &e = entry(g.Copy(i), i);
            e.Indexed = true;
            e.Index = i;
        }
    }

    // The entries every instrument shows the same way.
    TEntryDesc &Position()
    {
        return IntPaar({"uzdcontrols.szdpos", "Position"}, {"", "X ="}, {"", "Y ="},
                       zdfield::Position());
    }
    TEntryDesc &Size()
    {
        return IntPaar({"uzdcontrols.szdsize", "Abmaße"}, {"uzdcontrols.szdwidth", "Breite"},
                       {"uzdcontrols.szdheight", "Höhe"}, zdfield::Size());
    }
    TEntryDesc &BckGndColor()
    {
        return Farbe({"uzdcontrols.szdbackcol", "Hintergrundfarbe"}, zdfield::BckGndColor());
    }
    TEntryDesc &FrameColor()
    {
        return Farbe({"uzdcontrols.szdframecol", "Rahmenfarbe"}, zdfield::FrameColor());
    }
    TEntryDesc &FrameWidth()
    {
        return IntFeld({"uzdcontrols.szdframewidth", "Rahmenbreite"}, zdfield::FrameWidth());
    }

    // Entries shown only while `visible` holds for the instrument (written always).
    static TEntryDesc &ShowWhen(TEntryDesc &e, std::function<bool(const D &)> visible)
    {
        return B::ShowWhen(e, [visible](const TZDElement &el) {
            return visible(static_cast<const D &>(el));
        });
    }
};

// The class-wide plumbing of instrument class D: factory, clone, class listing and
// record set, typed access. D provides `RecordTag`, `ClassTypeNumber`,
// `ClassTypeString`, and the static `DescribeListing(TZDListing<D> &)` and
// `DescribeRecord(TZDRecord<D> &)`.
template <class D, class Base = TZDElement>
class TZDKit : public Base
{
public:
    // A finished instrument on `owner`: what D's constructor builds, then the
    // edit-mode snapshot, the layout for its size and, on a sheet, shown. D's
    // constructor is not public, so no instrument is left half made.
    static D *Create(QWidget *owner)
    {
        D *d = new D(owner);
        TZDKit &k = *d;
        k.CreateEditComp();
        k.LayoutNow();
        k.ShowCreated();
        return d;
    }

    TZDElement *Clone() override { return this->CloneWith(&CreateOnActiveSheet); }
    // The caption NameChanged builds shows the formula too, so a new formula renews it.
    void SourceChanged() override { this->NameChanged(); }
    const TListingDesc *GetListing() override { return ClassListing(); }

    static TZDElement *CreateOnActiveSheet()
    {
        return Create(ZDHost() ? ZDHost()->ActiveSheetSurface() : nullptr);
    }
    // Texts are looked up when shown, so a language switch needs no rebuild.
    static void InitListing()
    {
        if (listing())
            return;
        listing() = std::make_unique<TListingDesc>();
        TZDListing<D> b(*listing());
        D::DescribeListing(b);
    }
    static void InitRecord()
    {
        if (record())
            return;
        // Record sets live for the whole run, like the global list they register in.
        record() = new TFLSet(D::RecordTag, []() -> void * {
            return static_cast<TZDElement *>(CreateOnActiveSheet());
        });
        TZDRecord<D> r(*record());
        D::DescribeRecord(r);
    }
    static const TListingDesc *ClassListing() { return listing().get(); }
    static TFLSet *ClassRecordSet() { return record(); }

    static D &Of(TZDElement &e) { return static_cast<D &>(e); }
    static const D &Of(const TZDElement &e) { return static_cast<const D &>(e); }

protected:
    explicit TZDKit(QWidget *owner) : Base(owner)
    {
        this->RecordSet = record();
        this->TypeNumber = D::ClassTypeNumber;
        this->TypeString = D::ClassTypeString;
    }

private:
    static std::unique_ptr<TListingDesc> &listing()
    {
        static std::unique_ptr<TListingDesc> l;
        return l;
    }
    static TFLSet *&record()
    {
        static TFLSet *r = nullptr;
        return r;
    }
};

// The picture that stands for a class on the ribbon: the one of its menu's button.
enum class TZDClassIcon { None, AnalogDigital, Charts, Text, Switches, Optical, Extended };

// Where a class is offered in the ribbon's instrument menus, and as what.
struct TZDMenuPlace
{
    int Group;    // 0 Analog/Digital, 1 Diagramme, 2 Textinstrumente, 3 Schaltinstrumente,
                  // 4 Optische Instr., 5 Erweiterte Instr.
    int Position; // across all menus; the menus list their classes in this order
    const char *CaptionKey;
    const char *Caption; // German
    TZDClassIcon Icon;
};

// One instrument class: all that start-up, the loader and the menus need of it.
struct TZDClassInfo
{
    const char *ClassName;
    int32_t TypeNumber;
    const char *RecordTag;
    TZDMenuPlace Menu;
    void (*InitListing)();
    void (*InitRecord)();
    TZDElement *(*Create)();
};
template <class D>
TZDClassInfo ZDClassInfo(const char *className, TZDMenuPlace menu)
{
    return {className,        D::ClassTypeNumber, D::RecordTag,
            menu,             &D::InitListing,    &D::InitRecord,
            &D::CreateOnActiveSheet};
}
