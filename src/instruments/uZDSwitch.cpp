// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDSwitch.h"

#include <algorithm>

#include "qtedge/uQtEdge.h"

namespace {
using D = TZDSwitch;

// Each Field ties a record and listing key to a getter and a setter; the setters relayout the bar
// or resend the caption, so reading a record goes through the same paths as editing.
const auto fShowDenom = Field<bool, D>("showDenom", &D::ShowDenom, &D::SetShowDenom);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
// The index in EnumNames is the stored value: 0 is a horizontal row, 1 a vertical column, matching
// Orientation().
const auto fOrientation = [] {
    auto f = Field<int, D>("orientation", &D::Orientation, &D::SetOrientation);
    f.EnumNames = {"horz", "vert"};
    return f;
}();
// The names follow TSwitchMode in order: 0 xor, 1 switchbar, 2 dipSwitch.
const auto fMode = [] {
    auto f = Field<int, D>("mode", &D::Mode, &D::SetMode);
    f.EnumNames = {"xor", "switchbar", "dipSwitch"};
    return f;
}();
const auto fSwitchQty = Field<int, D>("switchQty", &D::SwitchQty, &D::SetSwitchQty);
const auto fFont = Field<TFontDesc, D>("font", &D::GetFont, &D::SetFont);

// The captions of the switches in use are written and shown.
const auto gCaptions = Group<std::string, D>("caption#", 0, D::MaxSwitches - 1, &D::Caption,
                                             &D::SetCaption)
                           .OnlyWhile([](const D &d, int i) { return i < d.SwitchQty; });
} // namespace

TZDSwitch::TZDSwitch(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikOutput;
    resize(120, 50);
    SetBckGndColor(0xEEEEEE);

    CaptionLabel = new QLabel(this);
    CaptionLabel->hide();
    // All MaxSwitches switches are made up front and only shown or hidden later, so Switches never
    // holds a null after the constructor; at first only the first SwitchQty (2) are visible.
    for (int i = 0; i < MaxSwitches; ++i) {
        auto *s = new TSwitch(this);
        s->Tag = i;
        s->setVisible(i < SwitchQty);
        // The lambda captures the index, so each switch's click reaches SwitchClick with its own
        // position.
        connect(s, &TSwitch::Clicked, this, [this, i] { SwitchClick(i); });
        Switches[static_cast<size_t>(i)] = s;
    }
    Switches[0]->SetCaption(QResStr("uzdswitch.soff", "Aus"));
    // Switch 0 starts pressed to match Selected, which starts at 0, so the first xor click on
    // another switch releases it.
    Switches[0]->SetPressed(true);
    Switches[1]->SetCaption(QResStr("uzdswitch.son", "Ein"));

    CyclicRefresh = false;
}

TZDSwitch::~TZDSwitch() = default;

void TZDSwitch::NameChanged()
{
    std::string caption;
    // The caption takes one of four forms: "Denom=Source", "Denom", "=Source" or empty when
    // neither is shown.
    if (ShowDenom && ShowSource)
        caption = Denom + "=" + Source;
    else if (ShowDenom)
        caption = Denom;
    else if (ShowSource)
        caption = "=" + Source;
    CaptionLabel->setText(QStr(caption));
    PanelResize();
}

void TZDSwitch::PanelResize()
{
    // Layout calls that come before the constructor has filled the array find nulls in Switches;
    // the last slot is the one filled last.
    if (!Switches[MaxSwitches - 1])
        return;
    const int fw = FrameWidth;
    int c = 0;
    if (ShowSource || ShowDenom) {
        const QFont &f = CaptionLabel->font();
        CaptionLabel->setGeometry(fw + 4, fw + 2, TextWidthOf(CaptionLabel->text(), f),
                                  TextHeightOf(f));
        CaptionLabel->show();
        c = TextHeightOf(f) + 4;
    } else {
        CaptionLabel->hide();
    }
    // Changing the height by the caption's change keeps the switch area the same: a caption 14
    // pixels high gives c = 18, and the panel grows by 18.
    if (c != CaptionHeight) {
        // Stored first: the height change lays the bar out again from here.
        const int grow = c - CaptionHeight;
        CaptionHeight = c;
        SetHeight(height() + grow);
    }

    const int t = fw + CaptionHeight;
    const int aw = std::max(0, width() - 2 * fw);
    const int ah = std::max(0, height() - CaptionHeight - 2 * fw);
    const int along = Vertical ? ah : aw;
    // Pixels are split as evenly as possible, the first `wider` switches taking one more: width
    // 120, frame 1 and three switches give 118 = 40 + 39 + 39.
    const int each = along / SwitchQty;
    const int wider = along % SwitchQty;
    int at = Vertical ? t : fw;
    for (int i = 0; i < MaxSwitches; ++i) {
        TSwitch *s = Switches[static_cast<size_t>(i)];
        // Switches beyond SwitchQty are hidden, not deleted, so their captions survive a shrink
        // and return on a grow.
        if (i >= SwitchQty) {
            s->hide();
            continue;
        }
        const int len = each + (i < wider ? 1 : 0);
        if (Vertical)
            s->setGeometry(fw, at, aw, len);
        else
            s->setGeometry(at, t, len, ah);
        at += len;
        s->show();
    }
}

void TZDSwitch::SetShowSource(bool on)
{
    ShowSource = on;
    NameChanged();
    Realign();
}

void TZDSwitch::SetShowDenom(bool on)
{
    ShowDenom = on;
    NameChanged();
    Realign();
}

void TZDSwitch::SetSwitchQty(int32_t qty)
{
    // Counts outside 1..MaxSwitches are pulled in, so 0 becomes 1 and 15 becomes 10; this also
    // keeps the division in PanelResize away from zero.
    SwitchQty = std::clamp(qty, 1, static_cast<int32_t>(MaxSwitches));
    PanelResize();
    ListingRefresh();
    Realign();
}

std::string TZDSwitch::Caption(int index) const
{
    // Indices outside the array give an empty caption and writes to them are ignored.
    if (index < 0 || index >= MaxSwitches)
        return {};
    return StdStr(Switches[static_cast<size_t>(index)]->Caption());
}

void TZDSwitch::SetCaption(int index, const std::string &text)
{
    if (index < 0 || index >= MaxSwitches)
        return;
    Switches[static_cast<size_t>(index)]->SetCaption(QStr(text));
    Realign();
}

void TZDSwitch::SetOrientation(int32_t orientation)
{
    const bool vertical = orientation == 1;
    // Setting the same orientation again does nothing, so no resize happens.
    if (vertical == Vertical)
        return;
    Vertical = vertical;
    // Each switch keeps its size; the row becomes a column or the other way round.
    const int fw = FrameWidth;
    // Switch 0's size stands for all of them: with frame 1, switches 40 by 48 and three of them,
    // turning vertical gives width 42 and height 146 plus the caption.
    const int sw = Switches[0]->width();
    const int sh = Switches[0]->height();
    const int w = vertical ? 2 * fw + sw : 2 * fw + SwitchQty * sw;
    const int h = vertical ? 2 * fw + SwitchQty * sh + CaptionHeight : 2 * fw + sh + CaptionHeight;
    SetWidth(w);
    SetHeight(h);
    PanelResize();
    Realign();
    // The edit hooks can be absent, so the marks are updated only when they exist.
    if (ZDEditHooks())
        ZDEditHooks()->UpdateMarks();
    ListingRefresh();
}

void TZDSwitch::SetMode(int32_t mode)
{
    // Values outside 0..2 are clamped, so any stored mode lands on one of the three cases below.
    Mode = std::clamp(mode, static_cast<int32_t>(smXor), static_cast<int32_t>(smDip));
    Realign();
}

TFontDesc TZDSwitch::GetFont() const
{
    // The font is read from switch 0; SetFont gives every switch the same font and color, so any
    // one stands for all.
    return DescOfFont(Switches[0]->font(), Switches[0]->FontColor());
}

void TZDSwitch::SetFont(const TFontDesc &font)
{
    const QFont f = FontOfDesc(font);
    for (TSwitch *s : Switches) {
        s->setFont(f);
        s->SetFontColor(font.Color);
    }
    Realign();
}

int TZDSwitch::SwitchClick(int index)
{
    // Clicks on hidden switches, or out of range, send nothing and return 0.
    if (index < 0 || index >= SwitchQty)
        return 0;
    TSwitch *s = Switches[static_cast<size_t>(index)];
    std::string value;
    switch (Mode) {
    case smXor:
        // In xor mode a click on the switch already selected sends nothing.
        if (index == Selected)
            return 0;
        if (Selected >= 0 && Selected < MaxSwitches)
            Switches[static_cast<size_t>(Selected)]->SetPressed(false);
        Selected = index;
        s->SetPressed(true);
        value = std::to_string(index);
        break;
    case smSwitchBar:
        s->SetPressed(!s->Pressed());
        // Index and new state are joined: pressing switch 2 on gives "21", off gives "20".
        value = std::to_string(index) + (s->Pressed() ? "1" : "0");
        break;
    default: {
        s->SetPressed(!s->Pressed());
        int32_t bits = 0;
        // The pressed switches sum as powers of two: switches 0 and 2 pressed give 1 + 4 = 5.
        for (int j = 0; j < SwitchQty; ++j)
            if (Switches[static_cast<size_t>(j)]->Pressed())
                bits += 1 << j;
        value = std::to_string(bits);
        break;
    }
    }
    // The value built above is handed over through a callback that fills the text and reports
    // true; SendSequence's result is what this method returns.
    return SendSequence(
        *this,
        [&value](std::string &text) {
            text = value;
            return true;
        },
        false);
}

void TZDSwitch::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    b.Titel(T("uzdswitch.sswititel", "Schalterleiste"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), T("uzdcontrols.szdshow", "zeigen"),
                      zdfield::Denom(), fShowDenom);
    b.AusgangUAuswahl(zdfield::Source(), fShowSource);
    b.Linie();
    b.Auswahlbox(T("uzdcontrols.szdorient", "Ausrichtung"),
                 {T("uzdcontrols.szdhorz", "Horizontal"), T("uzdcontrols.szdvert", "Vertikal")},
                 fOrientation);
    b.Auswahlbox(T("uzdcontrols.szdmodus", "Modus"),
                 {T("uzdswitch.sswixor", "XOR - Radioleiste"),
                  T("uzdswitch.sswiswibar", "Schalterleiste"),
                  T("uzdswitch.sswidip", "DIP-Schalter")},
                 fMode);
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.IntFeld(T("uzdswitch.sswiquanty", "Schaltflächen"), fSwitchQty);
    b.Each(gCaptions, [&b](const auto &caption, int i) -> TEntryDesc & {
        TResText label = T("uzdswitch.sswibeschr", "Beschriftung");
        // Each caption label carries the index it sends in xor mode, e.g. " (=3)" for the fourth
        // switch.
        label.Suffix = " (=" + std::to_string(i) + ")";
        return b.Zeichenfeld(std::move(label), caption);
    });
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), fFont);
    b.BckGndColor();
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        450,
        T("uzdswitch.sswidescr",
          "Schalterleiste mit 1 bis 10 Schaltelementen. Es sind drei unterschiedliche Modi "
          "möglich:\r1. Im XOR-Modus ist immer nur ein Schalter gedrückt, wird ein anderer "
          "Schalter gedrückt, löst sich automatisch der zuvor gedrückte. In diesem Modus wird "
          "der Index (0..9) als Wert an die Schnittstelle geschickt. Zum Beispiel mit #5 als "
          "Ausgang ergibt sich der Befehl #5F2; wenn der dritte Schalter von links (bzw. oben) "
          "gedrückt wurde.\r2. Im Modus \"Schaltleiste\" können auch mehrere Schalter "
          "gleichzeitig gedrückt sein. Beim Drücken wird die Schalternummer gefolgt vom Zustand "
          "(0 oder 1) gesendet. Bei Drücken des dritten Schalters ergibt sich #5F20;, wenn er "
          "zuvor schon gedrückt war, ansonsten #5F21; (ist nun gedrückt).\r3. Beim Modus "
          "DIP-Schalter können ebenfalls mehrere Schalter gleichzeitig gedrückt sein. Der "
          "Schalterindex wird binär interpretiert (2 hoch Index) und bei Druck einer Taste "
          "gesendet. Bei gedrückten Tasten 0 und 2 ergibt sich der Wert 5 (=1+4) für den "
          "Ausgang (z.B. #5F5;)."));
    b.Linie();
}

void TZDSwitch::DescribeRecord(TZDRecord<D> &r)
{
    // fSwitchQty comes before gCaptions, whose OnlyWhile filter reads SwitchQty.
    r.Add(zdfield::Denom(), zdfield::Source(), fShowDenom, fShowSource, fOrientation, fMode,
          zdfield::Position(), zdfield::Size(), fSwitchQty,
          gCaptions, fFont, zdfield::BckGndColor(), zdfield::FrameColor(),
          zdfield::FrameWidth());
}
