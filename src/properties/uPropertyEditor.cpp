// SPDX-License-Identifier: GPL-3.0-or-later
#include "properties/uPropertyEditor.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>

#include "instruments/uZDDrawing.h"
#include "properties/uPropertyEntries.h"

namespace {
// Colours here are 0xBBGGRR values, the form that fill and ZDColor take; the listing panels and
// their scrolled contents share PanelColor, and the footer strip is a shade darker.
constexpr uint32_t PanelColor = 0xF0F0F0;
constexpr uint32_t FooterColor = 0xE4E4E4;
// LayoutForm puts the footer in the bottom 40 pixels of the form. Sub-listing panels are 39
// shorter, so they reach one pixel under the footer, which ShowSub raises above them.
constexpr int FooterHeight = 40;
// Same value as the entries' own width; StackEntries gives Contents this width, and with the
// horizontal scroll bar off, a narrower form clips the right side.
constexpr int EntryWidth = 380;

// A plain QWidget paints no background unless autofill is on, so both the Window colour and
// autofill are needed.
void fill(QWidget *w, uint32_t bgr)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ZDColor(bgr));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// Qt's dialogs and message box.
class TQtPropertyDialogs final : public IPropertyDialogs
{
public:
    // QColorDialog returns an invalid QColor when cancelled, which becomes nullopt.
    std::optional<uint32_t> GetColor(uint32_t current, QWidget *parent) override
    {
        const QColor c = QColorDialog::getColor(ZDColor(current), parent);
        if (!c.isValid())
            return std::nullopt;
        return ZDColorOf(c);
    }

    // On cancel the current description comes back unchanged; on OK the chosen font keeps
    // current's colour, since QFont holds none.
    TFontDesc GetFont(const TFontDesc &current, QWidget *parent) override
    {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, FontOfDesc(current), parent);
        return ok ? DescOfFont(f, current.Color) : current;
    }

    // Qt returns an empty name when a dialog is cancelled, so each kind then yields an empty
    // string; only Picture limits the listed files to png, bmp and jpeg.
    std::string GetFileName(TFileKind kind, const std::string &dir, QWidget *parent) override
    {
        using K = TFileKind;
        const QString start = QStr(dir);
        QString name;
        switch (kind) {
        case K::Save:
            name = QFileDialog::getSaveFileName(
                parent, QStr(ResStr("upropertyeditor.seefilename", "Dateiname")), start);
            break;
        case K::Open:
            name = QFileDialog::getOpenFileName(
                parent, QStr(ResStr("upropertyeditor.seefileopentitle", "Datei Öffnen")), start);
            break;
        case K::Picture:
            name = QFileDialog::getOpenFileName(
                parent, QStr(ResStr("upropertyeditor.seepicfiletitle", "Bilddatei auswählen")),
                start,
                QStr(ResStr("upropertyeditor.seebildformate", "Bildformate")) +
                    QStringLiteral(" (*.png *.bmp *.jpg *.jpeg)"));
            break;
        }
        return StdStr(name);
    }

    void Message(const std::string &text) override
    {
        QMessageBox::warning(TPropertyEditor::Form, QString(), QStr(text));
    }
};
// This instance lives for the whole run, so SetDialogs(nullptr) can always fall back to it.
TQtPropertyDialogs g_qtDialogs;
IPropertyDialogs *g_dialogs = &g_qtDialogs;

// "Zurück" is 100 wide by design and grows with a longer translation.
void fitBackButton()
{
    // BackButton must exist; both callers reach this only after EnsureFooter has created it.
    QPushButton *b = TPropertyEditor::BackButton;
    b->resize(std::max(100, b->sizeHint().width()), b->height());
}

// Hands the scrolled widget back through contents. With setWidgetResizable(false), contents keeps
// the height StackEntries gives it, so the area scrolls once the stacked entries are taller than
// the panel. The panel starts hidden and callers set its geometry.
QScrollArea *makePanel(QWidget *form, QWidget *&contents)
{
    auto *panel = new QScrollArea(form);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fill(panel, PanelColor);
    contents = new QWidget;
    fill(contents, PanelColor);
    contents->resize(EntryWidth, 0);
    panel->setWidget(contents);
    panel->setWidgetResizable(false);
    panel->hide();
    return panel;
}
} // namespace

// ---- listings ---------------------------------------------------------------

TEEListing::TEEListing(const TListingDesc *desc, QWidget *form) : TEEListing(desc, form, false)
{
    // The delegated constructor has already made Panel and Contents. Back targets are resolved
    // only after every sub-listing exists, because a sub-listing may name a sibling that is built
    // after it.
    buildEntries();
    buildSubListings(desc, form);
    // Back targets: the parent, or a sibling sub-listing of the same parent.
    for (const auto &sub : SubListings) {
        // A target that is not among this listing's flattened sub-listings, or no target at all,
        // sends Back to this top listing.
        const TListingDesc *target = sub->Desc->BackTarget;
        TEESubListing *sibling = target ? SubFor(target) : nullptr;
        sub->BackTarget = sibling ? static_cast<TEEListing *>(sibling) : this;
    }
    // Stacking gives Contents its height before the listing is first shown.
    Panel->hide();
    TPropertyEditor::StackEntries(this);
}

// Top listings fill the form here; a sub-listing sets its own shorter geometry in its constructor.
TEEListing::TEEListing(const TListingDesc *desc, QWidget *form, bool sub) : Desc(desc)
{
    Panel = makePanel(form, Contents);
    if (!sub)
        Panel->setGeometry(0, 0, form->width(), form->height());
}

TEEListing::~TEEListing()
{
    // Clearing first runs each sub-listing's destructor, which deletes its own panel under the
    // same application check. Panel is a QPointer, so it is already null if the side panel deleted
    // it.
    SubListings.clear();
    // The listings are kept for the whole run; at exit the application may already be
    // gone, and widgets cannot be deleted without it.
    if (QCoreApplication::instance())
        delete Panel; // deletes the entries with it
}

void TEEListing::buildEntries()
{
    // One entry per description, in description order, which is also the stacking order.
    // CreateEntry picks the widget class, and RenewTexts sets and fits the captions before the
    // first show.
    for (const TEntryDesc &d : Desc->Entries) {
        TEEEintrag *e = CreateEntry(d, this);
        e->Indexed = d.Indexed;
        e->Index = d.Index;
        e->RenewTexts();
        Entries.push_back(e);
    }
}

// Sub-listings of sub-listings are flattened into the top listing, so that they
// can name each other as back targets.
void TEEListing::buildSubListings(const TListingDesc *desc, QWidget *form)
{
    // Depth first: a sub-listing's own sub-listings follow it directly. Every one gets this top
    // listing as ParentListing, which is what lets Back search them all in one vector.
    for (const auto &subDesc : desc->SubListings) {
        SubListings.push_back(std::make_unique<TEESubListing>(this, subDesc.get(), form));
        buildSubListings(subDesc.get(), form);
    }
}

// Compares description pointers, so only the very description objects match; linear in the number
// of sub-listings.
TEESubListing *TEEListing::SubFor(const TListingDesc *desc) const
{
    for (const auto &sub : SubListings)
        if (sub->Desc == desc)
            return sub.get();
    return nullptr;
}

TEESubListing::TEESubListing(TEEListing *parent, const TListingDesc *desc, QWidget *form)
    : TEEListing(desc, form, true), ParentListing(parent)
{
    // The footer is created before the entries, and the panel leaves room for it.
    Panel->setGeometry(0, 0, form->width(), std::max(0, form->height() - 39));
    TPropertyEditor::EnsureFooter();
    buildEntries();
    Panel->hide();
    TPropertyEditor::StackEntries(this);
}

void TEESubListing::ShowSub()
{
    // The entries are refilled for the current object first, since they were last filled at an
    // earlier show or refresh. LayoutForm then re-applies the sizes in case the form was resized.
    for (TEEEintrag *e : Entries)
        e->UpdateEntry(TPropertyEditor::Object());
    TPropertyEditor::LayoutForm(TPropertyEditor::Form->width(), TPropertyEditor::Form->height());
    Panel->show();
    Panel->raise();
    TPropertyEditor::EnsureFooter();
    // Raised after the panel so the footer stays on top of the panel's overlapping bottom pixel.
    TPropertyEditor::Footer->show();
    TPropertyEditor::Footer->raise();
    TPropertyEditor::BackButton->setFocus();
    TPropertyEditor::CurrentSubListing = this;
}

void TEESubListing::Back()
{
    // Static: it acts on whichever sub-listing is current, not on an instance.
    TEESubListing *cur = TPropertyEditor::CurrentSubListing;
    if (!cur)
        return;
    // The typed value is handed to the object before its field is hidden.
    TPropertyEditor::CommitPendingEdit();
    cur->Panel->hide();
    TEESubListing *target = nullptr;
    for (const auto &s : cur->ParentListing->SubListings)
        if (s.get() == cur->BackTarget)
            target = s.get();
    // A sibling target was left shown underneath when the current one was raised over it, so
    // hiding the current panel reveals it and it only needs to become current again. Otherwise the
    // top listing is showing again, so the footer goes.
    if (target) {
        TPropertyEditor::CurrentSubListing = target;
    } else {
        if (TPropertyEditor::Footer)
            TPropertyEditor::Footer->hide();
        TPropertyEditor::CurrentSubListing = nullptr;
    }
    TPropertyEditor::Refresh();
}

// ---- the editor -------------------------------------------------------------

IPropertyHistory *TPropertyEditor::History = nullptr;
// Counts open TPropertyChange scopes; only the outermost one reports to the history.
int TPropertyEditor::ChangeDepth = 0;

TPropertyChange::TPropertyChange(const TEntryDesc &desc) : m_desc(desc)
{
    // The post-increment makes m_outer true only when the depth was 0. The depth rises even when
    // there is no history, so the destructor's decrement always balances it. Example: makeEdit's
    // change takes 0→1 (outer), and apply's inner change takes 1→2 and records nothing.
    m_outer = TPropertyEditor::ChangeDepth++ == 0;
    if (!m_outer || !TPropertyEditor::History || !TPropertyEditor::HasGuard)
        return;
    // Recorded only when Show was given a guard; a null QPointer means the guard is already gone,
    // and nothing is recorded.
    m_object = TPropertyEditor::CurrentGuard;
    if (m_object)
        TPropertyEditor::History->BeforeChange(m_object);
}

TPropertyChange::~TPropertyChange()
{
    --TPropertyEditor::ChangeDepth;
    // m_object is a QPointer, so if the guard is destroyed during the change, AfterChange is
    // skipped.
    if (!m_outer || !m_object || !TPropertyEditor::History)
        return;
    // Entries with a main caption name the change by it; the double fields, which label themselves
    // with Caption1, fall back to that.
    std::string what = m_desc.Caption.Text();
    if (what.empty())
        what = m_desc.Caption1.Text();
    TPropertyEditor::History->AfterChange(m_object, QStr(what));
}

std::vector<TEEListing *> TPropertyEditor::Listings;
TEEListing *TPropertyEditor::CurrentListing = nullptr;
TEESubListing *TPropertyEditor::CurrentSubListing = nullptr;
// Untyped; entries pass it to their description's getter and setter functions. Read it through
// Object(), which checks the guard.
void *TPropertyEditor::CurrentObject = nullptr;
QPointer<QObject> TPropertyEditor::CurrentGuard;
// Tells "shown without a guard" apart from "the guard was destroyed": CurrentGuard is null in both
// cases.
bool TPropertyEditor::HasGuard = false;
QWidget *TPropertyEditor::Form = nullptr;
QWidget *TPropertyEditor::Footer = nullptr;
QPushButton *TPropertyEditor::BackButton = nullptr;
IPropertyPanel *TPropertyEditor::SidePanel = nullptr;
bool TPropertyEditor::Committing = false;

void TPropertyEditor::SetDialogs(IPropertyDialogs *dialogs)
{
    // Null restores the Qt dialogs.
    g_dialogs = dialogs ? dialogs : &g_qtDialogs;
}

IPropertyDialogs &TPropertyEditor::Dialogs()
{
    return *g_dialogs;
}

std::map<const TListingDesc *, std::unique_ptr<TEEListing>> &TPropertyEditor::owned()
{
    // A function-local static, created on first use, that owns the top listings by description.
    // Listings holds the same raw pointers in creation order.
    static std::map<const TListingDesc *, std::unique_ptr<TEEListing>> listings;
    return listings;
}

void TPropertyEditor::Init(QWidget *form, IPropertyPanel *panel)
{
    // Done runs first, so a second Init drops any listings built on the previous form. The refresh
    // hook lets listing code ask for a Refresh.
    Done();
    Form = form;
    SidePanel = panel;
    SetListingRefreshHook([] { Refresh(); });
}

void TPropertyEditor::Done()
{
    SetListingRefreshHook({});
    History = nullptr;
    // Clearing the map deletes the listings before Listings is cleared, so the raw pointers in
    // Listings are never used after their owners are gone.
    owned().clear();
    Listings.clear();
    CurrentListing = nullptr;
    CurrentSubListing = nullptr;
    CurrentObject = nullptr;
    CurrentGuard = nullptr;
    HasGuard = false;
    // The footer is deleted only while it is still a child of the form; otherwise only the pointer
    // is dropped.
    if (Footer && Form && Footer->parentWidget() == Form)
        delete Footer;
    Footer = nullptr;
    BackButton = nullptr;
    Form = nullptr;
    SidePanel = nullptr;
}

TEEListing *TPropertyEditor::ListingFor(const TListingDesc *desc)
{
    // Null for a null description or before Init. A listing is built once per description and
    // reused later, so each description must live as long as its listing.
    if (!desc || !Form)
        return nullptr;
    auto &map = owned();
    auto it = map.find(desc);
    if (it != map.end())
        return it->second.get();
    auto listing = std::make_unique<TEEListing>(desc, Form);
    TEEListing *raw = listing.get();
    map.emplace(desc, std::move(listing));
    Listings.push_back(raw);
    return raw;
}

void *TPropertyEditor::Object()
{
    // A guarded object counts as gone as soon as its QPointer is null, whatever CurrentObject
    // still holds.
    if (HasGuard && !CurrentGuard)
        return nullptr;
    return CurrentObject;
}

void TPropertyEditor::hideAllOf(TEEListing *listing)
{
    if (!listing)
        return;
    // Hides the listing, every flattened sub-listing and the footer; null is ignored.
    listing->Panel->hide();
    for (const auto &sub : listing->SubListings)
        sub->Panel->hide();
    if (Footer)
        Footer->hide();
}

void TPropertyEditor::Show(const TListingDesc *desc, void *object, QObject *guard)
{
    // A field still being edited belongs to the object shown so far.
    CommitPendingEdit();
    if (SidePanel)
        SidePanel->SetPanelVisible(true);
    CurrentObject = object;
    CurrentGuard = guard;
    HasGuard = guard != nullptr;
    // An object destroyed while shown takes the panel with it.
    static QMetaObject::Connection guardConnection;
    QObject::disconnect(guardConnection);
    if (guard)
        guardConnection = QObject::connect(guard, &QObject::destroyed, Form, [] {
            CurrentObject = nullptr;
            Hide();
        });
    TEEListing *listing = ListingFor(desc);
    if (!listing) {
        Dialogs().Message(ResStr("upropertyeditor.seenolisting",
                       "EEList nicht initialisiert! Fehlender Aufruf von EEInit in uInit?"));
        return;
    }
    // Sub-listings close on every show: their entries were filled for the old object.
    hideAllOf(CurrentListing);
    CurrentListing = listing;
    hideAllOf(listing);
    CurrentSubListing = nullptr;
    for (TEEEintrag *e : listing->Entries)
        e->UpdateEntry(Object());
    ShowEntriesFor(listing, Object());
    // Sized again at each show, since the form may have been resized while this listing was
    // hidden.
    listing->Panel->setGeometry(0, 0, Form->width(), Form->height());
    listing->Panel->show();
}

void TPropertyEditor::Hide()
{
    // Nothing happens without a side panel or while it is hidden; otherwise the pending edit is
    // committed before the panel goes away.
    const bool visible = SidePanel && SidePanel->PanelVisible();
    if (!visible)
        return;
    CommitPendingEdit();
    if (CurrentListing)
        CurrentListing->Panel->setFocus();
    if (SidePanel)
        SidePanel->SetPanelVisible(false);
}

void TPropertyEditor::Refresh()
{
    const bool visible = SidePanel && SidePanel->PanelVisible();
    // Nothing happens while the panel is hidden or the object is gone. The top listing is refilled
    // first, then the sub-listing shown over it.
    if (!visible || !CurrentListing)
        return;
    void *obj = Object();
    if (!obj)
        return;
    for (TEEEintrag *e : CurrentListing->Entries)
        e->UpdateEntry(obj);
    ShowEntriesFor(CurrentListing, obj);
    if (CurrentSubListing) {
        for (TEEEintrag *e : CurrentSubListing->Entries)
            e->UpdateEntry(obj);
        ShowEntriesFor(CurrentSubListing, obj);
    }
}

void TPropertyEditor::ShowEntriesFor(TEEListing *listing, const void *object)
{
    // Entries without a Visible function keep their state.
    if (!listing || !object)
        return;
    bool changed = false;
    for (TEEEintrag *e : listing->Entries) {
        if (!e->Desc.Visible)
            continue;
        // visible equal to isHidden means the state must flip. Example: a hidden entry whose
        // Visible returns true is shown. Only an actual flip leads to a re-stack.
        const bool visible = e->Desc.Visible(object);
        if (visible == e->isHidden()) {
            e->setVisible(visible);
            changed = true;
        }
    }
    // EndListing re-stacks the current listing and sub-listing, which are the ones Refresh passes
    // here.
    if (changed)
        EndListing();
}

void TPropertyEditor::EndListing()
{
    StackEntries(CurrentListing);
    if (CurrentSubListing)
        StackEntries(CurrentSubListing);
}

void TPropertyEditor::StackEntries(TEEListing *listing)
{
    if (!listing)
        return;
    // Hidden entries take no space. Example: heights 40, 1 and 40 give y positions 0, 40 and 41,
    // and a Contents height of 81, which lets the scroll area scroll.
    int y = 0;
    for (TEEEintrag *e : listing->Entries) {
        if (e->isHidden())
            continue;
        e->move(0, y);
        y += e->height();
    }
    listing->Contents->resize(EntryWidth, y);
}

void TPropertyEditor::UpdateLanguage()
{
    // Every entry is renewed, including those of sub-listings that are not shown, so a later
    // ShowSub needs no renewal.
    for (TEEListing *l : Listings) {
        for (TEEEintrag *e : l->Entries)
            e->RenewTexts();
        for (const auto &sub : l->SubListings)
            for (TEEEintrag *e : sub->Entries)
                e->RenewTexts();
    }
    if (BackButton) {
        BackButton->setText(QStr(ResStr("upropertyeditor.seeback", "Zurück")));
        fitBackButton();
    }
    // Refresh re-reads the values so that texts built at update time match the new language.
    Refresh();
}

void TPropertyEditor::CommitPendingEdit()
{
    // Committing also guards against re-entry from the focus change below.
    if (!Form || Committing)
        return;
    // Only a focused line edit that sits inside an entry is committed.
    auto *edit = qobject_cast<QLineEdit *>(Form->focusWidget());
    if (!edit)
        return;
    TEEEintrag *entry = nullptr;
    for (QWidget *w = edit->parentWidget(); w && !entry; w = w->parentWidget())
        entry = qobject_cast<TEEEintrag *>(w);
    if (!entry)
        return;
    // The focus leaves the field without a second finished edit.
    Committing = true;
    // clearFocus makes the field emit editingFinished; the entry's handler returns while
    // Committing is set, so the value is applied once, here, under a single TPropertyChange.
    edit->clearFocus();
    Committing = false;
    if (edit->isModified() && Object()) {
        const TPropertyChange change(entry->Desc);
        entry->ValueEdited(edit);
    }
    // Reset even when nothing was applied, so a later commit does not repeat this edit.
    edit->setModified(false);
}

void TPropertyEditor::EnsureFooter()
{
    // Created once, with the first sub-listing, and deleted by Done.
    if (Footer || !Form)
        return;
    Footer = new QWidget(Form);
    Footer->setObjectName(QStringLiteral("Footer"));
    fill(Footer, FooterColor);
    BackButton = new QPushButton(Footer);
    BackButton->setObjectName(QStringLiteral("BackButton"));
    BackButton->setText(QStr(ResStr("upropertyeditor.seeback", "Zurück")));
    BackButton->setIcon(Form->style()->standardIcon(QStyle::SP_ArrowLeft));
    // The designed 100×30 button is then widened for a longer caption.
    BackButton->setGeometry(5, 5, 100, 30);
    fitBackButton();
    // The click goes to the static Back, which acts on the current sub-listing.
    QObject::connect(BackButton, &QPushButton::clicked, [] { TEESubListing::Back(); });
    Footer->hide();
    LayoutForm(Form->width(), Form->height());
}

// Example: a 600-high form gives top panels 600 high, sub-listing panels 561 high, and the footer
// from y 560 to 600.
void TPropertyEditor::LayoutForm(int width, int height)
{
    for (TEEListing *l : Listings) {
        l->Panel->setGeometry(0, 0, width, height);
        for (const auto &sub : l->SubListings)
            sub->Panel->setGeometry(0, 0, width, std::max(0, height - 39));
    }
    if (Footer)
        Footer->setGeometry(0, height - FooterHeight, width, FooterHeight);
}
