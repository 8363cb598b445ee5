// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QMenu>
#include <array>
#include <memory>
#include <qcustomplot.h>
#include <string>
#include <vector>

#include "core/uBuffer.h"
#include "instruments/uChartTools.h"
#include "instruments/uFixedIntervalChartSource.h"
#include "instruments/uZDKit.h"

// What the time chart and the XY chart share: up to 10 curves on up to 6 value
// axes of their own range and side, a bottom axis, zoom and pan, the control
// channel, and the hand-over of sample rows from the delivering thread.

constexpr int ChartMaxCurves = 10;
constexpr int ChartMaxAxes = 6;

// The settings of one axis (a value axis or the bottom axis).
struct TChartAxis {
    std::string Titel;
    bool ShowLabel = true;
    bool Left = true;
    double Min = 0;
    double Max = 10;
    int Spacing = 5; // number of intervals between Min and Max
    int Decimal = 20;
    bool FixDecimal = false;
    uint32_t Color = 0;
    TFontDesc ScaleFont;
    TFontDesc TitelFont;
};


// The pan tool: dragging with the right or middle button moves every axis of the
// plot; the plot itself only pans with the left button, which zooms by a rectangle.
// A right click that does not drag asks for the context menu.
class TChartPanFilter : public QObject
{
    Q_OBJECT
public:
    explicit TChartPanFilter(QCustomPlot *plot);
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void panned();
    void menuRequested(QPoint pos);

private:
    QCustomPlot *m_plot;
    QPoint m_last;
    QPoint m_pressed;
    Qt::MouseButton m_button = Qt::NoButton;
    bool m_dragging = false;
    bool m_panning = false;
};

class TZDChart : public TZDElement, public IZDAttachedHost
{
    Q_OBJECT
public:
    explicit TZDChart(QWidget *owner);
    ~TZDChart() override;

    void NameChanged() override;
    void PanelResize() override;
    void LangUpdate() override;
    // Curves go by "Eingang Kurve n" and the control channel by "Steuerkanal", as
    // in the property panel.
    std::string FormulaCaption(const TZDReceiver *f) const override;
    void AttachedValue(TAttachedReceiver *) override {}
    // The control channel's text, under HubLock on the delivering thread.
    void AttachedText(TAttachedReceiver *sender) override;
    void HandleDeferred(int code) override;

    // Settings.
    int CurveQty() const { return m_curveQty.load(std::memory_order_relaxed); }
    void SetCurveQty(int n);
    int AxisQty() const { return m_axisQty; }
    void SetAxisQty(int n);
    // Makes exactly the record keys of the existing curves and axes active.
    uint32_t CurveColor(int i) const { return m_curveColor[i]; }
    void SetCurveColor(int i, uint32_t c);
    int CurveStrength(int i) const { return m_curveStrength[i]; }
    void SetCurveStrength(int i, int w);
    int CurveAxis(int i) const { return m_curveAxis[i]; }
    void SetCurveAxis(int i, int axis);
    // The value axis (0-based) curve i is drawn on: its own, or the first when its
    // own is not among the existing axes.
    int ShownAxisOf(int i) const;
    std::string CurveSource(int i) const;
    void SetCurveSource(int i, const std::string &text);
    std::string ControlSource() const;
    void SetControlSource(const std::string &text);

    const TChartAxis &AxisSettings(int n) const { return m_axis[n]; }
    const TChartAxis &XAxisSettings() const { return m_xAxis; }
    // Changes one setting of axis n (-1 the bottom axis) and applies it.
    template <class F> void EditAxis(int n, F edit)
    {
        edit(n < 0 ? m_xAxis : m_axis[n]);
        axisSettingsChanged(n);
    }

    void SetUnit(const std::string &text);
    void SetShowName(bool on);
    void SetShowUnit(bool on);
    TFontDesc GetFont() const { return m_font; }
    void SetFont(const TFontDesc &font);
    uint32_t CurveBackColor() const { return m_curveBackColor; }
    void SetCurveBackColor(uint32_t c);
    void SetBckGndColor(uint32_t color) override;

    // The points of curve i (0-based) and the stored total.
    virtual int PointCount(int i) const = 0;
    virtual QCPRange PointKeys(int i) const = 0;
    // Deletes the points of all curves.
    virtual void ClearPoints() = 0;
    // Whether the user zoomed or panned since the view was last set; a double click
    // sets the view back.
    bool Zoomed() const { return m_zoomed; }
    virtual void Unzoom();

    // The mark texts of an axis: its decimals plus one per decade zoomed in.
    static std::string MarkText(double value, double step0, double step, const TChartAxis &axis);
    // The decimals a mark at `value` needs on a grid of `step`.
    static int MarkDecimals(double value, double step);

    // Run mode: the view stops taking new data while the samples go on being stored;
    // resuming shows everything stored and the live window again.
    bool Paused() const { return m_paused; }
    void SetPaused(bool on);
    // The note in the plot's corner that says the view is paused; empty while live.
    QString PausedNote() const;
    // The user's choice in the legend; a hidden curve keeps its data.
    bool CurveShown(int i) const { return m_curveShown[static_cast<size_t>(i)]; }
    void SetCurveShown(int i, bool on);
    // In use and not hidden: drawn, read out and exported.
    bool CurveVisible(int i) const { return i < CurveQty() && CurveShown(i); }
    // The curve's name in the legend, the readout and the table file: its formula.
    std::string CurveLabel(int i) const;
    // The current view as a picture: PDF for a ".pdf" name, PNG otherwise.
    bool SaveImage(const QString &path);
    // The visible curves' shown data as a table file.
    virtual bool SaveData(const QString &path) const = 0;
    QMenu *ContextMenu() const { return m_menu; }
    TChartCursor *Cursor() const { return m_cursor; }
    // The readout for the mouse at `pixel` of the plot.
    void ShowCursorAt(QPointF pixel);

    TChartPlot *Plot = nullptr;
    QLabel *NameLabel = nullptr;
    QLabel *UnitLabel = nullptr;
    TAttachedReceiver *Control = nullptr;
    std::string Unit;
    bool ShowName = true;
    bool ShowUnit = false;

protected:
    // Sets the bottom axis' range as the program's own view (not a user zoom).
    void setXRange(double lo, double hi);
    // Lays out the value axes: sides, ranges, marks, colours and fonts.
    void layoutAxes();
    // The series of curve i, created by the class.
    QCPAbstractPlottable *series(int i) const { return m_series[i]; }
    void setSeries(int i, QCPAbstractPlottable *s);
    QCPAxis *yAxis(int n) const { return m_yAxes[n]; }
    QSharedPointer<TFixedIntervalChartSource> xTicker() const { return m_xTicker; }
    // Applies the bottom axis' settings (texts, colours, fonts, its mark source).
    virtual void applyXAxis();
    virtual void curveQtyChanged() {}
    // A command from the control channel, on the GUI thread.
    virtual void Command(int code) = 0;
    // Adds what was stored while the view was paused to the drawn curves.
    virtual void releaseHeld() = 0;
    // The readout's line, marks and text for the mouse at `pixel` in the axis rect.
    virtual void fillCursor(QPointF pixel, double &lineX, std::vector<TCursorMark> &marks,
                            QStringList &lines) const = 0;
    // The legend follows the curves in use and their labels.
    void updateLegend();
    void replot();
    // New samples: drawn now on the sheet in view; a chart on a hidden sheet only
    // keeps them and draws once its sheet is shown, so a thousand charts on other
    // sheets cost no drawing.
    void redrawIfShown();
    void showEvent(QShowEvent *event) override;

    // The frame's compile-state colour: silver while every formula is empty, green while
    // every one is valid or empty, red otherwise. `empty` and `ok` start from the
    // chart's own formula (true, true for none).
    // The formulas of the curves in use, each of which may be left empty.
    std::vector<TFormulaPart> curveParts() const;

    enum { cmdClear = 1, cmdReset = 2 };
    // "clear" or "reset" from the start of the text, any case; 0 for anything else.
    static int CommandOf(const std::string &text);

    std::unique_ptr<TRealArrayExtendBuffer> Buffer;
    // The curves' attached formula instruments (index 0 may be the chart itself).
    std::array<TZDReceiver *, ChartMaxCurves> CurveInput{};

private:
    void axisSettingsChanged(int n);
    void applyAxis(QCPAxis *ax, const TChartAxis &s, TFixedIntervalChartSource &ticker);
    void applyCurve(int i);
    void layoutChildren();
    void buildMenu();
    void showMenu(QPoint pos);
    void saveImageAs();
    void saveDataAs();

    std::atomic<int> m_curveQty{1};
    int m_axisQty = 1;
    std::array<uint32_t, ChartMaxCurves> m_curveColor{};
    std::array<int, ChartMaxCurves> m_curveStrength{};
    std::array<int, ChartMaxCurves> m_curveAxis{};
    std::array<TChartAxis, ChartMaxAxes> m_axis;
    TChartAxis m_xAxis;
    TFontDesc m_font;
    uint32_t m_curveBackColor = 0xFFFFFF;

    std::array<QCPAbstractPlottable *, ChartMaxCurves> m_series{};
    std::array<QCPAxis *, ChartMaxAxes> m_yAxes{};
    std::array<QSharedPointer<TFixedIntervalChartSource>, ChartMaxAxes> m_yTickers;
    QSharedPointer<TFixedIntervalChartSource> m_xTicker;
    bool m_zoomed = false;
    bool m_settingView = false;
    bool m_paused = false;
    bool m_redrawOnShow = false;
    std::array<bool, ChartMaxCurves> m_curveShown{};
    QMenu *m_menu = nullptr;
    QAction *m_pauseAction = nullptr;
    QAction *m_imageAction = nullptr;
    QAction *m_dataAction = nullptr;
    TChartCursor *m_cursor = nullptr;
    QCPItemText *m_pausedNote = nullptr;
};

// The fields both chart classes save under the same keys.
namespace chartfield
{
using C = TZDChart;
// Curve i's formula, saved as `prefix` and the curve's number.
TZDField<C, std::string> CurveSource(int i, const std::string &prefix = "source");
TZDField<C, uint32_t> CurveColor(int i);
TZDField<C, int> CurveStrength(int i);
TZDField<C, int> CurveAxis(int i);
const TZDField<C, int> &CurveQty();
const TZDField<C, int> &AxisQty();
const TZDField<C, std::string> &Unit();
const TZDField<C, bool> &ShowName();
const TZDField<C, bool> &ShowUnit();
const TZDField<C, std::string> &ControlSource();
const TZDField<C, TFontDesc> &Font();
const TZDField<C, uint32_t> &CurveBackColor();
// Axis n (0-based), or the bottom axis for n = -1, one field per setting.
TZDField<C, std::string> Titel(int n, std::string key);
TZDField<C, bool> ShowLabel(int n, std::string key);
TZDField<C, bool> Left(int n, std::string key);
TZDField<C, double> Min(int n, std::string key);
TZDField<C, double> Max(int n, std::string key);
TZDField<C, int> Spacing(int n, std::string key);
TZDField<C, int> Decimal(int n, std::string key);
TZDField<C, bool> FixDecimal(int n, std::string key);
TZDField<C, uint32_t> Color(int n, std::string key);
TZDField<C, TFontDesc> ScaleFont(int n, std::string key);
TZDField<C, TFontDesc> TitelFont(int n, std::string key);

// Copies of a curve's field for curves 0..ChartMaxCurves-1 (`field(i)`), written
// and shown for the curves in use.
template <class T, class M> TZDGroup<C, T> Curves(M field)
{
    return GroupOf<C, T>(0, ChartMaxCurves - 1, [field](int i) {
        return OnlyWhen(field(i), [i](const C &c) { return i < c.CurveQty(); });
    });
}
// Copies of a value axis' field for axes 0..ChartMaxAxes-1, keyed "axis<n+1>" and
// `suffix`, written for the axes in use.
template <class T>
TZDGroup<C, T> Axes(TZDField<C, T> (*field)(int, std::string), const char *suffix)
{
    return GroupOf<C, T>(0, ChartMaxAxes - 1, [field, suffix](int n) {
        return OnlyWhen(field(n, "axis" + std::to_string(n + 1) + suffix),
                        [n](const C &c) { return n < c.AxisQty(); });
    });
}

// The eleven keys of each value axis, axis by axis.
template <class D> void AddAxisKeys(TZDRecord<D> &r)
{
    r.AddByNumber(Axes(Titel, "Titel"), Axes(ShowLabel, "ShowLabel"), Axes(Left, "Left"),
                  Axes(Min, "YMin"), Axes(Max, "YMax"), Axes(Spacing, "YSpacing"),
                  Axes(Decimal, "Decimal"), Axes(FixDecimal, "FixDecimal"),
                  Axes(Color, "color"), Axes(ScaleFont, "ScaleFont"),
                  Axes(TitelFont, "TitelFont"));
}
} // namespace chartfield

// The listing parts both charts share.
namespace chartlisting
{
// Sub-listings of one axis; `y` adds the side and the value range, the bottom axis
// shows its range (`xRange`) right under its title.
template <class D>
void AxisEntries(TZDListing<D> &b, int n, bool y, const TResText *xRange = nullptr)
{
    using namespace chartfield;
    using zdlist::T;
    const TResText show = T("uzdcontrols.szdshow", "zeigen");
    b.ZeichenUAuswahl(T("uzdtimechart.saxtitle", "Achsentitel"), show, Titel(n, ""),
                      ShowLabel(n, ""));
    if (xRange) b.RealPaar(*xRange, {"", "Min"}, {"", "Max"}, Min(n, ""), Max(n, ""));
    if (y) {
        b.AuswahlFeld(T("uzdtimechart.saxorder", "Anordnung"),
                      T("uzdtimechart.saxleft", "linksseitig"), Left(n, ""));
        b.RealPaar(T("uzdtimechart.svalscaley", "Werteskala Y"), {"", "Min"}, {"", "Max"},
                   Min(n, ""), Max(n, ""));
    }
    b.IntFeld(T("uzdtimechart.sspacing", "Skalenteilung"), Spacing(n, ""));
    b.IntFeld(T("uzdtimechart.sdecimal", "Nachkommastellen"), Decimal(n, ""));
    b.AuswahlFeld(T("uzdtimechart.sfixdecimal", "Feste Kommastellen"), {}, FixDecimal(n, ""));
    b.Farbe(T("uzdtimechart.saxcolor", "Achsfarbe"), Color(n, ""));
    b.Font(T("uzdtimechart.sscalefont", "Skalenbeschriftung"), ScaleFont(n, ""));
    b.Font(T("uzdtimechart.stitlefont", "Titelschriftart"), TitelFont(n, ""));
}

// "Eingang Kurve" n lines, each with its sub-listing, shown for the existing curves.
template <class D> void CurveEntries(TZDListing<D> &b)
{
    using namespace chartfield;
    using zdlist::T;
    TListingDesc &top = b.Listing();
    for (int i = 0; i < ChartMaxCurves; ++i) {
        TListingDesc &sub = top.AddSubListing();
        TZDListing<D> s(sub);
        s.Titel(T("uzdtimechart.scurvesettings", "Einstellungen Kurve"));
        s.Linie();
        s.Eingang(CurveSource(i));
        s.Farbe(T("uzdtimechart.scurvecolor", "Kurvenfarbe"), CurveColor(i));
        s.IntFeld(T("uzdtimechart.slinewidth", "Linienstärke"), CurveStrength(i));
        s.IntFeld(T("uzdtimechart.syaxis", "Y-Achse"), CurveAxis(i));
        TResText caption = T("uzdtimechart.scurveinput", "Eingang Kurve");
        caption.Suffix = " " + std::to_string(i + 1);
        b.EingColSub(caption, OnlyWhen(CurveSource(i), [i](const C &c) { return i < c.CurveQty(); }),
                     CurveColor(i), sub);
    }
}

// "Achseneinstellungen": the bottom axis, the number of value axes and each axis.
template <class D>
TListingDesc &AxisSettings(TZDListing<D> &b, const TResText &xTitle, const TResText &xRange)
{
    using namespace chartfield;
    using zdlist::T;
    TListingDesc &top = b.Listing();
    TListingDesc &axes = top.AddSubListing();
    TListingDesc &xSub = top.AddSubListing(&axes);
    {
        TZDListing<D> s(xSub);
        s.Titel(xTitle);
        s.Linie();
        AxisEntries(s, -1, false, &xRange);
    }
    TZDListing<D> a(axes);
    a.Titel(T("uzdtimechart.saxsettings", "Achseneinstellungen"));
    a.Linie();
    a.SubLister(xTitle, xSub);
    a.IntFeld(T("uzdtimechart.saxisqty", "Anzahl Y-Achsen"), AxisQty());
    for (int n = 0; n < ChartMaxAxes; ++n) {
        TListingDesc &ySub = top.AddSubListing(&axes);
        TZDListing<D> s(ySub);
        TResText title = T("uzdtimechart.syaxsettings", "Einstellungen Y-Achse");
        title.Suffix = " " + std::to_string(n + 1);
        s.Titel(title);
        s.Linie();
        AxisEntries(s, n, true);
        TEntryDesc &e = a.SubLister(title, ySub);
        TZDListing<D>::ShowWhen(e, [n](const D &d) { return n < d.AxisQty(); });
    }
    return axes;
}

// "Steuerkanal": the control channel's input.
template <class D> TListingDesc &ControlSettings(TZDListing<D> &b)
{
    using zdlist::T;
    TListingDesc &sub = b.Listing().AddSubListing();
    TZDListing<D> s(sub);
    s.Titel(T("uzdtimechart.scontrol", "Steuerkanal"));
    s.Linie();
    s.Eingang(chartfield::ControlSource()).FormulaKind = ikChannelText;
    return sub;
}
} // namespace chartlisting
