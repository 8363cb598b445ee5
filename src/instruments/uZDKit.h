// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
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
// TFontDesc, TIntXY.
template <class C, class T>
struct TZDField
{
    std::string Key; // record key; empty for fields shown but not saved
    std::function<T(const C &)> Get;
    std::function<void(C &, const T &)> Set;
    std::vector<std::string> EnumNames; // int fields saved as names
};

// A field from a getter (data member or const member function) and a setter
// (member function taking T or const T&, or any callable (C&, T)).
template <class T, class C, class G, class S>
TZDField<C, T> Field(std::string key, G get, S set)
{
    return {std::move(key), [get](const C &c) -> T { return std::invoke(get, c); },
            [set](C &c, const T &v) { std::invoke(set, c, v); }, {}};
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

namespace zdkit_detail {
// Accessors on the TZDElement the record and listing code hand around, for a
// field of D or of one of its bases.
template <class D, class B, class T>
std::function<T(const TZDElement &)> getter(const TZDField<B, T> &f)
{
    return [g = f.Get](const TZDElement &e) { return g(static_cast<const D &>(e)); };
}
template <class D, class B, class T, class V = T>
std::function<void(TZDElement &, V)> setter(const TZDField<B, T> &f)
{
    return [s = f.Set](TZDElement &e, V v) { s(static_cast<D &>(e), v); };
}
} // namespace zdkit_detail

// Appends fields of D to a record set in writing order.
template <class D>
class TZDRecord
{
public:
    explicit TZDRecord(TFLSet &set) : m_set(set) {}

    template <class... F>
    void Add(const F &...fields)
    {
        (add(fields), ...);
    }
    TFLSet &Set() { return m_set; }

private:
    template <class B, class T>
    void add(const TZDField<B, T> &f)
    {
        using namespace zdkit_detail;
        if constexpr (std::is_same_v<T, int>) {
            if (!f.EnumNames.empty())
                m_set.Enum<TZDElement>(f.Key, f.EnumNames, getter<D>(f), setter<D, B, T>(f));
            else
                m_set.Integer<TZDElement>(f.Key, getter<D>(f), setter<D, B, T>(f));
        } else if constexpr (std::is_same_v<T, double>) {
            m_set.Real<TZDElement>(f.Key, getter<D>(f), setter<D, B, T>(f));
        } else if constexpr (std::is_same_v<T, bool>) {
            m_set.Bool<TZDElement>(f.Key, getter<D>(f), setter<D, B, T>(f));
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            m_set.Color<TZDElement>(f.Key, getter<D>(f), setter<D, B, T>(f));
        } else if constexpr (std::is_same_v<T, std::string>) {
            m_set.String<TZDElement>(f.Key, getter<D>(f), setter<D, B, T, const T &>(f));
        } else if constexpr (std::is_same_v<T, TFontDesc>) {
            m_set.Font<TZDElement>(f.Key, getter<D>(f), setter<D, B, T, const T &>(f));
        } else {
            static_assert(std::is_same_v<T, TIntXY>, "no record kind for this field type");
            m_set.IntXY<TZDElement>(f.Key, getter<D>(f), setter<D, B, T>(f));
        }
    }

    TFLSet &m_set;
};

// Builds the listing of D from fields; entries that are not bound to fields
// (titles, lines, descriptions) pass through.
template <class D>
class TZDListing
{
public:
    using B = TListingBuilder<TZDElement>;
    explicit TZDListing(TListingDesc &listing) : m_b(listing) {}

    TEntryDesc &Titel(TResText caption) { return m_b.Titel(std::move(caption)); }
    TEntryDesc &IndexTitel(TResText caption) { return m_b.IndexTitel(std::move(caption)); }
    TEntryDesc &Linie() { return m_b.Linie(); }
    TEntryDesc &Beschreibung(int height, TResText text)
    {
        return m_b.Beschreibung(height, std::move(text));
    }
    TEntryDesc &SubLister(TResText caption, TListingDesc &sub)
    {
        return m_b.SubLister(std::move(caption), sub);
    }
    // A sub-listing owned by this listing, for a SubLister entry to open.
    TListingDesc &AddSubListing(TListingDesc *backTarget = nullptr)
    {
        return m_b.Listing().AddSubListing(backTarget);
    }

    template <class F>
    TEntryDesc &Zeichenfeld(TResText caption, const F &text)
    {
        return m_b.Zeichenfeld(std::move(caption), get(text), set(text));
    }
    template <class F, class G>
    TEntryDesc &ZeichenUAuswahl(TResText caption, TResText check, const F &text, const G &flag)
    {
        return m_b.ZeichenUAuswahl(std::move(caption), std::move(check), get(text), set(text),
                                   get(flag), set(flag));
    }
    template <class F, class G>
    TEntryDesc &EingangUAuswahl(const F &text, const G &flag)
    {
        return m_b.EingangUAuswahl(get(text), set(text), get(flag), set(flag));
    }
    template <class F, class G>
    TEntryDesc &AusgangUAuswahl(const F &text, const G &flag)
    {
        return m_b.AusgangUAuswahl(get(text), set(text), get(flag), set(flag));
    }
    template <class F>
    TEntryDesc &Eingang(const F &text)
    {
        return m_b.Eingang(get(text), set(text));
    }
    template <class F>
    TEntryDesc &Ausgang(const F &text)
    {
        return m_b.Ausgang(get(text), set(text));
    }
    // A pair of whole numbers, from one TIntXY field (position, size).
    template <class F>
    TEntryDesc &IntPaar(TResText caption, TResText c1, TResText c2, const F &xy)
    {
        auto g = get(xy);
        auto s = set(xy);
        return m_b.IntPaar(
            std::move(caption), std::move(c1), std::move(c2),
            [g](const TZDElement &e) { return g(e).X; },
            [g, s](TZDElement &e, int v) { s(e, TIntXY{v, g(e).Y}); },
            [g](const TZDElement &e) { return g(e).Y; },
            [g, s](TZDElement &e, int v) { s(e, TIntXY{g(e).X, v}); });
    }
    template <class F>
    TEntryDesc &IntFeld(TResText caption, const F &value)
    {
        return m_b.IntFeld(std::move(caption), get(value), set(value));
    }
    template <class F>
    TEntryDesc &RealFeld(TResText caption, const F &value)
    {
        return m_b.RealFeld(std::move(caption), get(value), set(value));
    }
    template <class F, class G>
    TEntryDesc &IntDoppel(TResText c1, TResText c2, const F &a, const G &b)
    {
        return m_b.IntDoppel(std::move(c1), std::move(c2), get(a), set(a), get(b), set(b));
    }
    template <class F, class G>
    TEntryDesc &RealDoppel(TResText c1, TResText c2, const F &a, const G &b)
    {
        return m_b.RealDoppel(std::move(c1), std::move(c2), get(a), set(a), get(b), set(b));
    }
    template <class F, class G>
    TEntryDesc &RealPaar(TResText caption, TResText c1, TResText c2, const F &a, const G &b)
    {
        return m_b.RealPaar(std::move(caption), std::move(c1), std::move(c2), get(a), set(a),
                            get(b), set(b));
    }
    template <class F>
    TEntryDesc &Farbe(TResText caption, const F &color)
    {
        return m_b.Farbe(std::move(caption), get(color), set(color));
    }
    template <class F>
    TEntryDesc &Font(TResText caption, const F &font)
    {
        return m_b.Font(std::move(caption), get(font), set(font));
    }
    template <class F>
    TEntryDesc &AuswahlFeld(TResText caption, TResText check, const F &flag)
    {
        return m_b.AuswahlFeld(std::move(caption), std::move(check), get(flag), set(flag));
    }
    template <class F>
    TEntryDesc &Auswahlbox(TResText caption, std::vector<TResText> items, const F &index)
    {
        return m_b.Auswahlbox(std::move(caption), std::move(items), get(index), set(index));
    }
    template <class F>
    TEntryDesc &Dateiauswahl(TResText caption, const F &name)
    {
        return m_b.Dateiauswahl(std::move(caption), get(name), set(name));
    }
    template <class F>
    TEntryDesc &DateiOeffnen(TResText caption, const F &name)
    {
        return m_b.DateiOeffnen(std::move(caption), get(name), set(name));
    }
    template <class F>
    TEntryDesc &BildDatei(TResText caption, const F &name)
    {
        return m_b.BildDatei(std::move(caption), get(name), set(name));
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

    // Entries shown only while `visible` holds for the instrument; the panel
    // re-stacks the others when the listing is refreshed.
    static void ShowWhen(TEntryDesc &e, std::function<bool(const D &)> visible)
    {
        e.Visible = [visible](const void *o) {
            return visible(static_cast<const D &>(*static_cast<const TZDElement *>(o)));
        };
    }

    B &Raw() { return m_b; }
    TListingDesc &Listing() { return m_b.Listing(); }

private:
    template <class C, class T>
    static auto get(const TZDField<C, T> &f)
    {
        return zdkit_detail::getter<D>(f);
    }
    template <class C, class T>
    static auto set(const TZDField<C, T> &f)
    {
        if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, TFontDesc>)
            return zdkit_detail::setter<D, C, T, const T &>(f);
        else
            return zdkit_detail::setter<D, C, T>(f);
    }

    B m_b;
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
