// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDNumericOut.h"

#include <QKeyEvent>
#include <memory>

#include "instruments/uZDDrawing.h"
#include "instruments/uZDPictures.h"

namespace {
// Longest unit kept by SetUnit, which cuts longer text with CutText.
constexpr size_t MaxUnitLength = 10;
using D = TZDNumericOut;

// The fields of the class, each described once for the record and the listing.
const auto fUnit = Field<std::string, D>("unit", &D::Unit, &D::SetUnit);
const auto fShowName = Field<bool, D>("showName", &D::ShowName, &D::SetShowName);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
const auto fShowUnit = Field<bool, D>("showUnit", &D::ShowUnit, &D::SetShowUnit);
const auto fIntOnly = Field<bool, D>("intOnly", &D::IntOnly, &D::SetIntOnly);
const auto fFont = Field<TFontDesc, D>("font", &D::GetFont, &D::SetFont);
// The typed text is a field of its own, so the record keeps what stands in the edit box.
const auto fEditText = Field<std::string, D>("edittext", &D::EditText, &D::SetEditText);

// Works for any widget with font() and setFont(); here it serves both the labels and the line
// edit.
template <class W>
void setPointSize9(W *w)
{
    QFont f = w->font();
    f.setPointSize(9);
    w->setFont(f);
}
} // namespace

TZDNumericOut::TZDNumericOut(QWidget *owner) : TZDKit(owner)
{
    // The instrument writes to its channel instead of reading a formula.
    InputKind = ikOutput;
    resize(200, 40);
    SetBckGndColor(0xF0F0F0);

    UnitLabel = new QLabel(this);
    setPointSize9(UnitLabel);
    UnitLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    CaptionLabel = new QLabel(this);
    setPointSize9(CaptionLabel);
    CaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ValueEdit = new QLineEdit(QStringLiteral("0"), this);
    setPointSize9(ValueEdit);
    ValueEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The filter sends ValueEdit's key presses to eventFilter first, which sends on Enter and
    // refuses the characters acceptsKey rejects.
    ValueEdit->installEventFilter(this);
    SendButton = new QPushButton(this);
    // The button takes no focus, so clicking it leaves the cursor in the edit box.
    SendButton->setFocusPolicy(Qt::NoFocus);
    SendButton->raise();
    connect(SendButton, &QPushButton::clicked, this, [this] { SendValue(); });
    ButtonPicture = ZDPicture("ausgang4");

    CyclicRefresh = false;
}

TZDNumericOut::~TZDNumericOut() = default;


void TZDNumericOut::ResetValue()
{
    StoreValue(0);
    Refresh();
}

void TZDNumericOut::NameChanged()
{
    std::string caption;
    if (ShowName && !Denom.empty())
        caption += Denom + "=";
    if (ShowSource && !Source.empty())
        caption += Source + "=";
    CaptionLabel->setText(QStr(caption));
    if (ShowUnit) {
        // The unit width is measured here and kept in UnitWidth, because PanelResize places the
        // unit label and the edit box from it. It is 0 while the unit is hidden, which lets the
        // edit box reach the button.
        UnitWidth = TextWidthOf(QStr(Unit), UnitLabel->font());
        UnitLabel->setText(QStr(Unit));
    } else {
        UnitWidth = 0;
        UnitLabel->clear();
    }
    PanelResize();
}

void TZDNumericOut::PanelResize()
{
    // PanelResize can be called before the constructor has created the button.
    if (!SendButton)
        return;
    const int fw = FrameWidth;
    const int W = width();
    const int H = height();
    const int cw = TextWidthOf(CaptionLabel->text(), CaptionLabel->font());
    CaptionLabel->setGeometry(fw + 3, fw + 3, cw, std::max(0, H - 2 * fw - 3));

    // The send button is square, as high as the frame interior, and sits at the right edge.
    const int bh = std::max(0, H - 2 * fw);
    const int bw = bh;
    SendButton->setGeometry(W - fw - bw, fw, bw, bh);

    // With W=200, H=40, fw=2 and UnitWidth 20, bh and bw are 36, the button starts at x=162, and
    // the unit label starts at 200-2-3-20-36 = 139.
    UnitLabel->setGeometry(W - fw - 3 - UnitWidth - bw, fw + 3, UnitWidth,
                           std::max(0, H - 2 * fw - 3));

    // Continuing with a 30-pixel caption: left is 2+3+30+5 = 40 and the edit box is 139-5-40 = 94
    // wide; without a unit it is 200-2-36-40 = 122.
    const int left = cw > 0 ? fw + 3 + cw + 5 : fw;
    const int editWidth = UnitWidth > 0 ? UnitLabel->x() - 5 - left : W - fw - bw - left;
    ValueEdit->setGeometry(left, fw, std::max(0, editWidth), bh);
    // The button glyph is rebuilt from ButtonPicture for the new button size.
    RenewButtonGlyph(SendButton, ButtonPicture, ButtonGlyph, bw);
}

void TZDNumericOut::SetShowName(bool on)
{
    ShowName = on;
    NameChanged();
    Realign();
}

void TZDNumericOut::SetShowSource(bool on)
{
    ShowSource = on;
    NameChanged();
    Realign();
}

void TZDNumericOut::SetShowUnit(bool on)
{
    ShowUnit = on;
    NameChanged();
    Realign();
}

void TZDNumericOut::SetUnit(const std::string &text)
{
    Unit = CutText(text, MaxUnitLength);
    NameChanged();
    Realign();
}

void TZDNumericOut::SetIntOnly(bool on)
{
    // Changes only which keys acceptsKey lets through; text already in the box stays as it is.
    IntOnly = on;
    Realign();
}

std::string TZDNumericOut::EditText() const
{
    return StdStr(ValueEdit->text());
}

void TZDNumericOut::SetEditText(const std::string &text)
{
    ValueEdit->setText(QStr(text));
    Realign();
}

TFontDesc TZDNumericOut::GetFont() const
{
    return DescOfFont(ValueEdit->font(), m_fontColor);
}

void TZDNumericOut::SetFont(const TFontDesc &font)
{
    m_fontColor = font.Color;
    const QFont f = FontOfDesc(font);
    // The colour goes into both WindowText and Text, so it reaches the labels as well as the edit
    // box.
    for (QWidget *w : std::initializer_list<QWidget *>{ValueEdit, UnitLabel, CaptionLabel}) {
        w->setFont(f);
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, ZDColor(font.Color));
        pal.setColor(QPalette::Text, ZDColor(font.Color));
        w->setPalette(pal);
    }
    // NameChanged measures the unit width again with the new font and lays everything out.
    NameChanged();
    PanelResize();
    Realign();
}

int TZDNumericOut::SendValue()
{
    // Copied before SendSequence runs the callback. The callback fills text with the typed
    // characters only when StrToFloatOk parses them, and reports whether it did.
    const std::string typed = EditText();
    return SendSequence(
        *this,
        [&typed](std::string &text) {
            bool ok = false;
            StrToFloatOk(typed, ok);
            if (ok)
                text = typed;
            return ok;
        },
        false);
}

bool TZDNumericOut::acceptsKey(const QKeyEvent &key) const
{
    const QString t = key.text();
    // Keys that type no character, or several, are not accepted here.
    if (t.size() != 1)
        return false;
    const QChar c = t.at(0);
    // Each key is checked alone, not the whole text, so "1-2" can be typed; the parse in SendValue
    // refuses such text.
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
        || key.key() == Qt::Key_Backspace)
        return true;
    // Comma, point and exponent letters are accepted only while decimals are allowed.
    return !IntOnly
           && (c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('e')
               || c == QLatin1Char('E'));
}

bool TZDNumericOut::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ValueEdit || event->type() != QEvent::KeyPress)
        return TZDElement::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Enter sends and is swallowed, so the edit box never sees it.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        SendValue();
        return true;
    }
    // Only keys that type a character are filtered; cursor keys, Delete and
    // shortcuts keep working as in any edit box.
    if (key->text().isEmpty() || key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    // Tab and Backtab carry text but are left to move the focus.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        return false;
    // Returning true swallows the key, so a refused character never reaches the edit box.
    return !acceptsKey(*key);
}

void TZDNumericOut::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    b.Titel(T("uzdnumericout.snumotitel", "Numerische Ausgabe"));
    b.Linie();
    const TResText show = T("uzdcontrols.szdshow", "zeigen");
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), show, zdfield::Denom(), fShowName);
    b.AusgangUAuswahl(zdfield::Source(), fShowSource);
    b.ZeichenUAuswahl(T("uzdcontrols.szdunit", "Einheit"), show, fUnit, fShowUnit);
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.AuswahlFeld(T("uzdnumericout.snumonatval", "Nur Ganzzahlen"), {}, fIntOnly);
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), fFont);
    b.BckGndColor();
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        100, T("uzdnumericout.snumodescr",
               "Zur Ausgabe von Zahlenwerten an den angegebenen Kanal. Die Formatierung erfolgt "
               "als Zahlenwert (F). Bsp: Ausgang \"#5\" führt mit Eingabe von 12,3 zum Befehl "
               "\"#5F12,3;\""));
    b.Linie();
}

void TZDNumericOut::DescribeRecord(TZDRecord<D> &r)
{
    // The typed text is written last, after the font and frame fields.
    r.Add(zdfield::Denom(), zdfield::Source(), fUnit, zdfield::Position(), zdfield::Size(),
          fShowName, fShowSource, fShowUnit, fIntOnly, fFont, zdfield::BckGndColor(),
          zdfield::FrameColor(), zdfield::FrameWidth(), fEditText);
}
