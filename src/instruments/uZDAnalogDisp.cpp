// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDAnalogDisp.h"

#include <algorithm>
#include <cmath>

#include "instruments/uZDDrawing.h"

namespace {
// The three lengths are the limits that CutText applies to the unit text, the output's name and
// the output's source when they are set.
constexpr size_t MaxUnitLength = 10;
constexpr size_t MaxOutDenomLength = 32;
constexpr size_t MaxSourceLength = 255;

using D = TZDAnalogDisp;

// The fields of the class, each described once for the record and the listing.
const auto fOutDenom = Field<std::string, D>("outDenom", &D::OutDenom, &D::SetOutDenom);
const auto fOutSource = Field<std::string, D>("outSource", &D::OutSource, &D::SetOutSource);
const auto fUnit = Field<std::string, D>("unit", &D::Unit, &D::SetUnit);
const auto fShowName = Field<bool, D>("showName", &D::ShowName, &D::SetShowName);
const auto fShowOutName = Field<bool, D>("showOutName", &D::ShowOutName, &D::SetShowOutName);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
const auto fShowOutSource =
    Field<bool, D>("showOutSource", &D::ShowOutSource, &D::SetShowOutSource);
const auto fShowUnit = Field<bool, D>("showUnit", &D::ShowUnit, &D::SetShowUnit);
// The names follow the values of TAnalogMode (amInput = 0, amOutput = 1, amInOut = 2), so a stored
// name maps to the number that SetMode receives.
const auto fMode = [] {
    auto f = Field<int, D>("mode", &D::GetMode, &D::SetMode);
    f.EnumNames = {"in", "out", "inOut"};
    return f;
}();
// The index matches GetOrientation: 0 is horizontal and 1 is vertical. SetOrientation treats any
// value other than 0 as vertical.
const auto fOrientation = [] {
    auto f = Field<int, D>("orientation", &D::GetOrientation, &D::SetOrientation);
    f.EnumNames = {"horz", "vert"};
    return f;
}();
const auto fShowNumeric = Field<bool, D>("showNumeric", &D::ShowNumeric, &D::SetShowNumeric);
const auto fScaleLabeling =
    Field<bool, D>("scaleLabeling", &D::ScaleLabeling, &D::SetScaleLabeling);
const auto fDecimals = Field<int, D>("decimal", &D::Decimals, &D::SetDecimals);
const auto fFixedDecimals =
    Field<bool, D>("fixedDecimal", &D::FixedDecimals, &D::SetFixedDecimals);
const auto fMinScale = Field<double, D>("minScale", &D::MinScale, &D::SetMinScale);
const auto fMaxScale = Field<double, D>("maxScale", &D::MaxScale, &D::SetMaxScale);
// The getter reads the scale directly, while the setter clamps to 1..MaxSpacing. A value written
// may therefore read back changed; for example, 0 reads back as 1.
const auto fSpacing = Field<int, D>(
    "spacing", [](const D &d) { return d.Scale->Spacing; }, &D::SetSpacing);
const auto fSubSpacing = Field<int, D>(
    "subspacing", [](const D &d) { return d.Scale->SubSpacing; }, &D::SetSubSpacing);
const auto fThickness = Field<double, D>(
    "thickness", [](const D &d) { return d.Scale->Thickness; }, &D::SetThickness);
const auto fSubThickness = Field<double, D>(
    "subThickness", [](const D &d) { return d.Scale->SubThickness; }, &D::SetSubThickness);
// The setter keeps SlideSteps at least 1, so a stored 0 or a negative value reads back as 1.
const auto fSlideSteps = Field<int, D>(
    "slideSpacing", [](const D &d) { return d.Scale->SlideSteps; }, &D::SetSlideSteps);
const auto fFont = Field<TFontDesc, D>("font", &D::GetFont, &D::SetFont);
const auto fScaleBckGndColor = Field<uint32_t, D>(
    "scaleBckGndColor", [](const D &d) { return d.Scale->ScaleBckGndColor; },
    &D::SetScaleBckGndColor);
const auto fNeedleColor = Field<uint32_t, D>(
    "needleColor", [](const D &d) { return d.Scale->NeedleColor; }, &D::SetNeedleColor);
const auto fScaleColor = Field<uint32_t, D>(
    "scaleColor", [](const D &d) { return d.Scale->ScaleColor; }, &D::SetScaleColor);

// This is true in input mode and in in-out mode. The listing uses it to hide the input rows when
// only the knob is shown.
bool inputShown(const D &d)
{
    return d.GetMode() != amOutput;
}

// This is true in output mode and in in-out mode, the modes that have a knob.
bool outputShown(const D &d)
{
    return d.GetMode() != amInput;
}
} // namespace

// ---- the instrument ---------------------------------------------------------------

TZDAnalogDisp::TZDAnalogDisp(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormula;
    resize(200, 40);
    SetBckGndColor(0xF0F0F0);

    // Until Scale exists, PanelResize returns at once. The labels made below therefore never get
    // laid out half-built.
    Scale = new TAnalogDisp(this);
    NameLabel = MakeRowLabel(this, Qt::AlignLeft);
    OutNameLabel = MakeRowLabel(this, Qt::AlignLeft);
    ValueLabel = MakeRowLabel(this, Qt::AlignRight);
    ValueLabel->setText(QStringLiteral("0"));
    OutValueLabel = MakeRowLabel(this, Qt::AlignRight);
    OutValueLabel->setText(QStringLiteral("0"));
    // rebuildMarkLabels keeps the first mark label and copies NameLabel's font and palette into
    // it. For that reason NameLabel and one mark label must exist before it runs.
    MarkLabels.push_back(MakeRowLabel(this, Qt::AlignLeft));
    rebuildMarkLabels();

    // Out carries the knob's value. Its last value is also where the knob returns when a drag is
    // cancelled.
    Out = AddFormula(false);
    Out->InputKind = ikOutput;
    Out->TypeString = "ZDAnalogDisp.Out";

    // If a drag leaves the control across the scale, the knob is put back at the fraction of the
    // value last sent, not where the pointer was.
    connect(Scale, &TAnalogDisp::KnobOutside, this,
            [this] { Scale->SetSliderPos(ValueToPos(Out->Value())); });
    connect(Scale, &TAnalogDisp::KnobMoved, this, [this] { showKnobValue(); });
    connect(Scale, &TAnalogDisp::KnobReleased, this, [this](double f) { knobReleased(f); });

    CyclicRefresh = true;
    updateLabels();
}

TZDAnalogDisp::~TZDAnalogDisp() = default;

// This is the linear map from value to scale fraction. With a range of 0..100, v = 25 gives 0.25.
// Values outside the range give fractions outside 0..1, which SetNeedlePos clamps. A reversed
// range also works: with MinScale 100 and MaxScale 0, 25 gives 0.75.
double TZDAnalogDisp::ValueToPos(double v) const
{
    const double range = MaxScale - MinScale;
    // An empty range has one point: values above it stand at the end.
    if (range == 0)
        return v > MinScale ? 1.0 : 0.0;
    return (v - MinScale) / range;
}

// This is the inverse of ValueToPos. With a range of 0..100, f = 0.25 gives 25. With an empty
// range, every fraction gives MinScale.
double TZDAnalogDisp::PosToValue(double f) const
{
    return (MaxScale - MinScale) * f + MinScale;
}

// ---- value cycle ---------------------------------------------------------------

void TZDAnalogDisp::Refresh()
{
    // A non-numeric value leaves both the needle and the value label as they were.
    const TZDValueState v = TakeValue();
    if (!v.IsNumeric)
        return;
    Scale->SetNeedlePos(ValueToPos(v.Value));
    // The number is written only while ValueLabel is visible, that is, when numbers are shown and
    // the mode has a needle.
    if (ShowNumeric && inputShown(*this))
        showValue(ValueLabel, v.Value);
}

void TZDAnalogDisp::ResetValue()
{
    // Refresh follows at once, so the needle and the label show the 0 without waiting for the next
    // cycle.
    SetValue(0);
    Refresh();
}

void TZDAnalogDisp::NameChanged()
{
    updateLabels();
    PanelResize();
}

void TZDAnalogDisp::SourceChanged()
{
    updateLabels();
    PanelResize();
}

// Input mode checks only the element's own formula, output mode only Out, and in-out mode both.
TCompileState TZDAnalogDisp::CompileState() const
{
    switch (GetMode()) {
    case amInput:
        return TZDElement::CompileState();
    case amOutput:
        return CompileStateOf({{Out, true}});
    default:
        return CompileStateOf({{this, false}, {Out, false}});
    }
}

// This returns an empty string when FloatToStrOk reports failure; otherwise the text is trimmed to
// Decimals places.
std::string TZDAnalogDisp::numberText(double v) const
{
    bool ok = false;
    const std::string text = FloatToStrOk(v, ok);
    return ok ? LimitDecimals(text, Decimals, FixedDecimals) : std::string();
}

void TZDAnalogDisp::showValue(QLabel *label, double v) const
{
    // As on the numeric display: NaN and infinities have no text to show, so the
    // label keeps the last number.
    bool ok = false;
    // This check runs first, so numberText's empty result for NaN or infinity never reaches the
    // label.
    FloatToStrOk(v, ok);
    if (!ok)
        return;
    std::string text = numberText(v);
    // The unit is appended without a separator. For example, 12.5 with the unit "V" shows "12.5V".
    if (ShowUnit && !Unit.empty())
        text += Unit;
    label->setText(QStr(text));
}

// While dragging, the out-value label shows the value under the knob before it is sent. With
// numbers off there is nothing to update.
void TZDAnalogDisp::showKnobValue()
{
    if (!ShowNumeric)
        return;
    std::string text = numberText(PosToValue(Scale->SliderPos()));
    if (ShowUnit && !Unit.empty())
        text += Unit;
    OutValueLabel->setText(QStr(text));
}

void TZDAnalogDisp::knobReleased(double fraction)
{
    const double v = PosToValue(fraction);
    // Out takes the value before sending it. A later cancelled drag then brings the knob back to
    // this value.
    Out->SetValue(v);
    // The text callback fails for a value without a number form, such as NaN or infinity.
    SendSequence(
        *Out,
        [v](std::string &text) {
            bool ok = false;
            text = FloatToStrOk(v, ok);
            return ok;
        },
        false);
}

// ---- labels and layout -----------------------------------------------------------

void TZDAnalogDisp::updateLabels()
{
    const int mode = GetMode();
    // A shown number already carries the unit (see showValue), so the unit goes into the name text
    // only while numbers are off.
    const bool unitShown = ShowUnit && !Unit.empty() && !ShowNumeric;
    // For example, with ShowName, ShowSource and ShowNumeric set, a name "T" and a source "#5",
    // the row reads "T=#5=" and the number follows in ValueLabel.
    if (mode != amOutput) {
        std::string t;
        if (ShowName)
            t += Denom;
        if (unitShown)
            t += " in " + Unit;
        if (ShowSource)
            t += "=" + Source;
        if (ShowNumeric && (ShowName || ShowSource))
            t += "=";
        NameLabel->setText(QStr(t));
    }
    if (mode != amInput) {
        std::string t;
        if (ShowOutName)
            t += OutDenom();
        if (unitShown)
            t += " in " + Unit;
        if (ShowOutSource)
            t += "->" + OutSource();
        if (ShowNumeric && (ShowOutName || ShowOutSource))
            t += "=";
        OutNameLabel->setText(QStr(t));
    }
    if (ShowNumeric && mode != amOutput)
        showValue(ValueLabel, Value());
    if (ShowNumeric && mode != amInput)
        showValue(OutValueLabel, Out->Value());

    // In in-out mode, ShowUnit counts only toward the input row. In output mode, it counts toward
    // the output row.
    const bool nameIn = ShowName || ShowUnit || ShowSource || ShowNumeric;
    bool name = false;
    bool outName = false;
    switch (mode) {
    case amInput:
        name = nameIn;
        break;
    case amOutput:
        outName = ShowOutName || ShowUnit || ShowOutSource || ShowNumeric;
        break;
    default:
        name = nameIn;
        outName = ShowOutName || ShowOutSource || ShowNumeric;
        break;
    }
    // Every row takes its height from NameLabel's font.
    const int h = TextHeightOf(NameLabel->font());
    NameLabel->setVisible(name);
    // A hidden name row gets height 0. LabelsHeight therefore sums only the rows that are shown,
    // and the out row moves up into the empty space.
    NameLabel->resize(NameLabel->width(), name ? h : 0);
    OutNameLabel->setVisible(outName);
    OutNameLabel->resize(OutNameLabel->width(), outName ? h : 0);
    ValueLabel->setVisible(ShowNumeric && mode != amOutput);
    // The value labels keep the full height even when hidden. They sit beside the name rows, so
    // they never count toward LabelsHeight.
    ValueLabel->resize(ValueLabel->width(), h);
    OutValueLabel->setVisible(ShowNumeric && mode != amInput);
    OutValueLabel->resize(OutValueLabel->width(), h);
    LabelsHeight = NameLabel->height() + OutNameLabel->height();
    // This reserves a strip under a horizontal scale for the mark labels, or nothing when labeling
    // is off.
    MarksHeight = ScaleLabeling ? TextHeightOf(MarkLabels.front()->font()) : 0;
}

void TZDAnalogDisp::PanelResize()
{
    // Layout may be asked for before the constructor has made Scale.
    if (!Scale)
        return;
    const int fw = FrameWidth;
    const int W = width();
    const int H = height();
    // For example, with W = 200 and fw = 2, maxName is 191. A 40-pixel name starts at x 7, and its
    // value fills x 47 to 193.
    const int maxName = std::max(0, W - (2 * fw + 5));

    const int nameW = std::min(TextWidthOf(NameLabel->text(), NameLabel->font()), maxName);
    NameLabel->setGeometry(fw + 5, fw + 3, nameW, NameLabel->height());
    const int valueLeft = NameLabel->x() + nameW;
    ValueLabel->setGeometry(valueLeft, fw + 3, std::max(0, W - valueLeft - fw - 5),
                            ValueLabel->height());
    const int outTop = NameLabel->y() + NameLabel->height();
    const int outW = std::min(TextWidthOf(OutNameLabel->text(), OutNameLabel->font()), maxName);
    OutNameLabel->setGeometry(fw + 5, outTop, outW, OutNameLabel->height());
    const int outValueLeft = OutNameLabel->x() + outW;
    OutValueLabel->setGeometry(outValueLeft, outTop, std::max(0, W - outValueLeft - fw - 5),
                               OutValueLabel->height());

    // The scale starts right inside the frame when no label row shows; otherwise it starts 5
    // pixels below the rows.
    const int top = LabelsHeight == 0 ? fw : fw + LabelsHeight + 5;
    if (!Scale->Vertical) {
        const int sw = std::max(0, W - 2 * fw);
        // The scale ends stand at 1/8 and 7/8 of the width. For example, sw = 196 gives Lo 24 and
        // Hi 171 (196 * 7 / 8 rounded down).
        Scale->Lo = sw / 8;
        Scale->Hi = sw * 7 / 8;
        // The marks are placed from Lo and Hi, so those must be set first.
        layoutMarksHorizontal();
        const int sh = std::max(0, H - top - fw - MarksHeight);
        Scale->SetScaleGeometry(QRect(fw, top, sw, sh));
        // The mark labels keep the x positions set by the layout and move to the row just under
        // the scale.
        MarksY = top + sh;
        for (QLabel *l : MarkLabels)
            l->move(l->x(), MarksY);
    } else {
        const int sh = std::max(0, H - top - fw);
        Scale->Lo = sh / 8;
        Scale->Hi = sh * 7 / 8;
        // This computes MarksWidth, which the next line subtracts from the scale's width.
        layoutMarksVertical();
        const int sw = std::max(0, ScaleLabeling ? W - 2 * fw - MarksWidth - 5 : W - 2 * fw);
        Scale->SetScaleGeometry(QRect(fw, top, sw, sh));
        // The mark column stands 2 pixels to the right of the scale.
        MarksX = sw + fw + 2;
        for (QLabel *l : MarkLabels)
            l->move(MarksX, l->y());
    }
}

void TZDAnalogDisp::rebuildMarkLabels()
{
    // Every label except the first is deleted, and the count is rebuilt from Spacing.
    for (size_t i = 1; i < MarkLabels.size(); ++i)
        delete MarkLabels[i];
    MarkLabels.resize(1);
    QLabel *first = MarkLabels.front();
    first->setFont(NameLabel->font());
    first->setPalette(NameLabel->palette());
    // There is one label per main tick, both ends included. For example, Spacing 4 gives 5 labels.
    // The clamp matters because Scale->Spacing is public and can be set without going through
    // SetSpacing.
    const size_t count =
        static_cast<size_t>(std::clamp(Scale->Spacing, 1, TAnalogDisp::MaxSpacing)) + 1;
    while (MarkLabels.size() < count) {
        QLabel *l = MakeRowLabel(this, Qt::AlignLeft);
        l->move(0, MarksY);
        l->setFont(NameLabel->font());
        l->setPalette(NameLabel->palette());
        MarkLabels.push_back(l);
    }
}

void TZDAnalogDisp::layoutMarksHorizontal()
{
    for (QLabel *l : MarkLabels)
        l->hide();
    const int fw = FrameWidth;
    // The number of divisions comes from the label count, not from Scale->Spacing. Any change to
    // Spacing must therefore be followed by rebuildMarkLabels.
    const int spacing = static_cast<int>(MarkLabels.size()) - 1;
    // The scale widget starts at x = fw, so its Lo becomes Lo + fw in panel coordinates.
    const int x0 = Scale->Lo + fw;
    const int span = Scale->Hi - Scale->Lo;
    const int h = TextHeightOf(MarkLabels.front()->font());
    // Each label is centred on its tick, and it shows only while labeling is on.
    auto place = [&](int k, const QString &text, int x, int w) {
        QLabel *l = MarkLabels[static_cast<size_t>(k)];
        l->setText(text);
        l->setGeometry(x - w / 2, l->y(), w, h);
        l->setVisible(ScaleLabeling);
    };
    QString text = QStr(numberText(MinScale));
    int lastW = TextWidthOf(text, MarkLabels.front()->font());
    place(0, text, x0, lastW);
    int lastX = x0;
    int lastShown = 0;
    bool lastPlaced = true;
    double v = MinScale;
    const double step = (MaxScale - MinScale) / spacing;
    int xk = x0;
    int wk = lastW;
    for (int k = 1; k <= spacing; ++k) {
        v += step;
        // Positions use integer division. For example, with span 147 and 4 divisions, the ticks
        // fall at 0, 36, 73, 110 and 147 from x0.
        xk = k * span / spacing + x0;
        text = QStr(numberText(v));
        wk = TextWidthOf(text, MarkLabels[static_cast<size_t>(k)]->font());
        // A label fits when the gap between centres exceeds half of both widths plus 5 pixels. For
        // example, widths 20 and 30 need a gap of more than 30.
        lastPlaced = (wk + lastW + 10) / 2 < xk - lastX;
        if (!lastPlaced)
            continue;
        place(k, text, xk, wk);
        lastX = xk;
        lastW = wk;
        lastShown = k;
    }
    // The end of the scale is labelled rather than the mark before it.
    if (!lastPlaced && lastShown != 0) {
        MarkLabels[static_cast<size_t>(lastShown)]->hide();
        place(spacing, text, xk, wk);
    }
}

void TZDAnalogDisp::layoutMarksVertical()
{
    for (QLabel *l : MarkLabels)
        l->hide();
    const int spacing = static_cast<int>(MarkLabels.size()) - 1;
    // This is the Hi end of the scale in panel coordinates. It repeats the top formula of
    // PanelResize, and the two must match. The minimum sits at the bottom, and values rise upward.
    const int y0 = (LabelsHeight == 0 ? FrameWidth : FrameWidth + LabelsHeight + 5) + Scale->Hi;
    const int span = Scale->Hi - Scale->Lo;
    const int h = TextHeightOf(MarkLabels.front()->font());
    // This records which labels are visible, so that MarksWidth counts only those.
    std::vector<bool> shown(MarkLabels.size(), false);
    auto place = [&](int k, const QString &text, int y) {
        QLabel *l = MarkLabels[static_cast<size_t>(k)];
        l->setText(text);
        l->setGeometry(l->x(), y - h / 2, TextWidthOf(text, l->font()), h);
        l->setVisible(ScaleLabeling);
        shown[static_cast<size_t>(k)] = true;
    };
    QString text = QStr(numberText(MinScale));
    place(0, text, y0);
    int lastY = y0;
    int lastShown = 0;
    bool lastPlaced = true;
    double v = MinScale;
    const double step = (MaxScale - MinScale) / spacing;
    int yk = y0;
    for (int k = 1; k <= spacing; ++k) {
        v += step;
        yk = y0 - k * span / spacing;
        text = QStr(numberText(v));
        // A label fits only when the gap to the last label shown exceeds one text height.
        lastPlaced = h < lastY - yk;
        if (!lastPlaced)
            continue;
        place(k, text, yk);
        lastY = yk;
        lastShown = k;
    }
    if (!lastPlaced && lastShown != 0) {
        MarkLabels[static_cast<size_t>(lastShown)]->hide();
        shown[static_cast<size_t>(lastShown)] = false;
        place(spacing, text, yk);
    }
    // The minimum's label is always placed, so it starts the maximum. The widths are measured even
    // when labeling is off; PanelResize uses them only when it is on.
    MarksWidth = MarkLabels.front()->width();
    for (size_t k = 1; k < MarkLabels.size(); ++k)
        if (shown[k])
            MarksWidth = std::max(MarksWidth, MarkLabels[k]->width());
}

// ---- keeping the scale size ---------------------------------------------------------

void TZDAnalogDisp::rememberScaleSize()
{
    // The scale size is taken before a change, so keepScaleSize can restore it after the label
    // rows change.
    SavedScaleWidth = Scale->width();
    SavedScaleHeight = Scale->height();
}

void TZDAnalogDisp::keepScaleSize()
{
    // While loading, the stored panel size stands as read.
    if (Loading())
        return;
    // A second round catches a layout that moved with the first resize.
    for (int round = 0; round < 2; ++round) {
        // This grows or shrinks the panel by the amount the scale lost or gained. For example, a
        // 200x80 panel whose scale shrank from 196x56 to 196x40 becomes 200x96.
        const int w = std::max(0, width() - Scale->width() + SavedScaleWidth);
        const int h = std::max(0, height() - Scale->height() + SavedScaleHeight);
        // The loop stops as soon as the scale already has its saved size.
        if (w == width() && h == height())
            break;
        resize(w, h);
        LayoutNow();
    }
    if (ZDEditHooks())
        ZDEditHooks()->UpdateMarks();
}

void TZDAnalogDisp::changeRows(bool &flag, bool on)
{
    // The size must be remembered before the flag changes, because updateLabels and PanelResize
    // alter the rows that take space from the scale.
    rememberScaleSize();
    flag = on;
    updateLabels();
    PanelResize();
    keepScaleSize();
    Realign();
}

// ---- set operations ---------------------------------------------------------------

void TZDAnalogDisp::SetMode(int mode)
{
    // This clears any drag, so a knob drag begun in the former mode does not continue after the
    // mode changes.
    Scale->Mode = std::clamp(mode, static_cast<int>(amInput), static_cast<int>(amInOut));
    Scale->Dragging = false;
    Scale->update();
    rememberScaleSize();
    updateLabels();
    PanelResize();
    keepScaleSize();
    ListingRefresh();
    Realign();
}

void TZDAnalogDisp::SetOrientation(int orientation)
{
    const bool vertical = orientation != 0;
    if (vertical == Scale->Vertical)
        return;
    // Width and height swap, so the scale keeps its length along its new direction. For example, a
    // 160x40 horizontal scale aims for 40x160.
    SavedScaleWidth = Scale->height();
    SavedScaleHeight = Scale->width();
    const int fw = FrameWidth;
    Scale->Vertical = vertical;
    // The panel is sized to hold the swapped scale plus the frame, the label rows and the mark
    // column or strip. keepScaleSize then corrects any remainder.
    if (!Loading()) {
        if (vertical)
            resize(2 * fw + SavedScaleWidth + MarksWidth,
                   2 * fw + LabelsHeight + SavedScaleHeight);
        else
            resize(2 * fw + SavedScaleWidth,
                   2 * fw + LabelsHeight + SavedScaleHeight + MarksHeight);
        LayoutNow();
    }
    updateLabels();
    PanelResize();
    keepScaleSize();
    ListingRefresh();
    Realign();
}

void TZDAnalogDisp::SetShowName(bool on)
{
    changeRows(ShowName, on);
}

void TZDAnalogDisp::SetShowOutName(bool on)
{
    changeRows(ShowOutName, on);
}

void TZDAnalogDisp::SetShowSource(bool on)
{
    changeRows(ShowSource, on);
}

void TZDAnalogDisp::SetShowOutSource(bool on)
{
    changeRows(ShowOutSource, on);
}

void TZDAnalogDisp::SetShowUnit(bool on)
{
    changeRows(ShowUnit, on);
}

void TZDAnalogDisp::SetShowNumeric(bool on)
{
    changeRows(ShowNumeric, on);
}

void TZDAnalogDisp::SetScaleLabeling(bool on)
{
    // The labels are rebuilt first, so their count matches Spacing when the rows are laid out
    // again.
    rebuildMarkLabels();
    changeRows(ScaleLabeling, on);
}

void TZDAnalogDisp::SetUnit(const std::string &text)
{
    // Changing the text does not change which rows are visible, so the scale size is not restored
    // as changeRows does.
    Unit = CutText(text, MaxUnitLength);
    updateLabels();
    PanelResize();
    Realign();
}

void TZDAnalogDisp::SetDecimals(int value)
{
    // This keeps the shown decimals between 0 and MaxShownDecimals.
    Decimals = std::clamp(value, 0, MaxShownDecimals);
    updateLabels();
    PanelResize();
    Realign();
}

void TZDAnalogDisp::SetFixedDecimals(bool on)
{
    FixedDecimals = on;
    updateLabels();
    PanelResize();
    Realign();
}

void TZDAnalogDisp::SetMinScale(double value)
{
    MinScale = value;
    // PanelResize rewrites the mark labels for the new range. Refresh then moves the needle to the
    // current value's new fraction.
    PanelResize();
    SetValue(Value());
    Refresh();
    Scale->update();
    Realign();
}

void TZDAnalogDisp::SetMaxScale(double value)
{
    MaxScale = value;
    PanelResize();
    SetValue(Value());
    Refresh();
    Scale->update();
    Realign();
}

void TZDAnalogDisp::SetSpacing(int value)
{
    // The labels are rebuilt for the new division count before PanelResize places them.
    Scale->Spacing = std::clamp(value, 1, TAnalogDisp::MaxSpacing);
    rebuildMarkLabels();
    PanelResize();
    Scale->update();
    Realign();
}

void TZDAnalogDisp::SetSubSpacing(int value)
{
    // Fine divisions share the bound of main divisions.
    Scale->SubSpacing = std::clamp(value, 1, TAnalogDisp::MaxSpacing);
    Scale->update();
    Realign();
}

void TZDAnalogDisp::SetThickness(double value)
{
    Scale->Thickness = value;
    Scale->update();
    Realign();
}

void TZDAnalogDisp::SetSubThickness(double value)
{
    Scale->SubThickness = value;
    Scale->update();
    Realign();
}

void TZDAnalogDisp::SetSlideSteps(int value)
{
    // The knob always has at least one step.
    Scale->SlideSteps = std::max(value, 1);
    Realign();
}

void TZDAnalogDisp::SetScaleBckGndColor(uint32_t color)
{
    Scale->ScaleBckGndColor = color;
    Scale->update();
    Realign();
}

void TZDAnalogDisp::SetScaleColor(uint32_t color)
{
    Scale->ScaleColor = color;
    Scale->update();
    Realign();
}

void TZDAnalogDisp::SetNeedleColor(uint32_t color)
{
    Scale->NeedleColor = color;
    Scale->update();
    Realign();
}

std::string TZDAnalogDisp::OutDenom() const
{
    // Without Out, the name and source read as empty, and their setters do nothing.
    return Out ? Out->Denom : std::string();
}

void TZDAnalogDisp::SetOutDenom(const std::string &text)
{
    if (!Out)
        return;
    // This is limited by CutText to MaxOutDenomLength.
    Out->Denom = CutText(text, MaxOutDenomLength);
    // The label follows at once rather than with the next label change.
    updateLabels();
    PanelResize();
    Realign();
}

std::string TZDAnalogDisp::OutSource() const
{
    return Out ? Out->Source : std::string();
}

void TZDAnalogDisp::SetOutSource(const std::string &text)
{
    if (!Out)
        return;
    Out->Source = CutText(text, MaxSourceLength);
    updateLabels();
    PanelResize();
    Realign();
}

TFontDesc TZDAnalogDisp::GetFont() const
{
    // The font comes from NameLabel, but its color is kept apart in m_fontColor.
    return DescOfFont(NameLabel->font(), m_fontColor);
}

void TZDAnalogDisp::SetFont(const TFontDesc &font)
{
    m_fontColor = font.Color;
    for (QLabel *l : {NameLabel, OutNameLabel, ValueLabel, OutValueLabel})
        SetLabelFont(l, font);
    for (QLabel *l : MarkLabels)
        SetLabelFont(l, font);
    // New mark labels copy NameLabel's font. updateLabels then recomputes row heights from the new
    // font before the layout runs.
    rebuildMarkLabels();
    updateLabels();
    PanelResize();
    Realign();
}

// ---- listing and record -------------------------------------------------------------

void TZDAnalogDisp::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    using L = TZDListing<D>;
    b.Titel(T("uzdanalogdisp.sanatitel", "Analoganzeige/-schieber"));
    b.Linie();
    const TResText show = T("uzdcontrols.szdshow", "zeigen");
    // ShowWhen hides the name row in modes that lack its part; the output rows are hidden the same
    // way.
    L::ShowWhen(
        b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), show, zdfield::Denom(), fShowName),
        inputShown);
    L::ShowWhen(b.ZeichenUAuswahl(T("uzdcontrols.szdnameout", "Name Ausgang"), show, fOutDenom,
                                  fShowOutName),
                outputShown);
    L::ShowWhen(b.EingangUAuswahl(zdfield::Source(), fShowSource), inputShown);
    L::ShowWhen(b.AusgangUAuswahl(fOutSource, fShowOutSource), outputShown);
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
    b.AuswahlFeld(T("uzdanalogdisp.sananumval", "Numerischen Wert"), show, fShowNumeric);
    b.AuswahlFeld(T("uzdanalogdisp.sanashowmarks", "Skalenbeschriftung"), show, fScaleLabeling);
    b.IntFeld(T("uzdanalogdisp.sanadecimal", "Nachkommastellen"), fDecimals);
    b.AuswahlFeld(T("uzdanalogdisp.sanafixeddecim", "Feste Kommastellen"), {}, fFixedDecimals);
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.RealPaar(T("uzdanalogdisp.sanalimits", "Skalenbereich"), {"", "Min"}, {"", "Max"}, fMinScale,
               fMaxScale);
    b.Linie();
    b.IntDoppel(T("uzdanalogdisp.sanaspacing", "Teilung"),
                T("uzdanalogdisp.sanasubspacing", "Feinteilung"), fSpacing, fSubSpacing);
    b.RealDoppel(T("uzdanalogdisp.sanastaerke", "Skalenstärke"),
                 T("uzdanalogdisp.sanafein", "Fein"), fThickness, fSubThickness);
    b.Linie();
    // The step count can be edited only in modes with a knob. The callback receives the element as
    // an untyped pointer.
    b.IntFeld(T("uzdanalogdisp.sanaslidersteps", "Schritte Schieber"), fSlideSteps).Enabled1 =
        [](const void *o) { return outputShown(D::Of(*static_cast<const TZDElement *>(o))); };
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), fFont);
    b.Farbe(T("uzdanalogdisp.sanazeigercol", "Zeigerfarbe"), fNeedleColor);
    b.Farbe(T("uzdanalogdisp.sanaskalencol", "Skalenfarbe"), fScaleColor);
    b.BckGndColor();
    b.Farbe(T("uzdanalogdisp.sanascalebackcol", "Skalenhintergrund"), fScaleBckGndColor);
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        200, T("uzdanalogdisp.sanadescr",
               "Zeigt Zahlenwert, der sich aus der in Eingang definierten Berechnungsvorschrift "
               "bestimmt, auf einer Analogskala an (Modus Eingang). Alternativ kann das "
               "Instrument als Schieberegler konfiguriert werden (Modus Augang) oder beides "
               "gemischt (Modus Ein- und Ausgang). Eingangswerte müssen als Zahlenwert (\"F\") "
               "formatiert sein. \nBsp: Eingang \"#5\" führt mit Befehl \"#5F12;\" zur "
               "Darstellung des Wertes \"12\" auf der Skala."));
    b.Linie();
}

void TZDAnalogDisp::DescribeRecord(TZDRecord<D> &r)
{
    // This lists the field descriptors above, together with the shared zdfield ones, for the
    // record.
    r.Add(zdfield::Denom(), fOutDenom, zdfield::Source(), fOutSource, fUnit, fShowName,
          fShowOutName, fShowSource, fShowOutSource, fShowUnit, fMode, fOrientation, fShowNumeric,
          fScaleLabeling, zdfield::Position(), zdfield::Size(), fDecimals, fFixedDecimals,
          fMinScale, fMaxScale, fSpacing, fSubSpacing, fThickness, fSubThickness, fSlideSteps,
          fFont, zdfield::BckGndColor(), fScaleBckGndColor, fNeedleColor, fScaleColor,
          zdfield::FrameColor(), zdfield::FrameWidth());
}
