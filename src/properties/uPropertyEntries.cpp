// SPDX-License-Identifier: GPL-3.0-or-later
// The entry base and the text and number entries.
#include "properties/uPropertyEntries.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "core/uZDConvert.h"
#include "formula/UCalculate.h"
#include "instruments/uZDDrawing.h"
#include "properties/uPropertyEditor.h"

namespace {
// Each entry starts 380×40. Captions are cut to 32 characters; the small captions of number pairs
// are cut to 10.
constexpr int EntryWidth = 380;
constexpr int EntryHeight = 40;
constexpr size_t CaptionMax = 32;
constexpr size_t ShortCaptionMax = 10;

// Shortens the translated text with CutText to the given limit.
QString cut(const TResText &t, size_t n)
{
    return QStr(CutText(t.Text(), n));
}

QString intText(int v)
{
    return QString::number(v);
}

// Empty when FloatToStrOk reports failure, so the field then shows nothing.
QString realText(double v)
{
    bool ok = false;
    const std::string s = FloatToStrOk(v, ok);
    return ok ? QStr(s) : QString();
}
} // namespace

// ---- colour sample -------------------------------------------------------------

TColorSample::TColorSample(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TColorSample::SetColor(uint32_t bgr)
{
    // Skips the repaint when the colour does not change.
    if (bgr == m_color)
        return;
    m_color = bgr;
    update();
}

void TColorSample::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A one-pixel grey border, with the colour filling the inside.
    p.fillRect(rect(), ZDColor(0xB4B4B4));
    p.fillRect(rect().adjusted(1, 1, -1, -1), ZDColor(m_color));
}

void TColorSample::mouseReleaseEvent(QMouseEvent *event)
{
    // Fires only on a left release inside the sample, so dragging off the sample before releasing
    // sends nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---- formula check ---------------------------------------------------------------

TFormulaCheck::TFormulaCheck(TEEEintrag *entry, QLineEdit *edit, int kind)
    : QObject(entry), m_entry(entry), m_edit(edit), m_kind(kind)
{
    // The message label is a child of the entry and appears below the field. Each textEdited,
    // which Qt emits for user typing but not for setText, restarts the single-shot timer, so the
    // check runs TypingPauseMs after the last keystroke.
    MessageLabel = new QLabel(entry);
    MessageLabel->setWordWrap(true);
    MessageLabel->setObjectName(QStringLiteral("FormulaMessage"));
    QPalette pal = MessageLabel->palette();
    pal.setColor(QPalette::WindowText, ZDColor(0x2222BD));
    MessageLabel->setPalette(pal);
    MessageLabel->hide();
    m_pause.setSingleShot(true);
    m_pause.setInterval(TypingPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &TFormulaCheck::Check);
    connect(edit, &QLineEdit::textEdited, &m_pause, qOverload<>(&QTimer::start));
}

void TFormulaCheck::Check()
{
    // Stopping the timer keeps a direct call from being followed by a second check.
    m_pause.stop();
    const TCompileResult r = DynaFunctionManager().CheckFormula(static_cast<TInputKind>(m_kind),
                                                                StdStr(m_edit->text()));
    show(QStr(r.Message()));
}

void TFormulaCheck::show(const QString &message)
{
    // An unchanged message costs no palette change or re-layout.
    if (message == m_message)
        return;
    m_message = message;
    // Only the background is set, so everything else follows the panel as before;
    // an empty palette gives the field back its inherited look.
    QPalette pal;
    // A non-empty message colours the field with ErrorBase and shows the text as tooltip and
    // label.
    if (!message.isEmpty())
        pal.setColor(QPalette::Base, ErrorBase());
    m_edit->setPalette(pal);
    m_edit->setToolTip(message);
    MessageLabel->setText(message);
    const int designed = m_entry->Desc.Height;
    if (message.isEmpty()) {
        MessageLabel->hide();
        m_entry->resize(m_entry->width(), designed);
    } else {
        // Example: a designed height of 40 with a 30-high message puts the label at y 34 and makes
        // the entry 68 high. An empty message returns the entry to its designed height.
        const int w = EntryWidth - 20;
        const int h = MessageLabel->heightForWidth(w);
        MessageLabel->setGeometry(10, designed - 6, w, h);
        MessageLabel->show();
        m_entry->resize(m_entry->width(), designed - 2 + h);
    }
    // Re-stacking moves the entries below to follow the new height.
    TPropertyEditor::StackEntries(m_entry->Listing);
}

// ---- base ------------------------------------------------------------------------

TEEEintrag::TEEEintrag(const TEntryDesc &desc, TEEListing *listing)
    : QWidget(listing->Contents), Desc(desc), Listing(listing)
{
    // Every entry starts 380×40 with its caption label at 10,10 and 130 wide. show() leaves
    // isHidden false, the state ShowEntriesFor compares against.
    setGeometry(0, 0, EntryWidth, EntryHeight);
    Label = makeLabel(10, 10, 130, QString());
    if (desc.HasEntryColor)
        setEntryColor(desc.EntryColor);
    show();
}

// Titles, lines and descriptions have no value, so the base does nothing.
void TEEEintrag::UpdateEntry(void *) {}

void TEEEintrag::watchFormula(QLineEdit *edit)
{
    // A formula check is attached only when the description gives a formula kind.
    if (Desc.FormulaKind != ikNone)
        FormulaCheck = new TFormulaCheck(this, edit, Desc.FormulaKind);
}

void TEEEintrag::checkFormula()
{
    if (FormulaCheck)
        FormulaCheck->Check();
}

void TEEEintrag::ValueEdited(QLineEdit *) {}

void TEEEintrag::UpdateTexts()
{
    Label->setText(QStr(Desc.Caption.Text()));
}

void TEEEintrag::selectIndex() const
{
    // The shared current index is set before each get or set, so indexed description functions
    // address element Index.
    if (Indexed)
        TEECurrentIndex() = Index;
}

void *TEEEintrag::object()
{
    return TPropertyEditor::Object();
}

QLineEdit *TEEEintrag::makeEdit(int x, int w)
{
    auto *edit = new QLineEdit(this);
    edit->setGeometry(x, 7, w, 20);
    // editingFinished comes on Enter or when the field loses focus. It is ignored while
    // CommitPendingEdit commits or when the object is gone; otherwise one TPropertyChange covers
    // the set, and the formula is checked at once instead of after the typing pause.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        if (TPropertyEditor::Committing || !object())
            return;
        const TPropertyChange change(Desc);
        ValueEdited(edit);
        edit->setModified(false);
        if (FormulaCheck && FormulaCheck->Edit() == edit)
            FormulaCheck->Check();
    });
    return edit;
}

QCheckBox *TEEEintrag::makeCheck(int x, int y)
{
    auto *box = new QCheckBox(this);
    // placeText lets the check box widen for a longer caption.
    box->setText(QStr(ResStr("upropertyeditor.seeactive", "Aktiv")));
    placeText(box, x, y, 60);
    return box;
}

QToolButton *TEEEintrag::makeArrow()
{
    auto *b = new QToolButton(this);
    // Fixed in the entry's right end, 28×28.
    b->setGeometry(332, 7, 28, 28);
    b->setArrowType(Qt::RightArrow);
    b->setAutoRaise(true);
    return b;
}

TColorSample *TEEEintrag::makeSample(int x, int w)
{
    auto *s = new TColorSample(this);
    s->setGeometry(x, 7, w, 28);
    return s;
}

QLabel *TEEEintrag::makeLabel(int x, int y, int w, const QString &text)
{
    auto *l = new QLabel(text, this);
    placeText(l, x, y, w);
    return l;
}

void TEEEintrag::placeText(QWidget *control, int x, int y, int w)
{
    // The first call registers the control with its minimum width; later calls only update that
    // minimum. Either way the texts are fitted again.
    control->setGeometry(x, y, w, 20);
    for (TFitted &f : m_fitted)
        if (f.Control == control) {
            f.MinWidth = w;
            FitTexts();
            return;
        }
    m_fitted.push_back({control, w});
    FitTexts();
}

namespace {
// The width a control needs to show its whole text on one line.
int textNeed(QWidget *control)
{
    // A check box needs its indicator, the spacing and its text; a label needs its text plus
    // margin and frame on both sides; each needs at least its size hint. Other controls need 0, so
    // only their minimum counts.
    if (auto *box = qobject_cast<QCheckBox *>(control)) {
        const QStyle *st = box->style();
        const int indicator = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                              st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        const int text = box->fontMetrics().horizontalAdvance(box->text());
        return std::max(box->sizeHint().width(), indicator + text);
    }
    if (auto *label = qobject_cast<QLabel *>(control)) {
        const int text = label->fontMetrics().horizontalAdvance(label->text());
        const int frame = 2 * (label->margin() + label->frameWidth());
        return std::max(label->sizeHint().width(), text + frame);
    }
    return 0;
}
} // namespace

void TEEEintrag::FitTexts()
{
    for (const TFitted &f : m_fitted) {
        // The width is the larger of the minimum and the text's need, capped at the room to the
        // entry's right edge. Example: a label at x 10 with minimum 130 and a need of 180 gets
        // 180; with a need of 400 it gets 370.
        const int room = std::max(0, width() - f.Control->x());
        const int w = std::min(std::max(f.MinWidth, textNeed(f.Control)), room);
        if (w != f.Control->width())
            f.Control->resize(w, f.Control->height());
    }
}

void TEEEintrag::RenewTexts()
{
    // The texts are set before fitting, since fitting measures them; checkFormula then renews the
    // message.
    UpdateTexts();
    FitTexts();
    // The message is said in the language now chosen.
    checkFormula();
}

void TEEEintrag::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The form takes the main window's font after the entries may have been built.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitTexts();
}

void TEEEintrag::setEntryColor(uint32_t bgr)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ZDColor(bgr));
    setPalette(pal);
    // Autofill is needed for the entry to paint the colour behind its controls.
    setAutoFillBackground(true);
}

// ---- titles and lines ------------------------------------------------------------

TEEETitel::TEEETitel(const TEntryDesc &desc, TEEListing *listing) : TEEEintrag(desc, listing)
{
    // Bold first, then placeText again with a minimum of 200, so the width is measured in the bold
    // font.
    QFont f = Label->font();
    f.setBold(true);
    Label->setFont(f);
    placeText(Label, 10, 10, 200);
}

void TEEETitel::UpdateTexts()
{
    Label->setText(cut(Desc.Caption, CaptionMax));
}

void TEEEIndexTitel::UpdateEntry(void *)
{
    // Built at update time because the index changes. Example: a cut caption followed by 3.
    // Refitted because the number's length varies.
    Label->setText(cut(Desc.Caption, CaptionMax) + QString::number(TEECurrentIndex()));
    FitTexts();
}

TEEELinie::TEEELinie(const TEntryDesc &desc, TEEListing *listing) : TEEEintrag(desc, listing)
{
    // One pixel high, so in the stack it takes one pixel; the grey line runs 350 wide from x 10.
    resize(EntryWidth, 1);
    Label->hide();
    auto *line = new QWidget(this);
    line->setGeometry(10, 0, 350, 1);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, ZDColor(0xC0C0C0));
    line->setPalette(pal);
    line->setAutoFillBackground(true);
}

// ---- texts -----------------------------------------------------------------------

TEEEZeichenfeld::TEEEZeichenfeld(const TEntryDesc &desc, TEEListing *listing)
    : TEEEintrag(desc, listing)
{
    // The field spans x 140 to 360.
    Edit = makeEdit(140, 220);
}

void TEEEZeichenfeld::UpdateEntry(void *object)
{
    // The index is set before the getter reads.
    selectIndex();
    if (object && Desc.GetText)
        Edit->setText(QStr(Desc.GetText(object)));
}

void TEEEZeichenfeld::ValueEdited(QLineEdit *)
{
    selectIndex();
    if (Desc.SetText)
        Desc.SetText(object(), StdStr(Edit->text()));
}

TEEEZeichenUAuswahl::TEEEZeichenUAuswahl(const TEntryDesc &desc, TEEListing *listing)
    : TEEEintrag(desc, listing)
{
    // A narrower field leaves room for the check box at x 300. A click applies the text and the
    // check together.
    Edit = makeEdit(140, 150);
    watchFormula(Edit);
    Check = makeCheck(300, 9);
    connect(Check, &QCheckBox::clicked, this, [this] {
        if (object())
            apply();
    });
}

void TEEEZeichenUAuswahl::UpdateEntry(void *object)
{
    selectIndex();
    if (!object)
        return;
    if (Desc.GetText)
        Edit->setText(QStr(Desc.GetText(object)));
    if (Desc.GetBool)
        Check->setChecked(Desc.GetBool(object));
    // setText does not emit textEdited, so the formula is checked here to match the value just
    // read.
    checkFormula();
}

void TEEEZeichenUAuswahl::ValueEdited(QLineEdit *)
{
    // apply opens its own TPropertyChange; called from makeEdit's handler it is nested, and both
    // values make one history step.
    apply();
}

void TEEEZeichenUAuswahl::apply()
{
    const TPropertyChange change(Desc);
    selectIndex();
    // Both values are read first: the text's set operation may renew the listing.
    const std::string text = StdStr(Edit->text());
    const bool on = Check->isChecked();
    if (Desc.SetText)
        Desc.SetText(object(), text);
    // object() is checked again, so a text setter that left the editor without an object skips
    // SetBool.
    if (Desc.SetBool && object())
        Desc.SetBool(object(), on);
}

void TEEEZeichenUAuswahl::UpdateTexts()
{
    TEEEintrag::UpdateTexts();
    // The described caption replaces the default "Aktiv".
    Check->setText(QStr(Desc.CheckCaption.Text()));
}

TEEEEingangUAuswahl::TEEEEingangUAuswahl(const TEntryDesc &desc, TEEListing *listing)
    : TEEEZeichenUAuswahl(desc, listing)
{
    // "=" fills the 12-pixel gap between caption and field; the "=>" below starts 10 pixels
    // earlier and is 12 wide.
    EqualLabel = makeLabel(128, 10, 8, QStringLiteral("="));
}

TEEEAusgangUAuswahl::TEEEAusgangUAuswahl(const TEntryDesc &desc, TEEListing *listing)
    : TEEEZeichenUAuswahl(desc, listing)
{
    EqualLabel = makeLabel(118, 10, 12, QStringLiteral("=>"));
}

TEEEEingang::TEEEEingang(const TEntryDesc &desc, TEEListing *listing) : TEEEintrag(desc, listing)
{
    EqualLabel = makeLabel(128, 10, 8, QStringLiteral("="));
    Edit = makeEdit(140, 220);
    // The entries using this constructor check their formula and fill it on update.
    watchFormula(Edit);
}

void TEEEEingang::UpdateEntry(void *object)
{
    selectIndex();
    if (object && Desc.GetText)
        Edit->setText(QStr(Desc.GetText(object)));
    checkFormula();
}

void TEEEEingang::ValueEdited(QLineEdit *)
{
    selectIndex();
    if (Desc.SetText)
        Desc.SetText(object(), StdStr(Edit->text()));
}

TEEEAusgang::TEEEAusgang(const TEntryDesc &desc, TEEListing *listing) : TEEEEingang(desc, listing)
{
    EqualLabel->setText(QStringLiteral("=>"));
    // placeText updates the label's registered minimum and refits it for the new text and
    // position.
    placeText(EqualLabel, 118, 10, 12);
}

// ---- number pairs ------------------------------------------------------------------

TEEEPaarFeld::TEEEPaarFeld(const TEntryDesc &desc, TEEListing *listing)
    : TEEEintrag(desc, listing)
{
    // The small labels sit at x 145 and 260, and their 50-wide fields at x 195 and 310.
    Label1 = makeLabel(145, 10, 50, QString());
    Label2 = makeLabel(260, 10, 50, QString());
    Edit1 = makeEdit(195, 50);
    Edit2 = makeEdit(310, 50);
}

void TEEEPaarFeld::UpdateTexts()
{
    Label->setText(cut(Desc.Caption, CaptionMax));
    Label1->setText(cut(Desc.Caption1, ShortCaptionMax));
    Label2->setText(cut(Desc.Caption2, ShortCaptionMax));
}

namespace {
// Fields that the object switches off cannot be edited.
void enablePair(const TEntryDesc &d, void *object, QLineEdit *e1, QLineEdit *e2)
{
    // An entry without an enable function leaves its field enabled.
    e1->setEnabled(!d.Enabled1 || d.Enabled1(object));
    e2->setEnabled(!d.Enabled2 || d.Enabled2(object));
}
} // namespace

void TEEEIntPaar::UpdateEntry(void *object)
{
    if (!object)
        return;
    if (Desc.GetInt1)
        Edit1->setText(intText(Desc.GetInt1(object)));
    if (Desc.GetInt2)
        Edit2->setText(intText(Desc.GetInt2(object)));
    enablePair(Desc, object, Edit1, Edit2);
}

void TEEEIntPaar::ValueEdited(QLineEdit *edit)
{
    bool ok = false;
    // Only the field that finished is parsed and set. Text that does not parse leaves the object
    // unchanged and the field as typed.
    const int v = StrToIntOk(StdStr(edit->text()), ok);
    if (!ok)
        return;
    const auto &set = edit == Edit1 ? Desc.SetInt1 : Desc.SetInt2;
    if (set)
        set(object(), v);
}

void TEEERealPaar::UpdateEntry(void *object)
{
    if (!object)
        return;
    if (Desc.GetReal1)
        Edit1->setText(realText(Desc.GetReal1(object)));
    if (Desc.GetReal2)
        Edit2->setText(realText(Desc.GetReal2(object)));
    enablePair(Desc, object, Edit1, Edit2);
}

void TEEERealPaar::ValueEdited(QLineEdit *edit)
{
    bool ok = false;
    const double v = StrToFloatOk(StdStr(edit->text()), ok);
    const auto &set = edit == Edit1 ? Desc.SetReal1 : Desc.SetReal2;
    if (ok && set)
        set(object(), v);
    // Always re-read afterwards, so text that does not parse is replaced by the object's value;
    // with a null object UpdateEntry returns.
    UpdateEntry(object());
}

// ---- single numbers ------------------------------------------------------------------

TEEEEinfachFeld::TEEEEinfachFeld(const TEntryDesc &desc, TEEListing *listing)
    : TEEEintrag(desc, listing)
{
    // A single field 90 wide.
    Edit = makeEdit(140, 90);
}

void TEEEIntFeld::UpdateEntry(void *object)
{
    if (object && Desc.GetInt1)
        Edit->setText(intText(Desc.GetInt1(object)));
    // The enabled state is read again at every update.
    if (object)
        Edit->setEnabled(!Desc.Enabled1 || Desc.Enabled1(object));
}

void TEEEIntFeld::ValueEdited(QLineEdit *)
{
    bool ok = false;
    const int v = StrToIntOk(StdStr(Edit->text()), ok);
    if (!ok)
        return; // the typed text stays, nothing is set
    if (Desc.SetInt1)
        Desc.SetInt1(object(), v);
    // Shows whatever the object holds after the set.
    UpdateEntry(object());
}

void TEEERealFeld::UpdateEntry(void *object)
{
    if (object && Desc.GetReal1)
        Edit->setText(realText(Desc.GetReal1(object)));
}

void TEEERealFeld::ValueEdited(QLineEdit *)
{
    bool ok = false;
    const double v = StrToFloatOk(StdStr(Edit->text()), ok);
    if (!ok)
        return;
    if (Desc.SetReal1)
        Desc.SetReal1(object(), v);
    // As with the integer field, text that does not parse stays in the field.
    UpdateEntry(object());
}

// ---- two numbers with their own labels ---------------------------------------------------

TEEEDoppelFeld::TEEEDoppelFeld(const TEntryDesc &desc, TEEListing *listing)
    : TEEEintrag(desc, listing)
{
    // The main Label shows Caption1; Label2 at x 200 shows Caption2.
    Label2 = makeLabel(200, 10, 110, QString());
    Edit1 = makeEdit(140, 50);
    Edit2 = makeEdit(310, 50);
}

void TEEEDoppelFeld::UpdateTexts()
{
    Label->setText(cut(Desc.Caption1, CaptionMax));
    Label2->setText(cut(Desc.Caption2, CaptionMax));
}

void TEEEIntDoppel::UpdateEntry(void *object)
{
    if (!object)
        return;
    if (Desc.GetInt1)
        Edit1->setText(intText(Desc.GetInt1(object)));
    if (Desc.GetInt2)
        Edit2->setText(intText(Desc.GetInt2(object)));
}

void TEEEIntDoppel::ValueEdited(QLineEdit *)
{
    // Both fields are parsed whichever one finished; each value that parses is set, and one that
    // does not is skipped.
    bool ok1 = false, ok2 = false;
    const int v1 = StrToIntOk(StdStr(Edit1->text()), ok1);
    const int v2 = StrToIntOk(StdStr(Edit2->text()), ok2);
    if (ok1 && Desc.SetInt1)
        Desc.SetInt1(object(), v1);
    if (ok2 && Desc.SetInt2 && object())
        Desc.SetInt2(object(), v2);
}

void TEEERealDoppel::UpdateEntry(void *object)
{
    if (!object)
        return;
    if (Desc.GetReal1)
        Edit1->setText(realText(Desc.GetReal1(object)));
    if (Desc.GetReal2)
        Edit2->setText(realText(Desc.GetReal2(object)));
}

void TEEERealDoppel::ValueEdited(QLineEdit *)
{
    // Same order and rule as the integer pair.
    bool ok1 = false, ok2 = false;
    const double v1 = StrToFloatOk(StdStr(Edit1->text()), ok1);
    const double v2 = StrToFloatOk(StdStr(Edit2->text()), ok2);
    if (ok1 && Desc.SetReal1)
        Desc.SetReal1(object(), v1);
    if (ok2 && Desc.SetReal2 && object())
        Desc.SetReal2(object(), v2);
}

// ---- check box and description --------------------------------------------------------

TEEEAuswahlFeld::TEEEAuswahlFeld(const TEntryDesc &desc, TEEListing *listing)
    : TEEEintrag(desc, listing)
{
    Check = makeCheck(145, 9);
    // clicked comes only from the user, not from setChecked, so UpdateEntry never writes back. The
    // change scope is opened even when no object is left.
    connect(Check, &QCheckBox::clicked, this, [this](bool on) {
        const TPropertyChange change(Desc);
        if (object() && Desc.SetBool)
            Desc.SetBool(object(), on);
    });
}

void TEEEAuswahlFeld::UpdateEntry(void *object)
{
    if (object && Desc.GetBool)
        Check->setChecked(Desc.GetBool(object));
}

void TEEEAuswahlFeld::UpdateTexts()
{
    TEEEintrag::UpdateTexts();
    Check->setText(QStr(Desc.CheckCaption.Text()));
}

TEEEBeschreibung::TEEEBeschreibung(const TEntryDesc &desc, TEEListing *listing)
    : TEEEintrag(desc, listing)
{
    // The height comes from the description; the memo wraps plain text from 10 pixels down and
    // takes no mouse or keyboard interaction.
    resize(EntryWidth, desc.Height);
    Label->hide();
    Memo = new QLabel(this);
    Memo->setGeometry(6, 10, 360, std::max(0, desc.Height - 10));
    Memo->setWordWrap(true);
    Memo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Memo->setTextInteractionFlags(Qt::NoTextInteraction);
    Memo->setTextFormat(Qt::PlainText);
}

void TEEEBeschreibung::UpdateTexts()
{
    // The whole caption is shown, not cut.
    Memo->setText(QStr(Desc.Caption.Text()));
}
