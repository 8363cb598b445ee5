// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/uFileLoader.h"
#include "core/uResStrings.h"

// Descriptions of property panels as data: a class-wide, ordered list of entries,
// each of one entry kind, with its texts (translation key and German text) and its
// get and set operations bound to the described class. The property panel builds
// its widgets from these; texts are looked up when shown, so a language switch
// only needs the panel to re-read them.

// A translatable text; an empty key marks a fixed text such as "X =".
struct TResText
{
    std::string Key;
    std::string German;
    // Appended untranslated after the looked-up text, as the " (=3)" of indexed entries.
    std::string Suffix = {};
    std::string Text() const
    {
        return (Key.empty() ? German : ResStr(Key.c_str(), German.c_str())) + Suffix;
    }
    bool Empty() const { return German.empty() && Suffix.empty(); }
};

// The entry kinds of the property panel, one per entry class.
enum class TEEKind {
    Titel,
    IndexTitel,
    Linie,
    Zeichenfeld,
    ZeichenUAuswahl,
    EingangUAuswahl,
    AusgangUAuswahl,
    Eingang,
    Ausgang,
    IntPaar,
    RealPaar,
    IntFeld,
    RealFeld,
    IntDoppel,
    RealDoppel,
    Farbe,
    Font,
    AuswahlFeld,
    Beschreibung,
    Dateiauswahl,
    DateiOeffnen,
    BildDatei,
    Auswahlbox,
    SubLister,
    EingColSub,
    ArrayViewer,
};

class TListingDesc;

// One entry. Accessors take the edited object as the pointer the listing was
// shown for (an instrument as TZDElement*, a background as TSheetBckgnd*).
struct TEntryDesc
{
    TEEKind Kind = TEEKind::Linie;
    TResText Caption;   // label, title or description text
    TResText Caption1;  // first field label of pairs and doubles
    TResText Caption2;  // second field label
    TResText CheckCaption;
    std::vector<TResText> Items; // choices of a selection box
    int Height = 40;             // descriptions set their own height
    bool HasEntryColor = false;
    uint32_t EntryColor = 0;
    bool Indexed = false;        // the entry sets TEECurrentIndex() to Index first
    int Index = 0;
    TListingDesc *SubListing = nullptr;

    std::function<std::string(const void *)> GetText;
    std::function<void(void *, const std::string &)> SetText;
    std::function<bool(const void *)> GetBool;
    std::function<void(void *, bool)> SetBool;
    std::function<int(const void *)> GetInt1, GetInt2;
    std::function<void(void *, int)> SetInt1, SetInt2;
    std::function<double(const void *)> GetReal1, GetReal2;
    std::function<void(void *, double)> SetReal1, SetReal2;
    std::function<uint32_t(const void *)> GetColor;
    std::function<void(void *, uint32_t)> SetColor;
    std::function<TFontDesc(const void *)> GetFont;
    std::function<void(void *, const TFontDesc &)> SetFont;
    // Selection boxes: the chosen index.
    std::function<int(const void *)> GetIndex;
    std::function<void(void *, int)> SetIndex;
    // Value tables: the X and Y values.
    std::function<void(const void *, std::vector<double> &, std::vector<double> &)> GetArrays;
    // Pairs whose fields are switched on and off by the object (sheet background).
    std::function<bool(const void *)> Enabled1, Enabled2;
    // Entries that only some states of the object show; unset means always shown.
    std::function<bool(const void *)> Visible;
};

// A listing: the entries in display order and the sub-listings it owns.
class TListingDesc
{
public:
    TListingDesc() = default;
    TListingDesc(const TListingDesc &) = delete;
    TListingDesc &operator=(const TListingDesc &) = delete;

    std::deque<TEntryDesc> Entries; // deque: references to added entries stay valid
    std::vector<std::unique_ptr<TListingDesc>> SubListings;
    TListingDesc *ParentListing = nullptr;
    TListingDesc *BackTarget = nullptr;

    // A sub-listing whose back button returns to `backTarget` (this listing if null).
    TListingDesc &AddSubListing(TListingDesc *backTarget = nullptr);
};

// The element index indexed entries set before they call their operations.
int &TEECurrentIndex();

// The property panel installs this to re-read the shown listing; set operations
// that change other values of the same listing call ListingRefresh().
void SetListingRefreshHook(std::function<void()> hook);
void ListingRefresh();

// Typed building of a listing for class C; every add returns the entry for
// adjustments (entry colour, index, sub-listing).
template <class C>
class TListingBuilder
{
public:
    explicit TListingBuilder(TListingDesc &listing) : m_listing(listing) {}
    // The listing being built, for sub-listings of its own.
    TListingDesc &Listing() { return m_listing; }

    using GetS = std::function<std::string(const C &)>;
    using SetS = std::function<void(C &, const std::string &)>;
    using GetB = std::function<bool(const C &)>;
    using SetB = std::function<void(C &, bool)>;
    using GetI = std::function<int(const C &)>;
    using SetI = std::function<void(C &, int)>;
    using GetR = std::function<double(const C &)>;
    using SetR = std::function<void(C &, double)>;
    using GetC = std::function<uint32_t(const C &)>;
    using SetC = std::function<void(C &, uint32_t)>;
    using GetF = std::function<TFontDesc(const C &)>;
    using SetF = std::function<void(C &, const TFontDesc &)>;

    TEntryDesc &Titel(TResText caption) { return add(TEEKind::Titel, std::move(caption)); }
    TEntryDesc &IndexTitel(TResText caption)
    {
        return add(TEEKind::IndexTitel, std::move(caption));
    }
    TEntryDesc &Linie() { return add(TEEKind::Linie, {}); }
    TEntryDesc &Zeichenfeld(TResText caption, GetS get, SetS set)
    {
        return text(add(TEEKind::Zeichenfeld, std::move(caption)), get, set);
    }
    TEntryDesc &ZeichenUAuswahl(TResText caption, TResText check, GetS gs, SetS ss, GetB gb,
                                SetB sb)
    {
        TEntryDesc &e = add(TEEKind::ZeichenUAuswahl, std::move(caption));
        e.CheckCaption = std::move(check);
        return flag(text(e, gs, ss), gb, sb);
    }
    TEntryDesc &EingangUAuswahl(GetS gs, SetS ss, GetB gb, SetB sb)
    {
        return inOut(TEEKind::EingangUAuswahl, "upropertyeditor.seeinput", "Eingang", 0xFEEDDC, gs,
                     ss, gb, sb);
    }
    TEntryDesc &AusgangUAuswahl(GetS gs, SetS ss, GetB gb, SetB sb)
    {
        return inOut(TEEKind::AusgangUAuswahl, "upropertyeditor.seeoutput", "Ausgang", 0xDCFEDF, gs,
                     ss, gb, sb);
    }
    TEntryDesc &Eingang(GetS gs, SetS ss)
    {
        return inOut(TEEKind::Eingang, "upropertyeditor.seeinput", "Eingang", 0xFEEDDC, gs, ss, {},
                     {});
    }
    TEntryDesc &Ausgang(GetS gs, SetS ss)
    {
        return inOut(TEEKind::Ausgang, "upropertyeditor.seeoutput", "Ausgang", 0xDCFEDF, gs, ss, {},
                     {});
    }
    TEntryDesc &IntPaar(TResText caption, TResText c1, TResText c2, GetI g1, SetI s1, GetI g2,
                        SetI s2)
    {
        TEntryDesc &e = add(TEEKind::IntPaar, std::move(caption));
        return ints(labels(e, std::move(c1), std::move(c2)), g1, s1, g2, s2);
    }
    TEntryDesc &RealPaar(TResText caption, TResText c1, TResText c2, GetR g1, SetR s1, GetR g2,
                         SetR s2)
    {
        TEntryDesc &e = add(TEEKind::RealPaar, std::move(caption));
        return reals(labels(e, std::move(c1), std::move(c2)), g1, s1, g2, s2);
    }
    TEntryDesc &IntFeld(TResText caption, GetI get, SetI set)
    {
        return ints(add(TEEKind::IntFeld, std::move(caption)), get, set, {}, {});
    }
    TEntryDesc &RealFeld(TResText caption, GetR get, SetR set)
    {
        return reals(add(TEEKind::RealFeld, std::move(caption)), get, set, {}, {});
    }
    TEntryDesc &IntDoppel(TResText c1, TResText c2, GetI g1, SetI s1, GetI g2, SetI s2)
    {
        TEntryDesc &e = add(TEEKind::IntDoppel, {});
        return ints(labels(e, std::move(c1), std::move(c2)), g1, s1, g2, s2);
    }
    TEntryDesc &RealDoppel(TResText c1, TResText c2, GetR g1, SetR s1, GetR g2, SetR s2)
    {
        TEntryDesc &e = add(TEEKind::RealDoppel, {});
        return reals(labels(e, std::move(c1), std::move(c2)), g1, s1, g2, s2);
    }
    TEntryDesc &Farbe(TResText caption, GetC get, SetC set)
    {
        TEntryDesc &e = add(TEEKind::Farbe, std::move(caption));
        e.GetColor = [get](const void *o) { return get(obj(o)); };
        e.SetColor = [set](void *o, uint32_t v) { set(obj(o), v); };
        return e;
    }
    TEntryDesc &Font(TResText caption, GetF get, SetF set)
    {
        TEntryDesc &e = add(TEEKind::Font, std::move(caption));
        e.GetFont = [get](const void *o) { return get(obj(o)); };
        e.SetFont = [set](void *o, const TFontDesc &v) { set(obj(o), v); };
        return e;
    }
    TEntryDesc &AuswahlFeld(TResText caption, TResText check, GetB get, SetB set)
    {
        TEntryDesc &e = add(TEEKind::AuswahlFeld, std::move(caption));
        e.CheckCaption = std::move(check);
        return flag(e, get, set);
    }
    TEntryDesc &Beschreibung(int height, TResText text)
    {
        TEntryDesc &e = add(TEEKind::Beschreibung, std::move(text));
        e.Height = height;
        return e;
    }
    TEntryDesc &Dateiauswahl(TResText caption, GetS get, SetS set)
    {
        return text(add(TEEKind::Dateiauswahl, std::move(caption)), get, set);
    }
    TEntryDesc &DateiOeffnen(TResText caption, GetS get, SetS set)
    {
        return text(add(TEEKind::DateiOeffnen, std::move(caption)), get, set);
    }
    TEntryDesc &BildDatei(TResText caption, GetS get, SetS set)
    {
        return text(add(TEEKind::BildDatei, std::move(caption)), get, set);
    }
    TEntryDesc &Auswahlbox(TResText caption, std::vector<TResText> items, GetI get, SetI set)
    {
        TEntryDesc &e = add(TEEKind::Auswahlbox, std::move(caption));
        e.Items = std::move(items);
        e.GetIndex = [get](const void *o) { return get(obj(o)); };
        e.SetIndex = [set](void *o, int v) { set(obj(o), v); };
        return e;
    }
    TEntryDesc &SubLister(TResText caption, TListingDesc &sub)
    {
        TEntryDesc &e = add(TEEKind::SubLister, std::move(caption));
        e.SubListing = &sub;
        return e;
    }
    TEntryDesc &EingColSub(TResText caption, GetS gs, SetS ss, GetC gc, SetC sc, TListingDesc &sub)
    {
        TEntryDesc &e = add(TEEKind::EingColSub, std::move(caption));
        e.HasEntryColor = true;
        e.EntryColor = 0xFEEDDC;
        e.GetColor = [gc](const void *o) { return gc(obj(o)); };
        e.SetColor = [sc](void *o, uint32_t v) { sc(obj(o), v); };
        e.SubListing = &sub;
        return text(e, gs, ss);
    }
    TEntryDesc &ArrayViewer(GetS caption,
                            std::function<void(const C &, std::vector<double> &,
                                               std::vector<double> &)> arrays)
    {
        TEntryDesc &e = add(TEEKind::ArrayViewer, {});
        e.GetText = [caption](const void *o) { return caption(obj(o)); };
        e.GetArrays = [arrays](const void *o, std::vector<double> &x, std::vector<double> &y) {
            arrays(obj(o), x, y);
        };
        return e;
    }

private:
    static C &obj(void *o) { return *static_cast<C *>(o); }
    static const C &obj(const void *o) { return *static_cast<const C *>(o); }

    TEntryDesc &add(TEEKind kind, TResText caption)
    {
        TEntryDesc e;
        e.Kind = kind;
        e.Caption = std::move(caption);
        if (kind == TEEKind::Linie)
            e.Height = 1;
        m_listing.Entries.push_back(std::move(e));
        return m_listing.Entries.back();
    }
    static TEntryDesc &text(TEntryDesc &e, GetS get, SetS set)
    {
        if (get)
            e.GetText = [get](const void *o) { return get(obj(o)); };
        if (set)
            e.SetText = [set](void *o, const std::string &v) { set(obj(o), v); };
        return e;
    }
    static TEntryDesc &flag(TEntryDesc &e, GetB get, SetB set)
    {
        if (get)
            e.GetBool = [get](const void *o) { return get(obj(o)); };
        if (set)
            e.SetBool = [set](void *o, bool v) { set(obj(o), v); };
        return e;
    }
    static TEntryDesc &labels(TEntryDesc &e, TResText c1, TResText c2)
    {
        e.Caption1 = std::move(c1);
        e.Caption2 = std::move(c2);
        return e;
    }
    static TEntryDesc &ints(TEntryDesc &e, GetI g1, SetI s1, GetI g2, SetI s2)
    {
        if (g1)
            e.GetInt1 = [g1](const void *o) { return g1(obj(o)); };
        if (s1)
            e.SetInt1 = [s1](void *o, int v) { s1(obj(o), v); };
        if (g2)
            e.GetInt2 = [g2](const void *o) { return g2(obj(o)); };
        if (s2)
            e.SetInt2 = [s2](void *o, int v) { s2(obj(o), v); };
        return e;
    }
    static TEntryDesc &reals(TEntryDesc &e, GetR g1, SetR s1, GetR g2, SetR s2)
    {
        if (g1)
            e.GetReal1 = [g1](const void *o) { return g1(obj(o)); };
        if (s1)
            e.SetReal1 = [s1](void *o, double v) { s1(obj(o), v); };
        if (g2)
            e.GetReal2 = [g2](const void *o) { return g2(obj(o)); };
        if (s2)
            e.SetReal2 = [s2](void *o, double v) { s2(obj(o), v); };
        return e;
    }
    TEntryDesc &inOut(TEEKind kind, const char *key, const char *german, uint32_t color, GetS gs,
                      SetS ss, GetB gb, SetB sb)
    {
        TEntryDesc &e = add(kind, {key, german});
        e.CheckCaption = {"upropertyeditor.seeshow", "Zeigen"};
        e.HasEntryColor = true;
        e.EntryColor = color;
        return flag(text(e, gs, ss), gb, sb);
    }

    TListingDesc &m_listing;
};
