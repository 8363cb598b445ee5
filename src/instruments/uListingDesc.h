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
#include "formula/uZDReceiver.h"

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
    // Formula entries: the rule the typed text is checked by (an output or a channel
    // text takes one channel reference only); ikNone for every other entry.
    TInputKind FormulaKind = ikNone;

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

// How an entry reads and writes one value of class C, and whether it is shown:
// an unset `When` shows it always.
template <class C, class T>
struct TAccess
{
    std::function<T(const C &)> Get;
    std::function<void(C &, const T &)> Set;
    std::function<bool(const C &)> When = {};
};

// Typed building of a listing for class C; every add returns the entry for
// adjustments (entry colour, index, sub-listing).
template <class C>
class TListingBuilder
{
public:
    explicit TListingBuilder(TListingDesc &listing) : m_listing(listing) {}
    // The listing being built, for sub-listings of its own.
    TListingDesc &Listing() { return m_listing; }
    // A sub-listing owned by this listing, for a SubLister entry to open.
    TListingDesc &AddSubListing(TListingDesc *backTarget = nullptr)
    {
        return m_listing.AddSubListing(backTarget);
    }

    using AText = TAccess<C, std::string>;
    using AFlag = TAccess<C, bool>;
    using AInt = TAccess<C, int>;
    using AReal = TAccess<C, double>;
    using AColor = TAccess<C, uint32_t>;
    using AFont = TAccess<C, TFontDesc>;

    TEntryDesc &Titel(TResText caption) { return add(TEEKind::Titel, std::move(caption)); }
    TEntryDesc &IndexTitel(TResText caption)
    {
        return add(TEEKind::IndexTitel, std::move(caption));
    }
    TEntryDesc &Linie() { return add(TEEKind::Linie, {}); }
    TEntryDesc &Zeichenfeld(TResText caption, AText text)
    {
        return textOf(add(TEEKind::Zeichenfeld, std::move(caption)), text);
    }
    TEntryDesc &ZeichenUAuswahl(TResText caption, TResText check, AText text, AFlag shown)
    {
        TEntryDesc &e = add(TEEKind::ZeichenUAuswahl, std::move(caption));
        e.CheckCaption = std::move(check);
        return flagOf(textOf(e, text), shown);
    }
    TEntryDesc &EingangUAuswahl(AText text, AFlag shown)
    {
        return inOut(TEEKind::EingangUAuswahl, "upropertyeditor.seeinput", "Eingang", 0xFEEDDC,
                     text, shown);
    }
    TEntryDesc &AusgangUAuswahl(AText text, AFlag shown)
    {
        return inOut(TEEKind::AusgangUAuswahl, "upropertyeditor.seeoutput", "Ausgang", 0xDCFEDF,
                     text, shown);
    }
    TEntryDesc &Eingang(AText text)
    {
        return inOut(TEEKind::Eingang, "upropertyeditor.seeinput", "Eingang", 0xFEEDDC, text, {});
    }
    TEntryDesc &Ausgang(AText text)
    {
        return inOut(TEEKind::Ausgang, "upropertyeditor.seeoutput", "Ausgang", 0xDCFEDF, text, {});
    }
    TEntryDesc &IntPaar(TResText caption, TResText c1, TResText c2, AInt a, AInt b)
    {
        TEntryDesc &e = add(TEEKind::IntPaar, std::move(caption));
        return intsOf(labels(e, std::move(c1), std::move(c2)), a, b);
    }
    TEntryDesc &RealPaar(TResText caption, TResText c1, TResText c2, AReal a, AReal b)
    {
        TEntryDesc &e = add(TEEKind::RealPaar, std::move(caption));
        return realsOf(labels(e, std::move(c1), std::move(c2)), a, b);
    }
    TEntryDesc &IntFeld(TResText caption, AInt value)
    {
        return intsOf(add(TEEKind::IntFeld, std::move(caption)), value, {});
    }
    TEntryDesc &RealFeld(TResText caption, AReal value)
    {
        return realsOf(add(TEEKind::RealFeld, std::move(caption)), value, {});
    }
    TEntryDesc &IntDoppel(TResText c1, TResText c2, AInt a, AInt b)
    {
        TEntryDesc &e = add(TEEKind::IntDoppel, {});
        return intsOf(labels(e, std::move(c1), std::move(c2)), a, b);
    }
    TEntryDesc &RealDoppel(TResText c1, TResText c2, AReal a, AReal b)
    {
        TEntryDesc &e = add(TEEKind::RealDoppel, {});
        return realsOf(labels(e, std::move(c1), std::move(c2)), a, b);
    }
    TEntryDesc &Farbe(TResText caption, AColor color)
    {
        return colorOf(add(TEEKind::Farbe, std::move(caption)), color);
    }
    TEntryDesc &Font(TResText caption, AFont font)
    {
        TEntryDesc &e = add(TEEKind::Font, std::move(caption));
        bind(font, e.GetFont, e.SetFont);
        return shownWhen(e, font.When);
    }
    TEntryDesc &AuswahlFeld(TResText caption, TResText check, AFlag flag)
    {
        TEntryDesc &e = add(TEEKind::AuswahlFeld, std::move(caption));
        e.CheckCaption = std::move(check);
        return flagOf(e, flag);
    }
    TEntryDesc &Beschreibung(int height, TResText text)
    {
        TEntryDesc &e = add(TEEKind::Beschreibung, std::move(text));
        e.Height = height;
        return e;
    }
    TEntryDesc &Dateiauswahl(TResText caption, AText name)
    {
        return textOf(add(TEEKind::Dateiauswahl, std::move(caption)), name);
    }
    TEntryDesc &DateiOeffnen(TResText caption, AText name)
    {
        return textOf(add(TEEKind::DateiOeffnen, std::move(caption)), name);
    }
    TEntryDesc &BildDatei(TResText caption, AText name)
    {
        return textOf(add(TEEKind::BildDatei, std::move(caption)), name);
    }
    TEntryDesc &Auswahlbox(TResText caption, std::vector<TResText> items, AInt index)
    {
        TEntryDesc &e = add(TEEKind::Auswahlbox, std::move(caption));
        e.Items = std::move(items);
        bind(index, e.GetIndex, e.SetIndex);
        return shownWhen(e, index.When);
    }
    TEntryDesc &SubLister(TResText caption, TListingDesc &sub)
    {
        TEntryDesc &e = add(TEEKind::SubLister, std::move(caption));
        e.SubListing = &sub;
        return e;
    }
    TEntryDesc &EingColSub(TResText caption, AText text, AColor color, TListingDesc &sub)
    {
        TEntryDesc &e = colorOf(add(TEEKind::EingColSub, std::move(caption)), color);
        e.HasEntryColor = true;
        e.EntryColor = 0xFEEDDC;
        e.SubListing = &sub;
        e.FormulaKind = ikFormula;
        return textOf(e, text);
    }
    TEntryDesc &ArrayViewer(std::function<std::string(const C &)> caption,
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

    // Shows the entry only while `visible` holds for the object; the panel
    // re-stacks the others when the listing is refreshed.
    static TEntryDesc &ShowWhen(TEntryDesc &e, std::function<bool(const C &)> visible)
    {
        if (!visible)
            return e;
        if (e.Visible)
            e.Visible = [both = e.Visible, visible](const void *o) {
                return both(o) && visible(obj(o));
            };
        else
            e.Visible = [visible](const void *o) { return visible(obj(o)); };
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
    static TEntryDesc &shownWhen(TEntryDesc &e, const std::function<bool(const C &)> &when)
    {
        return ShowWhen(e, when);
    }
    // Binds an entry's untyped get and set to the accessor of one value.
    template <class T, class G, class S>
    static void bind(const TAccess<C, T> &a, G &get, S &set)
    {
        if (a.Get)
            get = [g = a.Get](const void *o) { return g(obj(o)); };
        if (a.Set)
            set = [s = a.Set](void *o, const T &v) { s(obj(o), v); };
    }
    static TEntryDesc &textOf(TEntryDesc &e, const AText &a)
    {
        bind(a, e.GetText, e.SetText);
        return shownWhen(e, a.When);
    }
    static TEntryDesc &flagOf(TEntryDesc &e, const AFlag &a)
    {
        bind(a, e.GetBool, e.SetBool);
        return shownWhen(e, a.When);
    }
    static TEntryDesc &colorOf(TEntryDesc &e, const AColor &a)
    {
        bind(a, e.GetColor, e.SetColor);
        return shownWhen(e, a.When);
    }
    static TEntryDesc &labels(TEntryDesc &e, TResText c1, TResText c2)
    {
        e.Caption1 = std::move(c1);
        e.Caption2 = std::move(c2);
        return e;
    }
    static TEntryDesc &intsOf(TEntryDesc &e, const AInt &a, const AInt &b)
    {
        bind(a, e.GetInt1, e.SetInt1);
        bind(b, e.GetInt2, e.SetInt2);
        return shownWhen(e, a.When);
    }
    static TEntryDesc &realsOf(TEntryDesc &e, const AReal &a, const AReal &b)
    {
        bind(a, e.GetReal1, e.SetReal1);
        bind(b, e.GetReal2, e.SetReal2);
        return shownWhen(e, a.When);
    }
    TEntryDesc &inOut(TEEKind kind, const char *key, const char *german, uint32_t color,
                      const AText &text, const AFlag &shown)
    {
        TEntryDesc &e = add(kind, {key, german});
        e.CheckCaption = {"upropertyeditor.seeshow", "Zeigen"};
        e.HasEntryColor = true;
        e.EntryColor = color;
        const bool output = kind == TEEKind::AusgangUAuswahl || kind == TEEKind::Ausgang;
        e.FormulaKind = output ? ikOutput : ikFormula;
        return flagOf(textOf(e, text), shown);
    }

    TListingDesc &m_listing;
};
