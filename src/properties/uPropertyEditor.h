// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instruments/uListingDesc.h"

class QLineEdit;
class QPushButton;
class QScrollArea;
class TEEEintrag;
class TEESubListing;

// The widgets of one listing description: a scroll box on the property form holding
// one entry widget per described entry, stacked top to bottom.
class TEEListing
{
public:
    // A top-level listing; its sub-listings are built with it.
    TEEListing(const TListingDesc *desc, QWidget *form);
    virtual ~TEEListing();
    TEEListing(const TEEListing &) = delete;
    TEEListing &operator=(const TEEListing &) = delete;

    // The sub-listing built for a sub-listing description of this listing, or null.
    TEESubListing *SubFor(const TListingDesc *desc) const;

    const TListingDesc *Desc;
    std::vector<TEEEintrag *> Entries;
    // Owned, but the side panel may delete it first when the window goes away.
    QPointer<QScrollArea> Panel;
    QWidget *Contents = nullptr; // the scrolled widget, parent of the entries
    std::vector<std::unique_ptr<TEESubListing>> SubListings;

protected:
    TEEListing(const TListingDesc *desc, QWidget *form, bool sub);
    void buildEntries();

private:
    void buildSubListings(const TListingDesc *desc, QWidget *form);
};

// A listing that replaces the visible entries when the user follows an arrow button
// and returns through the shared "Zurück" footer.
class TEESubListing final : public TEEListing
{
public:
    TEESubListing(TEEListing *parent, const TListingDesc *desc, QWidget *form);

    void ShowSub();
    // The back button's click.
    static void Back();

    TEEListing *ParentListing;
    TEEListing *BackTarget = nullptr;
};

// The modal dialogs and messages of the property panel. The panel opens Qt's own
// unless another implementation is installed (tests answer without blocking).
class IPropertyDialogs
{
public:
    enum class TFileKind { Save, Open, Picture };
    virtual ~IPropertyDialogs() = default;
    // The chosen colour, or nothing when cancelled.
    virtual std::optional<uint32_t> GetColor(uint32_t current, QWidget *parent) = 0;
    // The font the dialog holds when it closes.
    virtual TFontDesc GetFont(const TFontDesc &current, QWidget *parent) = 0;
    // The chosen name, or an empty text.
    virtual std::string GetFileName(TFileKind kind, const std::string &startDir,
                                    QWidget *parent) = 0;
    virtual void Message(const std::string &text) = 0;
};

// The side panel around the listings, as the editor shows and hides it.
class IPropertyPanel
{
public:
    virtual ~IPropertyPanel() = default;
    virtual void SetPanelVisible(bool on) = 0;
    virtual bool PanelVisible() const = 0;
};

// Where committed changes of the edited object go, so each can be undone. `object` is
// the guard the listing was shown with (the instrument, or the sheet of a background).
class IPropertyHistory
{
public:
    virtual ~IPropertyHistory() = default;
    virtual void BeforeChange(QObject *object) = 0;
    // `what` names the change (the entry's caption).
    virtual void AfterChange(QObject *object, const QString &what) = 0;
};

// One committed change of the edited object through an entry: the history hears of it
// before and after. Nested scopes (an entry that sets two values) make one change.
class TPropertyChange
{
public:
    explicit TPropertyChange(const TEntryDesc &desc);
    ~TPropertyChange();
    TPropertyChange(const TPropertyChange &) = delete;
    TPropertyChange &operator=(const TPropertyChange &) = delete;

private:
    const TEntryDesc &m_desc;
    QPointer<QObject> m_object;
    bool m_outer = false;
};

// Class-wide state and operations of the property panel (never instantiated).
class TPropertyEditor
{
public:
    TPropertyEditor() = delete;

    // Forgets every listing; `form` becomes owner and parent of all listing widgets and
    // `panel` (may be null) the side panel the editor shows and hides.
    static void Init(QWidget *form, IPropertyPanel *panel);
    // Drops every widget and the state (tests and program end).
    static void Done();
    // The widgets of a description, built on first use.
    static TEEListing *ListingFor(const TListingDesc *desc);

    // Shows the listing for the object; `guard` (may be null) is the QObject whose
    // destruction ends the editing of the object.
    static void Show(const TListingDesc *desc, void *object, QObject *guard);
    static void Hide();
    static void Refresh();
    static void EndListing();
    // Shows and hides the entries whose visibility follows the object, then re-stacks.
    static void ShowEntriesFor(TEEListing *listing, const void *object);
    static void StackEntries(TEEListing *listing);
    static void UpdateLanguage();
    // Gives a pending edit of a focused field to the current object.
    static void CommitPendingEdit();

    // The edited object, or null once it is gone.
    static void *Object();

    static std::vector<TEEListing *> Listings;
    static TEEListing *CurrentListing;
    static TEESubListing *CurrentSubListing;
    static void *CurrentObject;
    static QPointer<QObject> CurrentGuard;
    static bool HasGuard;
    static QWidget *Form;
    static QWidget *Footer;
    static QPushButton *BackButton;
    static IPropertyPanel *SidePanel;
    // Hears of every committed change (may be null).
    static IPropertyHistory *History;
    static int ChangeDepth;

    // The dialogs in use; nullptr installs Qt's.
    static void SetDialogs(IPropertyDialogs *dialogs);
    static IPropertyDialogs &Dialogs();
    using TFileDialogKind = IPropertyDialogs::TFileKind;

    // Where the footer sits in a form of this size.
    static void LayoutForm(int width, int height);

    // Creates the shared footer with its back button (with the first sub-listing).
    static void EnsureFooter();
    // True while a pending edit is being committed: the field's own finished-edit
    // signal is then ignored.
    static bool Committing;

private:
    static void hideAllOf(TEEListing *listing);
    static std::map<const TListingDesc *, std::unique_ptr<TEEListing>> &owned();
};
