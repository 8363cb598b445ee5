// SPDX-License-Identifier: GPL-3.0-or-later
// The entries with dialogs, selections and sub-listings, and the entry factory.
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>

#include "core/uFilePaths.h"
#include "core/uZDConvert.h"
#include "instruments/uZDDrawing.h"
#include "properties/uPropertyEditor.h"
#include "properties/uPropertyEntries.h"

namespace {
// The length limit handed to CutText for the captions of the colour and font entries.
constexpr size_t CaptionMax = 32;
// The colour of fonts that keep the library's default colour.
constexpr uint32_t DefaultFontColor = 0x20000000;

// Takes the text in the current language and passes it through CutText with the limit `n`, as a
// QString for a label.
QString cut(const TResText &t, size_t n)
{
    return QStr(CutText(t.Text(), n));
}

// Only the sample sees this mapping, so a font that keeps the default colour shows 0 while
// DialogFont.Color still holds 0x20000000 and is written back unchanged. Every other colour passes
// through as it is.
uint32_t shownFontColor(uint32_t c)
{
    return c == DefaultFontColor ? 0 : c;
}
} // namespace

// Does nothing without a sub-listing in the description or without an edited object. SubFor may
// find no sub-listing, and then nothing opens.
void OpenSubListingOf(const TEEEintrag &entry)
{
    if (!entry.Desc.SubListing || !TPropertyEditor::Object())
        return;
    TEEListing *top = entry.Listing;
    // An entry inside a sub-listing looks the target up on that sub-listing's parent, so sibling
    // sub-listings are opened from the top listing. Only one level is climbed.
    if (auto *sub = dynamic_cast<TEESubListing *>(top))
        top = sub->ParentListing;
    if (TEESubListing *target = top->SubFor(entry.Desc.SubListing))
        target->ShowSub();
}

// ---- colour ---------------------------------------------------------------------

TEEEFarbe::TEEEFarbe(const TEntryDesc &desc, TEEListing *listing) : TEEEintrag(desc, listing)
{
    // The edit sits at x 140 and is 90 wide, and the sample follows at 235. The arrow is made
    // after them.
    Edit = makeEdit(140, 90);
    Sample = makeSample(235, 92);
    Button = makeArrow();
    // A click on the sample and a click on the arrow both open the colour dialog.
    connect(Sample, &TColorSample::clicked, this, &TEEEFarbe::OpenDialog);
    connect(Button, &QToolButton::clicked, this, &TEEEFarbe::OpenDialog);
}

void TEEEFarbe::UpdateTexts()
{
    Label->setText(cut(Desc.Caption, CaptionMax));
}

// selectIndex comes first so that an indexed description reads the addressed element. Without an
// object or a getter, the controls keep what they showed.
void TEEEFarbe::UpdateEntry(void *object)
{
    selectIndex();
    if (!object || !Desc.GetColor)
        return;
    const uint32_t c = Desc.GetColor(object);
    // The colour is cast to int32_t for IntToHexStr, and the sample gets the unsigned value.
    Edit->setText(QStr(IntToHexStr(static_cast<int32_t>(c))));
    Sample->SetColor(c);
}

// Text that StrToIntTry cannot parse is ignored, and the field, the sample and the property all
// stay as they were. A parsed value goes to the sample and then to the setter.
void TEEEFarbe::ValueEdited(QLineEdit *)
{
    bool ok = false;
    const int32_t v = StrToIntTry(StdStr(Edit->text()), ok);
    if (!ok)
        return;
    selectIndex();
    Sample->SetColor(static_cast<uint32_t>(v));
    if (Desc.SetColor)
        Desc.SetColor(object(), static_cast<uint32_t>(v));
}

// The object is checked before and after the modal dialog, because it can be gone by the time the
// dialog closes. The index is selected again after the dialog, since TEECurrentIndex is shared by
// all entries.
void TEEEFarbe::OpenDialog()
{
    if (!object())
        return;
    selectIndex();
    const std::optional<uint32_t> c = TPropertyEditor::Dialogs().GetColor(Sample->Color(), this);
    if (!c || !object())
        return;
    selectIndex();
    Sample->SetColor(*c);
    Edit->setText(QStr(IntToHexStr(static_cast<int32_t>(*c))));
    // The change object lives until the method ends, so it spans the setter call.
    const TPropertyChange change(Desc);
    if (Desc.SetColor)
        Desc.SetColor(object(), *c);
}

// ---- font -----------------------------------------------------------------------

TEEEFont::TEEEFont(const TEntryDesc &desc, TEEListing *listing) : TEEEintrag(desc, listing)
{
    // The name edit is at 140 and 90 wide, and the size edit is at 235 and 35 wide. Their
    // placeholders show while the fields are empty.
    NameEdit = makeEdit(140, 90);
    SizeEdit = makeEdit(235, 35);
    NameEdit->setPlaceholderText(QStr(ResStr("upropertyeditor.seefontname", "Schriftart")));
    SizeEdit->setPlaceholderText(QStr(ResStr("upropertyeditor.seefontsize", "Größe")));
    Sample = makeSample(275, 52);
    Button = makeArrow();
    // The arrow opens the font dialog, while a click on the sample opens only the colour dialog.
    connect(Button, &QToolButton::clicked, this, &TEEEFont::OpenFontDialog);
    connect(Sample, &TColorSample::clicked, this, &TEEEFont::OpenColorDialog);
}

void TEEEFont::UpdateTexts()
{
    Label->setText(cut(Desc.Caption, CaptionMax));
}

// The whole font is kept in DialogFont, so a later change of name, size or colour alters one part
// and writes the whole font back.
void TEEEFont::UpdateEntry(void *object)
{
    if (!object || !Desc.GetFont)
        return;
    DialogFont = Desc.GetFont(object);
    NameEdit->setText(QStr(DialogFont.Name));
    SizeEdit->setText(QString::number(DialogFont.Size));
    Sample->SetColor(shownFontColor(DialogFont.Color));
}

// Writes all of DialogFont through SetFont, with the change object spanning the call.
void TEEEFont::applyFont()
{
    const TPropertyChange change(Desc);
    if (Desc.SetFont && object())
        Desc.SetFont(object(), DialogFont);
}

// The dialog's answer is applied whether it was confirmed or not: after a cancel
// it still holds the current font.
void TEEEFont::OpenFontDialog()
{
    if (!object())
        return;
    DialogFont = TPropertyEditor::Dialogs().GetFont(DialogFont, this);
    // An empty name from the dialog becomes "default", so the name edit never stays empty after
    // the dialog.
    if (DialogFont.Name.empty())
        DialogFont.Name = "default";
    Sample->SetColor(shownFontColor(DialogFont.Color));
    NameEdit->setText(QStr(DialogFont.Name));
    SizeEdit->setText(QString::number(DialogFont.Size));
    applyFont();
}

// A cancelled colour dialog leaves the font untouched. A chosen colour also replaces the
// default-colour value.
void TEEEFont::OpenColorDialog()
{
    if (!object())
        return;
    const std::optional<uint32_t> c = TPropertyEditor::Dialogs().GetColor(Sample->Color(), this);
    if (!c)
        return;
    Sample->SetColor(*c);
    DialogFont.Color = *c;
    applyFont();
}

// Both edits lead here. The name is always taken from its field, and the font is applied even when
// the size does not parse.
void TEEEFont::ValueEdited(QLineEdit *)
{
    bool ok = false;
    int size = StrToIntOk(StdStr(SizeEdit->text()), ok);
    // A size that parses but is below 1 becomes 9, so "0" and "-3" both give 9. Text such as "abc"
    // keeps the previous size, and the field is rewritten to show it.
    if (ok && size < 1)
        size = 9;
    DialogFont.Name = StdStr(NameEdit->text());
    if (ok)
        DialogFont.Size = size;
    SizeEdit->setText(QString::number(DialogFont.Size));
    applyFont();
}

// ---- file names ------------------------------------------------------------------

TEEEDateiauswahl::TEEEDateiauswahl(const TEntryDesc &desc, TEEListing *listing)
    : TEEEintrag(desc, listing), m_startDir(StdStr(QDir::currentPath()))
{
    // Save is the default kind, and the derived constructors overwrite it after this constructor
    // has run. m_startDir holds the working directory as it was at construction.
    m_dialogKind = static_cast<int>(TPropertyEditor::TFileDialogKind::Save);
    Edit = makeEdit(140, 187);
    Button = makeArrow();
    connect(Button, &QToolButton::clicked, this, &TEEEDateiauswahl::OpenDialog);
}

void TEEEDateiauswahl::UpdateEntry(void *object)
{
    selectIndex();
    if (object && Desc.GetText)
        Edit->setText(QStr(Desc.GetText(object)));
}

// Typed text goes to the setter as it stands. Only a name picked in the dialog goes through
// MakeRelative.
void TEEEDateiauswahl::ValueEdited(QLineEdit *)
{
    selectIndex();
    if (Desc.SetText)
        Desc.SetText(object(), StdStr(Edit->text()));
}

// The dialog starts in the project path, or in m_startDir while no project path is set. An empty
// answer counts as a cancel and changes nothing.
void TEEEDateiauswahl::OpenDialog()
{
    if (!object())
        return;
    selectIndex();
    const std::string &project = ProjectPath();
    const std::string chosen = TPropertyEditor::Dialogs().GetFileName(
        static_cast<TPropertyEditor::TFileDialogKind>(m_dialogKind),
        project.empty() ? m_startDir : project, this);
    if (chosen.empty() || !object())
        return;
    const std::string name = MakeRelative(chosen);
    selectIndex();
    Edit->setText(QStr(name));
    const TPropertyChange change(Desc);
    if (Desc.SetText)
        Desc.SetText(object(), name);
}

TEEEDateiOeffnen::TEEEDateiOeffnen(const TEntryDesc &desc, TEEListing *listing)
    : TEEEDateiauswahl(desc, listing)
{
    // Replaces the Save kind set by the base constructor.
    m_dialogKind = static_cast<int>(TPropertyEditor::TFileDialogKind::Open);
}

TEEEBildDatei::TEEEBildDatei(const TEntryDesc &desc, TEEListing *listing)
    : TEEEDateiauswahl(desc, listing)
{
    // Replaces the Save kind set by the base constructor.
    m_dialogKind = static_cast<int>(TPropertyEditor::TFileDialogKind::Picture);
}

// ---- selection box -----------------------------------------------------------------

TEEEAuswahlbox::TEEEAuswahlbox(const TEntryDesc &desc, TEEListing *listing)
    : TEEEintrag(desc, listing)
{
    Combo = new QComboBox(this);
    Combo->setGeometry(140, 6, 220, 28);
    // Items are added in description order, so the combo index is also the item index passed to
    // SetIndex.
    for (const TResText &item : desc.Items)
        Combo->addItem(QStr(item.Text()));
    connect(Combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index below 0 means no selection and is ignored.
        if (!object() || index < 0)
            return;
        selectIndex();
        const TPropertyChange change(Desc);
        if (Desc.SetIndex)
            Desc.SetIndex(object(), index);
    });
}

void TEEEAuswahlbox::UpdateEntry(void *object)
{
    selectIndex();
    if (!object || !Desc.GetIndex)
        return;
    // The blocker keeps this programmatic selection from reaching the handler and writing the
    // value straight back to the object.
    const QSignalBlocker block(Combo);
    Combo->setCurrentIndex(Desc.GetIndex(object));
}

void TEEEAuswahlbox::UpdateTexts()
{
    TEEEintrag::UpdateTexts();
    const QSignalBlocker block(Combo);
    // Items are renamed in place up to the shorter of the combo's count and Desc.Items. The
    // blocker keeps the handler quiet while they change.
    for (int i = 0; i < Combo->count() && i < static_cast<int>(Desc.Items.size()); ++i)
        Combo->setItemText(i, QStr(Desc.Items[static_cast<size_t>(i)].Text()));
}

// ---- sub-listings ----------------------------------------------------------------

TEEESubLister::TEEESubLister(const TEntryDesc &desc, TEEListing *listing)
    : TEEEintrag(desc, listing)
{
    // The label gets a designed width of 300, since this entry has no edit field.
    placeText(Label, 10, 10, 300);
    Button = makeArrow();
    connect(Button, &QToolButton::clicked, this, &TEEESubLister::OpenSub);
}

void TEEESubLister::OpenSub()
{
    selectIndex();
    OpenSubListingOf(*this);
}

TEEEEingColSub::TEEEEingColSub(const TEntryDesc &desc, TEEListing *listing)
    : TEEEintrag(desc, listing)
{
    // The "=" label, 8 wide at x 128, stands before the formula field, which watchFormula ties to
    // a formula check.
    makeLabel(128, 10, 8, QStringLiteral("="));
    Edit = makeEdit(140, 151);
    watchFormula(Edit);
    Sample = makeSample(290, 37);
    Button = makeArrow();
    connect(Sample, &TColorSample::clicked, this, &TEEEEingColSub::OpenColorDialog);
    connect(Button, &QToolButton::clicked, this, &TEEEEingColSub::OpenSub);
}

void TEEEEingColSub::UpdateEntry(void *object)
{
    selectIndex();
    if (!object)
        return;
    if (Desc.GetText)
        Edit->setText(QStr(Desc.GetText(object)));
    if (Desc.GetColor)
        Sample->SetColor(Desc.GetColor(object));
    // The check runs after the new text is set, so the error look follows the formula of the
    // object now shown.
    checkFormula();
}

void TEEEEingColSub::ValueEdited(QLineEdit *)
{
    selectIndex();
    if (Desc.SetText)
        Desc.SetText(object(), StdStr(Edit->text()));
}

// Follows the same steps as the colour entry's dialog: the object is checked before and after the
// dialog, and the index is selected again before writing.
void TEEEEingColSub::OpenColorDialog()
{
    if (!object())
        return;
    selectIndex();
    const std::optional<uint32_t> c = TPropertyEditor::Dialogs().GetColor(Sample->Color(), this);
    if (!c || !object())
        return;
    selectIndex();
    Sample->SetColor(*c);
    const TPropertyChange change(Desc);
    if (Desc.SetColor)
        Desc.SetColor(object(), *c);
}

void TEEEEingColSub::OpenSub()
{
    selectIndex();
    OpenSubListingOf(*this);
}

// ---- value table ---------------------------------------------------------------------

TEEEArrayViewer::TEEEArrayViewer(const TEntryDesc &desc, TEEListing *listing)
    : TEEEintrag(desc, listing)
{
    // This translated title only stands until UpdateEntry replaces it with the description's text.
    Label->setText(QStr(ResStr("upropertyeditor.seevaluetable", "Wertetabelle")));
    placeText(Label, 10, 10, 360);
    Grid = new QTableWidget(0, 2, this);
    Grid->setHorizontalHeaderLabels({QStr(ResStr("upropertyeditor.seeindex", "Index")),
                                     QStr(ResStr("upropertyeditor.seevalue", "Wert"))});
    Grid->verticalHeader()->hide();
    Grid->setColumnWidth(0, 80);
    Grid->setColumnWidth(1, 290);
    // The grid is read-only. Its Index and Value headers become X and Y on every update.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first resize already calls resizeEvent, which places the grid under the 40-pixel label
    // row.
    resize(380, 400);
}

void TEEEArrayViewer::resizeEvent(QResizeEvent *event)
{
    TEEEintrag::resizeEvent(event);
    // The grid fills everything below the label row. The max keeps the height at 0 or more, so a
    // height of 30 gives 0.
    Grid->setGeometry(0, 40, width(), std::max(0, height() - 40));
}

void TEEEArrayViewer::UpdateEntry(void *object)
{
    selectIndex();
    if (!object)
        return;
    if (Desc.GetText) {
        Label->setText(QStr(Desc.GetText(object)));
        FitTexts();
    }
    std::vector<double> x, y;
    if (Desc.GetArrays)
        Desc.GetArrays(object, x, y);
    // Only pairs are shown, so with 5 x values and 3 y values the grid gets 3 rows.
    const size_t n = std::min(x.size(), y.size());
    Grid->setHorizontalHeaderLabels({QStringLiteral("X"), QStringLiteral("Y")});
    // A value that FloatToStrOk cannot format appears as an empty cell.
    auto text = [](double v) {
        bool ok = false;
        const std::string s = FloatToStrOk(v, ok);
        return ok ? QStr(s) : QString();
    };
    // With no pairs, one row shows an empty index cell and a message in the value column.
    if (n == 0) {
        Grid->setRowCount(1);
        Grid->setItem(0, 0, new QTableWidgetItem(QString()));
        const QString none = QStr(ResStr("upropertyeditor.seenovalues", "Keine Werte geladen"));
        Grid->setItem(0, 1, new QTableWidgetItem(none));
        return;
    }
    Grid->setRowCount(static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) {
        Grid->setItem(static_cast<int>(i), 0, new QTableWidgetItem(text(x[i])));
        Grid->setItem(static_cast<int>(i), 1, new QTableWidgetItem(text(y[i])));
    }
}

// ---- factory -----------------------------------------------------------------------

TEEEintrag *CreateEntry(const TEntryDesc &d, TEEListing *l)
{
    // Each listed kind maps to its entry class. Any value outside these cases falls through to a
    // line entry after the switch.
    switch (d.Kind) {
    case TEEKind::Titel: return new TEEETitel(d, l);
    case TEEKind::IndexTitel: return new TEEEIndexTitel(d, l);
    case TEEKind::Linie: return new TEEELinie(d, l);
    case TEEKind::Zeichenfeld: return new TEEEZeichenfeld(d, l);
    case TEEKind::ZeichenUAuswahl: return new TEEEZeichenUAuswahl(d, l);
    case TEEKind::EingangUAuswahl: return new TEEEEingangUAuswahl(d, l);
    case TEEKind::AusgangUAuswahl: return new TEEEAusgangUAuswahl(d, l);
    case TEEKind::Eingang: return new TEEEEingang(d, l);
    case TEEKind::Ausgang: return new TEEEAusgang(d, l);
    case TEEKind::IntPaar: return new TEEEIntPaar(d, l);
    case TEEKind::RealPaar: return new TEEERealPaar(d, l);
    case TEEKind::IntFeld: return new TEEEIntFeld(d, l);
    case TEEKind::RealFeld: return new TEEERealFeld(d, l);
    case TEEKind::IntDoppel: return new TEEEIntDoppel(d, l);
    case TEEKind::RealDoppel: return new TEEERealDoppel(d, l);
    case TEEKind::Farbe: return new TEEEFarbe(d, l);
    case TEEKind::Font: return new TEEEFont(d, l);
    case TEEKind::AuswahlFeld: return new TEEEAuswahlFeld(d, l);
    case TEEKind::Beschreibung: return new TEEEBeschreibung(d, l);
    case TEEKind::Dateiauswahl: return new TEEEDateiauswahl(d, l);
    case TEEKind::DateiOeffnen: return new TEEEDateiOeffnen(d, l);
    case TEEKind::BildDatei: return new TEEEBildDatei(d, l);
    case TEEKind::Auswahlbox: return new TEEEAuswahlbox(d, l);
    case TEEKind::SubLister: return new TEEESubLister(d, l);
    case TEEKind::EingColSub: return new TEEEEingColSub(d, l);
    case TEEKind::ArrayViewer: return new TEEEArrayViewer(d, l);
    }
    return new TEEELinie(d, l);
}
