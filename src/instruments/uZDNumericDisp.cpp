#include "instruments/uZDNumericDisp.h"

#include <memory>

namespace {
std::unique_ptr<TListingDesc> g_listing;
// Record sets live for the whole run, like the global list they register in.
TFLSet *g_record = nullptr;
constexpr size_t MaxUnitLength = 10;

TZDNumericDisp &disp(TZDElement &e)
{
    return static_cast<TZDNumericDisp &>(e);
}
const TZDNumericDisp &disp(const TZDElement &e)
{
    return static_cast<const TZDNumericDisp &>(e);
}

QLabel *makeLabel(QWidget *parent, Qt::Alignment align)
{
    auto *label = new QLabel(parent);
    QFont f = label->font();
    f.setPointSize(16);
    label->setFont(f);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
} // namespace

TZDNumericDisp::TZDNumericDisp(QWidget *owner) : TZDElement(owner)
{
    InputKind = ikFormula;
    RecordSet = g_record;
    TypeNumber = tnNumericDisp;
    TypeString = "ZDNumericDisp";
    resize(200, 50);
    ValueLabel = makeLabel(this, Qt::AlignRight);
    ValueLabel->setText(QStringLiteral("0") + QChar(DecimalSeparator()) + QStringLiteral("00"));
    CaptionLabel = makeLabel(this, Qt::AlignLeft);
    CreateEditComp();
    CyclicRefresh = true;
    SetValue(0);
    Refresh();
    LayoutNow();
    ShowCreated();
}

TZDNumericDisp::~TZDNumericDisp() = default;

TZDElement *TZDNumericDisp::CreateOnActiveSheet()
{
    return new TZDNumericDisp(ZDHost() ? ZDHost()->ActiveSheetSurface() : nullptr);
}

void TZDNumericDisp::Refresh()
{
    const TZDValueState v = TakeValue();
    if (!v.IsNumeric)
        return;
    bool ok = false;
    const std::string text = FloatToStrOk(v.Value, ok);
    if (!ok)
        return;
    std::string shown = LimitDecimals(text, Decimals, FixedDecimals);
    if (ShowUnit)
        shown += Unit;
    ValueLabel->setText(QStr(shown));
}

void TZDNumericDisp::ResetValue()
{
    StoreValue(0);
    Refresh();
}

void TZDNumericDisp::NameChanged()
{
    std::string caption;
    if (ShowName && !Denom.empty())
        caption += Denom + "=";
    if (ShowSource && !Source.empty())
        caption += Source + "=";
    CaptionLabel->setText(QStr(caption));
    PanelResize();
}

void TZDNumericDisp::SourceChanged()
{
    NameChanged();
}

void TZDNumericDisp::PanelResize()
{
    if (!ValueLabel)
        return;
    const int fw = FrameWidth;
    const int w = TextWidthOf(CaptionLabel->text(), CaptionLabel->font());
    const int h = height() - 2 * fw;
    CaptionLabel->setGeometry(fw + 3, fw, w, h);
    ValueLabel->setGeometry(fw + w - 3, fw, std::max(0, width() - 2 * fw - w), h);
}

TZDElement *TZDNumericDisp::Clone()
{
    return CloneWith(&TZDNumericDisp::CreateOnActiveSheet);
}

const TListingDesc *TZDNumericDisp::GetListing()
{
    return ClassListing();
}

const TListingDesc *TZDNumericDisp::ClassListing()
{
    return g_listing.get();
}

TFLSet *TZDNumericDisp::ClassRecordSet()
{
    return g_record;
}

void TZDNumericDisp::SetShowName(bool on)
{
    ShowName = on;
    NameChanged();
    Realign();
}

void TZDNumericDisp::SetShowSource(bool on)
{
    ShowSource = on;
    NameChanged();
    Realign();
}

void TZDNumericDisp::SetShowUnit(bool on)
{
    ShowUnit = on;
    Refresh();
    Realign();
}

void TZDNumericDisp::SetUnit(const std::string &text)
{
    Unit = CutText(text, MaxUnitLength);
    Refresh();
    Realign();
}

void TZDNumericDisp::SetDecimals(int value)
{
    Decimals = value;
    SetValue(Value());
    Refresh();
    Realign();
}

void TZDNumericDisp::SetFixedDecimals(bool on)
{
    FixedDecimals = on;
    Refresh();
    Realign();
}

TFontDesc TZDNumericDisp::GetFont() const
{
    return DescOfFont(ValueLabel->font(), m_fontColor);
}

void TZDNumericDisp::SetFont(const TFontDesc &font)
{
    m_fontColor = font.Color;
    const QFont f = FontOfDesc(font);
    for (QLabel *label : {ValueLabel, CaptionLabel}) {
        label->setFont(f);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, ZDColor(font.Color));
        label->setPalette(pal);
    }
    PanelResize();
    Realign();
}

QString TZDNumericDisp::CaptionText() const
{
    return CaptionLabel->text();
}

QString TZDNumericDisp::ValueText() const
{
    return ValueLabel->text();
}

void TZDNumericDisp::InitListing()
{
    if (g_listing)
        return; // texts are looked up when shown, so a language switch needs no rebuild
    g_listing = std::make_unique<TListingDesc>();
    TListingBuilder<TZDElement> b(*g_listing);
    using zdlist::T;
    b.Titel(T("uzdnumericdisp.snumititel", "Numerische Digitalanzeige"));
    b.Linie();
    b.ZeichenUAuswahl(
        T("uzdcontrols.szdname", "Name"), T("uzdcontrols.szdshow", "zeigen"),
        [](const TZDElement &e) { return e.Denom; },
        [](TZDElement &e, const std::string &v) { e.SetDenom(v); },
        [](const TZDElement &e) { return disp(e).ShowName; },
        [](TZDElement &e, bool v) { disp(e).SetShowName(v); });
    b.EingangUAuswahl(
        [](const TZDElement &e) { return e.Source; },
        [](TZDElement &e, const std::string &v) { e.SetSource(v); },
        [](const TZDElement &e) { return disp(e).ShowSource; },
        [](TZDElement &e, bool v) { disp(e).SetShowSource(v); });
    b.ZeichenUAuswahl(
        T("uzdcontrols.szdunit", "Einheit"), T("uzdcontrols.szdshow", "zeigen"),
        [](const TZDElement &e) { return disp(e).Unit; },
        [](TZDElement &e, const std::string &v) { disp(e).SetUnit(v); },
        [](const TZDElement &e) { return disp(e).ShowUnit; },
        [](TZDElement &e, bool v) { disp(e).SetShowUnit(v); });
    b.Linie();
    zdlist::Position(b);
    zdlist::Size(b);
    b.Linie();
    b.IntFeld(
        T("uzdnumericdisp.snumidecimal", "Nachkommastellen"),
        [](const TZDElement &e) { return disp(e).Decimals; },
        [](TZDElement &e, int v) { disp(e).SetDecimals(v); });
    b.AuswahlFeld(
        T("uzdnumericdisp.snumifixeddecim", "Feste Kommastellen"), {},
        [](const TZDElement &e) { return disp(e).FixedDecimals; },
        [](TZDElement &e, bool v) { disp(e).SetFixedDecimals(v); });
    b.Linie();
    b.Font(
        T("uzdcontrols.szdfont", "Schriftart"),
        [](const TZDElement &e) { return disp(e).GetFont(); },
        [](TZDElement &e, const TFontDesc &v) { disp(e).SetFont(v); });
    zdlist::BckGndColor(b);
    zdlist::FrameColor(b);
    zdlist::FrameWidth(b);
    b.Linie();
    b.Beschreibung(
        140, T("uzdnumericdisp.snumidescr",
               "Zeigt Zahlenwert numerisch an, der sich aus der in Eingang definierten "
               "Berechnungsvorschrift bestimmt. Eingangswerte müssen als Zahlenwert (\"F\") "
               "formatiert sein \nBsp: Eingang \"#5+1\" führt mit Befehl \"#5F12,3;\" zur "
               "Anzeige \"13,3\""));
    b.Linie();
}

void TZDNumericDisp::InitRecord()
{
    if (g_record)
        return;
    g_record = new TFLSet("ZDNUMERICDISP", []() -> void * {
        return static_cast<TZDElement *>(CreateOnActiveSheet());
    });
    TFLSet &s = *g_record;
    zdrec::Denom(s);
    zdrec::Source(s);
    s.String<TZDElement>(
        "unit", [](const TZDElement &e) { return disp(e).Unit; },
        [](TZDElement &e, const std::string &v) { disp(e).SetUnit(v); });
    zdrec::Position(s);
    zdrec::Size(s);
    s.Bool<TZDElement>(
        "showName", [](const TZDElement &e) { return disp(e).ShowName; },
        [](TZDElement &e, bool v) { disp(e).SetShowName(v); });
    s.Bool<TZDElement>(
        "showSource", [](const TZDElement &e) { return disp(e).ShowSource; },
        [](TZDElement &e, bool v) { disp(e).SetShowSource(v); });
    s.Bool<TZDElement>(
        "showUnit", [](const TZDElement &e) { return disp(e).ShowUnit; },
        [](TZDElement &e, bool v) { disp(e).SetShowUnit(v); });
    s.Integer<TZDElement>(
        "decimal", [](const TZDElement &e) { return disp(e).Decimals; },
        [](TZDElement &e, int v) { disp(e).SetDecimals(v); });
    s.Bool<TZDElement>(
        "fixedDecimal", [](const TZDElement &e) { return disp(e).FixedDecimals; },
        [](TZDElement &e, bool v) { disp(e).SetFixedDecimals(v); });
    s.Font<TZDElement>(
        "font", [](const TZDElement &e) { return disp(e).GetFont(); },
        [](TZDElement &e, const TFontDesc &v) { disp(e).SetFont(v); });
    zdrec::BckGndColor(s);
    zdrec::FrameColor(s);
    zdrec::FrameWidth(s);
}
