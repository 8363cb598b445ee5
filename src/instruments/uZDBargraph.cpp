// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDBargraph.h"

#include <algorithm>
#include <cmath>

#include "core/uFrames.h"
#include "instruments/uZDDrawing.h"

namespace {
// SetUnit cuts the unit text to this many characters. The unit follows the number in both range
// labels.
constexpr size_t MaxUnitLength = 10;
// SetOutSource cuts the output formula's source text to this many characters.
constexpr size_t MaxSourceLength = 255;
// Far beyond any sheet; keeps label positions computed from odd clearances in int.
constexpr int64_t FarAway = 1000000;
using D = TZDBargraph;

// Label positions are worked out in 64 bits from sizes and clearances, then narrowed here before
// move(). For example, a sum of 3000000000 becomes 1000000, and -5 stays -5.
int clampInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, -FarAway, FarAway));
}

// Builds an int field the same way Field does, then attaches the names its values carry.
TZDField<D, int> enumField(std::string key, int (D::*get)() const, void (D::*set)(int),
                           std::vector<std::string> names)
{
    auto f = Field<int, D>(std::move(key), get, set);
    f.EnumNames = std::move(names);
    return f;
}

// The fields of the class, each described once for the record and the listing.
const auto fInSource = Field<std::string, D>("inSource", &D::Source, &D::SetSource);
const auto fOutSource = Field<std::string, D>("outSource", &D::OutSource, &D::SetOutSource);
const auto fUnit = Field<std::string, D>("unit", &D::Unit, &D::SetUnit);
const auto fShowName = Field<bool, D>("showName", &D::ShowName, &D::SetShowName);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
const auto fShowUnit = Field<bool, D>("showUnit", &D::ShowUnit, &D::SetShowUnit);
const auto fMode = enumField("mode", &D::GetMode, &D::SetMode, {"in", "out", "inOut"});
const auto fOrientation = enumField("orientation", &D::GetOrientation, &D::SetOrientation,
                                    {"horz", "vert"});
const auto fShowMarks = Field<bool, D>("showMarks", &D::ShowMarks, &D::SetShowMarks);
const auto fMinScale = Field<double, D>("minScale", &D::MinScale, &D::SetMinScale);
const auto fMaxScale = Field<double, D>("maxScale", &D::MaxScale, &D::SetMaxScale);
// Fields stored on the graph are read through a lambda because TZDBargraph has no getter for them.
// Writes go through the instrument's setter so that the graph is repainted.
const auto fStepQty = Field<int, D>(
    "stepQty", [](const D &d) { return d.Graph->StepQty; }, &D::SetStepQty);
const auto fStepClearance = Field<int, D>(
    "stepClearance", [](const D &d) { return d.Graph->StepClearance; }, &D::SetStepClearance);
// The clearance pair is stored as Graph->ClearX and Graph->ClearY and is packed into one TIntXY
// for the field.
const auto fClearance = Field<TIntXY, D>("clearance", &D::GetClearance, &D::SetClearance);
const auto fEffectA = Field<bool, D>(
    "effectA", [](const D &d) { return d.Graph->EffectA; }, &D::SetEffectA);
const auto fEffectB = Field<bool, D>(
    "effectB", [](const D &d) { return d.Graph->EffectB; }, &D::SetEffectB);
const auto fScaleBckGndColor = Field<uint32_t, D>(
    "scaleBckGndColor", [](const D &d) { return d.Graph->ScaleBckGndColor; },
    &D::SetScaleBckGndColor);
const auto fLightColor = Field<uint32_t, D>(
    "lightColor", [](const D &d) { return d.Graph->LightColor; }, &D::SetLightColor);
const auto fDarkColor = Field<uint32_t, D>(
    "darkColor", [](const D &d) { return d.Graph->DarkColor; }, &D::SetDarkColor);

} // namespace

// ---- the instrument --------------------------------------------------------------

TZDBargraph::TZDBargraph(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormula;
    resize(50, 100);
    SetBckGndColor(0xA6A6A6);

    // MaxLabel is made last. nameRowUpdate, markUpdate and PanelResize return at once while it is
    // null, so any layout call that comes before it is skipped.
    Graph = new TBargraph(this);
    NameLabel = MakeRowLabel(this, Qt::AlignLeft);
    MinLabel = MakeRowLabel(this, Qt::AlignLeft);
    MaxLabel = MakeRowLabel(this, Qt::AlignRight);

    // The output channel is a second formula with its own source (OutSource) and type string.
    // SendPosition sends through it.
    Out = AddFormula(false);
    Out->InputKind = ikOutput;
    Out->TypeString = "ZDBarGraph.Out";

    // On DragLeftBar the bar is set back to the position of the current value.
    connect(Graph, &TBargraph::DragLeftBar, this,
            [this] { Graph->SetPosition(ValueToPos(Value())); });
    // When the drag is released, the dragged fraction is turned into a value and sent.
    connect(Graph, &TBargraph::DragReleased, this, [this](double f) { SendPosition(f); });

    CyclicRefresh = true;
    // Runs once every part exists. It lays out the name row, the range labels and the graph.
    nameRowUpdate();
}

TZDBargraph::~TZDBargraph() = default;

// ---- values ----------------------------------------------------------------------

void TZDBargraph::SetValue(double number)
{
    // A pure output shows only what the user dragged.
    if (Graph->Mode.load() == bmOut)
        return;
    // In the in and inOut modes the value is stored as usual. Refresh moves the bar from it.
    TZDElement::SetValue(number);
}

void TZDBargraph::Refresh()
{
    // Only a numeric value moves the bar. Any other value leaves it where it was.
    const TZDValueState v = TakeValue();
    if (v.IsNumeric)
        Graph->SetPosition(ValueToPos(v.Value));
}

void TZDBargraph::ResetValue()
{
    // Stores 0 and shows it at once. With the default range of 0 to 100 the bar is then empty.
    StoreValue(0);
    Refresh();
}

// Maps linearly and does not clamp. With a range of 0 to 100, v = 25 gives 0.25 and v = 150 gives
// 1.5. If MaxScale is below MinScale the span is negative and the mapping runs backwards.
double TZDBargraph::ValueToPos(double v) const
{
    const double span = MaxScale - MinScale;
    // A range of one point: values above it fill the bar, all others leave it empty.
    if (span == 0)
        return v > MinScale ? 1.0 : 0.0;
    return (v - MinScale) / span;
}

// The inverse of ValueToPos. With a range of 0 to 100, f = 0.25 gives 25.
double TZDBargraph::PosToValue(double f) const
{
    return MinScale + f * (MaxScale - MinScale);
}

// The value is stored before it is sent, so Value() and the next Refresh agree with the dragged
// position. The builder declines a non-finite value, and SendSequence's result is returned.
int TZDBargraph::SendPosition(double f)
{
    const double value = PosToValue(f);
    StoreValue(value);
    return SendSequence(
        *Out,
        [value](std::string &text) {
            // A value without a number form would go out as a frame no peer can read.
            if (!std::isfinite(value))
                return false;
            text = FloatToFrameText(value);
            return true;
        },
        false);
}

TCompileState TZDBargraph::CompileState() const
{
    // The mode chooses what gets compiled. The in mode compiles only the instrument's own formula,
    // the out mode only Out, and inOut both.
    switch (GetMode()) {
    case bmIn:
        return TZDElement::CompileState();
    case bmOut:
        return CompileStateOf({{Out, true}});
    default:
        // SetMode only accepts values from bmIn to bmInOut, so only bmInOut normally reaches this
        // line.
        return CompileStateOf({{this, false}, {Out, false}});
    }
}

// ---- layout ----------------------------------------------------------------------

void TZDBargraph::NameChanged()
{
    nameRowUpdate();
}

void TZDBargraph::SourceChanged()
{
    nameRowUpdate();
}

// Builds the name row text from Denom and then " =" + Source. For example, name "Temp" and source
// "A1" give "Temp =A1", and source alone gives " =A1". LabelsHeight is set before PanelResize,
// which uses it for the bar's top.
void TZDBargraph::nameRowUpdate()
{
    if (!MaxLabel)
        return;
    if (ShowName || ShowSource) {
        std::string text;
        if (ShowName)
            text += Denom;
        if (ShowSource)
            text += " =" + Source;
        NameLabel->setText(QStr(text));
        LabelsHeight = TextHeightOf(NameLabel->font());
        NameLabel->resize(NameLabel->width(), LabelsHeight);
        NameLabel->show();
    } else {
        LabelsHeight = 0;
        NameLabel->hide();
    }
    markUpdate();
    PanelResize();
}

// The labels are filled and measured even when the marks are hidden. SetShowMarks needs
// MarkLabelWidth and MarkLabelHeight to grow the panel before they are shown.
void TZDBargraph::markUpdate()
{
    if (!MaxLabel)
        return;
    auto caption = [this](double v) {
        bool ok = false;
        // The success flag is not checked, and the text is used as returned.
        std::string text = FloatToStrOk(v, ok);
        if (ShowUnit)
            text += Unit;
        return QStr(text);
    };
    for (auto [label, v] : {std::pair{MinLabel, MinScale}, std::pair{MaxLabel, MaxScale}}) {
        const QString text = caption(v);
        label->setText(text);
        label->resize(TextWidthOf(text, label->font()), TextHeightOf(label->font()));
    }
    // The 6 is a gap beside the wider of the two labels.
    MarkLabelWidth = std::max(MinLabel->width(), MaxLabel->width()) + 6;
    MarkLabelHeight = TextHeightOf(MinLabel->font());
    if (!ShowMarks) {
        MarksWidth = 0;
        MarksHeight = 0;
        MinLabel->hide();
        MaxLabel->hide();
        return;
    }
    MarksWidth = MarkLabelWidth;
    MarksHeight = MarkLabelHeight;
    MinLabel->show();
    // The sums are done in 64 bits, so large clearances cannot overflow before clampInt narrows
    // them.
    const int64_t fw = FrameWidth;
    const int64_t W = width();
    const int64_t H = height();
    const int64_t clearX = Graph->ClearX;
    const int64_t clearY = Graph->ClearY;
    bool maxFits = false;
    // On a vertical bar the labels sit to its right. Min sits near the bottom and max near the
    // top, each moved 4 pixels toward the bar's ends.
    if (Graph->Vertical) {
        MinLabel->move(clampInt(Graph->width() + fw + 2),
                       clampInt(H - fw - clearY - MaxLabel->height() + 4));
        MaxLabel->move(MinLabel->x(), clampInt(Graph->y() + clearY - 4));
        // Max is shown only if the bar leaves room for two labels. For example, height 100, clearY
        // 5 and label height 15 give 100 - 10 - 30 - 2 = 58, so it is shown.
        maxFits = Graph->height() - 2 * clearY - 2 * MinLabel->height() - 2 >= 0;
    } else {
        MinLabel->move(clampInt(clearX + fw), Graph->y() + Graph->height());
        MaxLabel->move(clampInt(W - fw - clearX - MaxLabel->width()), MinLabel->y());
        // On a horizontal bar both labels sit side by side under it. For example, W 50, fw 2,
        // clearX 3 and label widths 20 and 25 give 50 - 6 - 4 - 45 - 4 = -9, so max is hidden.
        maxFits = W - 2 * clearX - 2 * fw - MinLabel->width() - MaxLabel->width() - 4 >= 0;
    }
    MaxLabel->setVisible(maxFits);
}

// The name row goes at the top. The bar fills the rest, less room for the marks on the right
// (vertical) or at the bottom (horizontal). markUpdate comes last because the label positions
// depend on the graph's new geometry.
void TZDBargraph::PanelResize()
{
    if (!MaxLabel)
        return;
    const int fw = FrameWidth;
    const int W = width();
    const int H = height();
    // Without a name row the bar starts right at the frame. With one, it starts LabelsHeight + 5
    // pixels lower.
    const int top = LabelsHeight == 0 ? fw : fw + LabelsHeight + 5;
    NameLabel->setGeometry(fw + 6, fw + 3, std::max(0, W - 2 * fw - 6), LabelsHeight);
    if (Graph->Vertical)
        Graph->setGeometry(fw, top, std::max(0, W - 2 * fw - MarksWidth),
                           std::max(0, H - top - fw));
    else
        Graph->setGeometry(fw, top, std::max(0, W - 2 * fw),
                           std::max(0, H - top - fw - MarksHeight));
    markUpdate();
}

void TZDBargraph::afterShapeChange()
{
    Realign();
    if (ZDEditHooks())
        ZDEditHooks()->UpdateMarks();
    ListingRefresh();
}

void TZDBargraph::repaintGraph()
{
    Graph->update();
    Realign();
}

// ---- set operations --------------------------------------------------------------

void TZDBargraph::SetShowName(bool on)
{
    // The name row stays while either flag is on. The panel height changes only when the other
    // flag is off, so with ShowSource on, toggling ShowName keeps the height.
    if (on == ShowName)
        return;
    ShowName = on;
    // The name row is shared with the formula; it comes and goes with the first of them.
    if (!ShowSource) {
        const int h = TextHeightOf(NameLabel->font());
        SetHeight(height() + (on ? h : -h));
    }
    nameRowUpdate();
    afterShapeChange();
}

void TZDBargraph::SetShowSource(bool on)
{
    if (on == ShowSource)
        return;
    ShowSource = on;
    if (!ShowName) {
        const int h = TextHeightOf(NameLabel->font());
        SetHeight(height() + (on ? h : -h));
    }
    nameRowUpdate();
    afterShapeChange();
}

void TZDBargraph::SetShowUnit(bool on)
{
    // There is no early return, and the unit changes only the range label texts.
    ShowUnit = on;
    nameRowUpdate();
    Realign();
}

void TZDBargraph::SetUnit(const std::string &text)
{
    Unit = CutText(text, MaxUnitLength);
    nameRowUpdate();
    Realign();
}

void TZDBargraph::SetShowMarks(bool on)
{
    if (on == ShowMarks)
        return;
    // Uses the label size that the last markUpdate measured, so the bar keeps its size while the
    // panel grows or shrinks.
    ShowMarks = on;
    // The labels get room of their own; the bar keeps its size.
    if (Graph->Vertical)
        SetWidth(width() + (on ? MarkLabelWidth : -MarkLabelWidth));
    else
        SetHeight(height() + (on ? MarkLabelHeight : -MarkLabelHeight));
    nameRowUpdate();
    afterShapeChange();
}

void TZDBargraph::SetMinScale(double v)
{
    // Nothing keeps MinScale below MaxScale. An equal pair takes ValueToPos's one-point branch.
    MinScale = v;
    markUpdate();
    PanelResize();
    repaintGraph();
}

void TZDBargraph::SetMaxScale(double v)
{
    MaxScale = v;
    markUpdate();
    PanelResize();
    repaintGraph();
}

std::string TZDBargraph::OutSource() const
{
    // Without an output channel the source reads as empty.
    return Out ? Out->Source : std::string();
}

void TZDBargraph::SetOutSource(const std::string &text)
{
    if (!Out)
        return;
    Out->Source = CutText(text, MaxSourceLength);
    Realign();
}

int TZDBargraph::GetMode() const
{
    return Graph->Mode.load();
}

void TZDBargraph::SetMode(int mode)
{
    // Values out of range are ignored and leave the mode unchanged.
    if (mode < bmIn || mode > bmInOut)
        return;
    // The mode is read and written through load() and store().
    Graph->Mode.store(mode);
    // The formula entries of the panel follow the mode.
    ListingRefresh();
    Realign();
}

int TZDBargraph::GetOrientation() const
{
    return Graph->Vertical ? 1 : 0;
}

void TZDBargraph::SetOrientation(int orientation)
{
    // Orientation values other than 0 and 1 are ignored.
    if (orientation == 0 || orientation == 1)
        SetVertical(orientation == 1);
}

void TZDBargraph::SetVertical(bool on)
{
    if (on == Graph->Vertical)
        return;
    const int fw = FrameWidth;
    const int gw = Graph->width();
    const int gh = Graph->height();
    Graph->Vertical = on;
    // The bar turns about its corner: its length and thickness trade places.
    const int w = on ? 2 * fw + gh + MarksWidth : 2 * fw + gh;
    const int h = on ? 2 * fw + LabelsHeight + gw : 2 * fw + LabelsHeight + gw + MarksHeight;
    // Each side is clamped to the range 0 to 9000 before the resize.
    constexpr int maxSide = 9000;
    resize(std::clamp(w, 0, maxSide), std::clamp(h, 0, maxSide));
    nameRowUpdate();
    LayoutNow();
    Graph->update();
    afterShapeChange();
}

void TZDBargraph::SetStepQty(int n)
{
    // The step count is passed on as given, with no range check.
    Graph->StepQty = n;
    repaintGraph();
}

void TZDBargraph::SetStepClearance(int g)
{
    Graph->StepClearance = g;
    repaintGraph();
}

TIntXY TZDBargraph::GetClearance() const
{
    return TIntXY{Graph->ClearX, Graph->ClearY};
}

void TZDBargraph::SetClearance(TIntXY c)
{
    Graph->ClearX = c.X;
    Graph->ClearY = c.Y;
    // The range labels are placed by the clearances too.
    markUpdate();
    repaintGraph();
}

void TZDBargraph::SetEffectA(bool on)
{
    Graph->EffectA = on;
    repaintGraph();
}

void TZDBargraph::SetEffectB(bool on)
{
    Graph->EffectB = on;
    repaintGraph();
}

void TZDBargraph::SetScaleBckGndColor(uint32_t c)
{
    Graph->ScaleBckGndColor = c;
    repaintGraph();
}

void TZDBargraph::SetLightColor(uint32_t c)
{
    Graph->LightColor = c;
    repaintGraph();
}

void TZDBargraph::SetDarkColor(uint32_t c)
{
    Graph->DarkColor = c;
    repaintGraph();
}

// ---- descriptions ----------------------------------------------------------------

void TZDBargraph::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    // The caption "zeigen" is shared by every show checkbox below.
    const TResText show = T("uzdcontrols.szdshow", "zeigen");
    b.Titel(T("uzdbargraph.sbartitel", "Balkenanzeige"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), show, zdfield::Denom(), fShowName);
    // The input entry shows unless the mode is out, and the output entry unless it is in. In the
    // inOut mode both show.
    b.ShowWhen(b.EingangUAuswahl(fInSource, fShowSource),
               [](const D &d) { return d.GetMode() != bmOut; });
    b.ShowWhen(b.Ausgang(fOutSource), [](const D &d) { return d.GetMode() != bmIn; });
    b.ZeichenUAuswahl(T("uzdcontrols.szdunit", "Einheit"), show, fUnit, fShowUnit);
    b.Linie();
    b.Auswahlbox(T("uzdcontrols.szdmodus", "Modus"),
                 {T("uzdcontrols.szdin", "Eingang"), T("uzdcontrols.szdout", "Ausgang"),
                  T("uzdcontrols.szdinout", "Ein- und Ausgang")},
                 fMode);
    b.Auswahlbox(T("uzdcontrols.szdorient", "Ausrichtung"),
                 {T("uzdcontrols.szdhorz", "Horizontal"), T("uzdcontrols.szdvert", "Vertikal")},
                 fOrientation);
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.AuswahlFeld(T("uzdbargraph.sbarscalemarks", "Skalenbeschriftung"), show, fShowMarks);
    b.Linie();
    b.RealPaar(T("uzdbargraph.sbarscalelimits", "Skalenbereich"), T("uzdcontrols.szdmin", "Min"),
               T("uzdcontrols.szdmax", "Max"), fMinScale, fMaxScale);
    b.Linie();
    b.IntFeld(T("uzdbargraph.sbarsteps", "Anzahl Stufen"), fStepQty);
    b.IntFeld(T("uzdbargraph.sbarstepclear", "Stufenabstand"), fStepClearance);
    b.IntPaar(T("uzdbargraph.sbarframeclear", "Randabstand"), {"", "X="}, {"", "Y="},
              fClearance);
    b.Linie();
    // The two glow checkboxes share one caption and are told apart by the colour names, which are
    // used again for the colour entries below.
    const TResText glow = T("uzdbargraph.sbarlighteffect", "Leuchteffekt");
    const TResText lightColor = T("uzdbargraph.sbarlightcol", "Leuchtfarbe");
    const TResText darkColor = T("uzdbargraph.sbardarkcol", "Schattenfarbe");
    b.AuswahlFeld(glow, lightColor, fEffectA);
    b.AuswahlFeld(glow, darkColor, fEffectB);
    b.Linie();
    b.Farbe(lightColor, fLightColor);
    b.Farbe(darkColor, fDarkColor);
    b.Farbe(T("uzdbargraph.sbarbackgnd", "Balkenhintergrund"), fScaleBckGndColor);
    b.BckGndColor();
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        140, T("uzdbargraph.sbardescr",
               "Die Balkenanzeige kann als Anzeigeinstrument oder zur Ausgabe verwendet werden "
               "(entsprechend Modus einstellen). Bei Verwendung als Ausgabe wird der Wert bei "
               "Loslassen der Maustaste gesendet.\r\nDieses Instrument verarbeitet und sendet "
               "als Zahlenwert (\"F\") formatierte Werte. "));
    b.Linie();
}

void TZDBargraph::DescribeRecord(TZDRecord<D> &r)
{
    // Each field of this class appears once here, together with the shared zdfield fields.
    r.Add(zdfield::Denom(), fInSource, fOutSource, fUnit, fShowName, fShowSource, fShowUnit, fMode,
          fOrientation, fShowMarks, zdfield::Position(), zdfield::Size(), fMinScale, fMaxScale,
          fStepQty, fStepClearance, fClearance, fEffectA, fEffectB, zdfield::BckGndColor(),
          fScaleBckGndColor, fLightColor, fDarkColor, zdfield::FrameColor(),
          zdfield::FrameWidth());
}
