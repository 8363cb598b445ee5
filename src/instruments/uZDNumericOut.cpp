#include "instruments/uZDNumericOut.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QPixmap>
#include <memory>

#include "instruments/uZDPictures.h"

namespace {
std::unique_ptr<TListingDesc> g_listing;
// Record sets live for the whole run, like the global list they register in.
TFLSet *g_record = nullptr;
constexpr size_t MaxUnitLength = 10;
constexpr uint32_t GlyphTransparent = 0xDDDDDD;

TZDNumericOut &out(TZDElement &e)
{
    return static_cast<TZDNumericOut &>(e);
}
const TZDNumericOut &out(const TZDElement &e)
{
    return static_cast<const TZDNumericOut &>(e);
}

template <class W>
void setPointSize9(W *w)
{
    QFont f = w->font();
    f.setPointSize(9);
    w->setFont(f);
}
} // namespace

TZDNumericOut::TZDNumericOut(QWidget *owner) : TZDElement(owner)
{
    InputKind = ikOutput;
    RecordSet = g_record;
    TypeNumber = tnNumericOut;
    TypeString = "ZDNumericOut";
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
    ValueEdit->installEventFilter(this);
    SendButton = new QPushButton(this);
    SendButton->setFocusPolicy(Qt::NoFocus);
    SendButton->raise();
    connect(SendButton, &QPushButton::clicked, this, [this] { SendValue(); });
    ButtonPicture = ZDPicture("ausgang4");

    CreateEditComp();
    CyclicRefresh = false;
    LayoutNow();
    ShowCreated();
}

TZDNumericOut::~TZDNumericOut() = default;

TZDElement *TZDNumericOut::CreateOnActiveSheet()
{
    return new TZDNumericOut(ZDHost() ? ZDHost()->ActiveSheetSurface() : nullptr);
}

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
        UnitWidth = TextWidthOf(QStr(Unit), UnitLabel->font());
        UnitLabel->setText(QStr(Unit));
    } else {
        UnitWidth = 0;
        UnitLabel->clear();
    }
    PanelResize();
}

void TZDNumericOut::SourceChanged()
{
    NameChanged();
}

void TZDNumericOut::PanelResize()
{
    if (!SendButton)
        return;
    const int fw = FrameWidth;
    const int W = width();
    const int H = height();
    const int cw = TextWidthOf(CaptionLabel->text(), CaptionLabel->font());
    CaptionLabel->setGeometry(fw + 3, fw + 3, cw, std::max(0, H - 2 * fw - 3));

    const int bh = std::max(0, H - 2 * fw);
    const int bw = bh;
    SendButton->setGeometry(W - fw - bw, fw, bw, bh);

    UnitLabel->setGeometry(W - fw - 3 - UnitWidth - bw, fw + 3, UnitWidth,
                           std::max(0, H - 2 * fw - 3));

    const int left = cw > 0 ? fw + 3 + cw + 5 : fw;
    const int editWidth = UnitWidth > 0 ? UnitLabel->x() - 5 - left : W - fw - bw - left;
    ValueEdit->setGeometry(left, fw, std::max(0, editWidth), bh);
    renewGlyph(bw);
}

void TZDNumericOut::renewGlyph(int buttonWidth)
{
    const int side = buttonWidth - 4;
    if (side <= 0 || ButtonPicture.isNull()) {
        ButtonGlyph = QImage();
        SendButton->setIcon(QIcon());
        return;
    }
    if (ButtonGlyph.width() == side && !SendButton->icon().isNull())
        return;
    ButtonGlyph = QImage(side, side, QImage::Format_RGB32);
    StretchSmooth(ButtonPicture, ButtonGlyph);
    QPixmap pix = QPixmap::fromImage(ButtonGlyph);
    pix.setMask(QBitmap::fromImage(
        ButtonGlyph.createMaskFromColor(ZDColor(GlyphTransparent).rgb(), Qt::MaskInColor)));
    SendButton->setIcon(QIcon(pix));
    SendButton->setIconSize(QSize(side, side));
}

TZDElement *TZDNumericOut::Clone()
{
    return CloneWith(&TZDNumericOut::CreateOnActiveSheet);
}

const TListingDesc *TZDNumericOut::GetListing()
{
    return ClassListing();
}

const TListingDesc *TZDNumericOut::ClassListing()
{
    return g_listing.get();
}

TFLSet *TZDNumericOut::ClassRecordSet()
{
    return g_record;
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
    for (QWidget *w : std::initializer_list<QWidget *>{ValueEdit, UnitLabel, CaptionLabel}) {
        w->setFont(f);
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, ZDColor(font.Color));
        pal.setColor(QPalette::Text, ZDColor(font.Color));
        w->setPalette(pal);
    }
    NameChanged();
    PanelResize();
    Realign();
}

int TZDNumericOut::SendValue()
{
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
    if (t.size() != 1)
        return false;
    const QChar c = t.at(0);
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
        || key.key() == Qt::Key_Backspace)
        return true;
    return !IntOnly
           && (c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('e')
               || c == QLatin1Char('E'));
}

bool TZDNumericOut::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ValueEdit || event->type() != QEvent::KeyPress)
        return TZDElement::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        SendValue();
        return true;
    }
    // Only keys that type a character are filtered; cursor keys, Delete and
    // shortcuts keep working as in any edit box.
    if (key->text().isEmpty() || key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        return false;
    return !acceptsKey(*key);
}

void TZDNumericOut::InitListing()
{
    if (g_listing)
        return; // texts are looked up when shown, so a language switch needs no rebuild
    g_listing = std::make_unique<TListingDesc>();
    TListingBuilder<TZDElement> b(*g_listing);
    using zdlist::T;
    b.Titel(T("uzdnumericout.snumotitel", "Numerische Ausgabe"));
    b.Linie();
    b.ZeichenUAuswahl(
        T("uzdcontrols.szdname", "Name"), T("uzdcontrols.szdshow", "zeigen"),
        [](const TZDElement &e) { return e.Denom; },
        [](TZDElement &e, const std::string &v) { e.SetDenom(v); },
        [](const TZDElement &e) { return out(e).ShowName; },
        [](TZDElement &e, bool v) { out(e).SetShowName(v); });
    b.AusgangUAuswahl(
        [](const TZDElement &e) { return e.Source; },
        [](TZDElement &e, const std::string &v) { e.SetSource(v); },
        [](const TZDElement &e) { return out(e).ShowSource; },
        [](TZDElement &e, bool v) { out(e).SetShowSource(v); });
    b.ZeichenUAuswahl(
        T("uzdcontrols.szdunit", "Einheit"), T("uzdcontrols.szdshow", "zeigen"),
        [](const TZDElement &e) { return out(e).Unit; },
        [](TZDElement &e, const std::string &v) { out(e).SetUnit(v); },
        [](const TZDElement &e) { return out(e).ShowUnit; },
        [](TZDElement &e, bool v) { out(e).SetShowUnit(v); });
    b.Linie();
    zdlist::Position(b);
    zdlist::Size(b);
    b.Linie();
    b.AuswahlFeld(
        T("uzdnumericout.snumonatval", "Nur Ganzzahlen"), {},
        [](const TZDElement &e) { return out(e).IntOnly; },
        [](TZDElement &e, bool v) { out(e).SetIntOnly(v); });
    b.Linie();
    b.Font(
        T("uzdcontrols.szdfont", "Schriftart"),
        [](const TZDElement &e) { return out(e).GetFont(); },
        [](TZDElement &e, const TFontDesc &v) { out(e).SetFont(v); });
    zdlist::BckGndColor(b);
    zdlist::FrameColor(b);
    zdlist::FrameWidth(b);
    b.Linie();
    b.Beschreibung(
        100, T("uzdnumericout.snumodescr",
               "Zur Ausgabe von Zahlenwerten an den angegebenen Kanal. Die Formatierung erfolgt "
               "als Zahlenwert (F). Bsp: Ausgang \"#5\" führt mit Eingabe von 12,3 zum Befehl "
               "\"#5F12,3;\""));
    b.Linie();
}

void TZDNumericOut::InitRecord()
{
    if (g_record)
        return;
    g_record = new TFLSet("ZDNUMERICOUT", []() -> void * {
        return static_cast<TZDElement *>(CreateOnActiveSheet());
    });
    TFLSet &s = *g_record;
    zdrec::Denom(s);
    zdrec::Source(s);
    s.String<TZDElement>(
        "unit", [](const TZDElement &e) { return out(e).Unit; },
        [](TZDElement &e, const std::string &v) { out(e).SetUnit(v); });
    zdrec::Position(s);
    zdrec::Size(s);
    s.Bool<TZDElement>(
        "showName", [](const TZDElement &e) { return out(e).ShowName; },
        [](TZDElement &e, bool v) { out(e).SetShowName(v); });
    s.Bool<TZDElement>(
        "showSource", [](const TZDElement &e) { return out(e).ShowSource; },
        [](TZDElement &e, bool v) { out(e).SetShowSource(v); });
    s.Bool<TZDElement>(
        "showUnit", [](const TZDElement &e) { return out(e).ShowUnit; },
        [](TZDElement &e, bool v) { out(e).SetShowUnit(v); });
    s.Bool<TZDElement>(
        "intOnly", [](const TZDElement &e) { return out(e).IntOnly; },
        [](TZDElement &e, bool v) { out(e).SetIntOnly(v); });
    s.Font<TZDElement>(
        "font", [](const TZDElement &e) { return out(e).GetFont(); },
        [](TZDElement &e, const TFontDesc &v) { out(e).SetFont(v); });
    zdrec::BckGndColor(s);
    zdrec::FrameColor(s);
    zdrec::FrameWidth(s);
    s.String<TZDElement>(
        "edittext", [](const TZDElement &e) { return out(e).EditText(); },
        [](TZDElement &e, const std::string &v) { out(e).SetEditText(v); });
}
