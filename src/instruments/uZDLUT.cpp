// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDLUT.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "core/uFilePaths.h"
#include "core/uResStrings.h"
#include "formula/uFormulaTrace.h"

namespace {
constexpr int RowHeight = 20;
using D = TZDLUT;

// The fields of the class, each described once for the record and the listing.
const auto fShowDenom = Field<bool, D>("showDenom", &D::ShowDenom, &D::SetShowDenom);
const auto fFileName = Field<std::string, D>("filename", &D::FileName, &D::SetFileName);
const auto fInterpolate = Field<bool, D>("interpolate", &D::Interpolate, &D::SetInterpolate);
const auto fHideInRun = Field<bool, D>("hideInRun", &D::HideInRun, &D::SetHideInRun);

std::string trimControls(const std::string &text)
{
    size_t b = 0;
    size_t e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return text.substr(b, e - b);
}
} // namespace

QImage TZDLUT::LUTPicture()
{
    // A small grid of table cells with a rising curve drawn across it.
    QImage img(24, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(ZDColor(0x606060), 1));
    p.setBrush(ZDColor(0xFFFFFF));
    p.drawRect(1, 2, 21, 16);
    for (int x : {8, 15})
        p.drawLine(x, 2, x, 18);
    for (int y : {6, 10, 14})
        p.drawLine(1, y, 22, y);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ZDColor(0x0000C0), 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath curve(QPointF(2, 17));
    curve.cubicTo(QPointF(10, 17), QPointF(14, 12), QPointF(22, 3));
    p.drawPath(curve);
    return img;
}

TZDLUT::TZDLUT(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikNone;
    FuncDef = std::make_unique<TDynaFunctionDefins>([this](double x) { return Lookup(x); });
    resize(150, 40);
    FrameWidth = 4;
    FrameShape->SetPenWidth(FrameWidth);
    FrameColor = 0xC0C0C0;
    FrameShape->SetPenColor(FrameColor);
    FrameShape->SetBrushColor(0xC0C0C0);

    const int w = width();
    CaptionLabel = MakeLabel(this);
    CaptionLabel->setGeometry(28, 0, w - 3, RowHeight);
    FileLabel = MakeLabel(this);
    FileLabel->setGeometry(3, RowHeight, w - 3, RowHeight);
    Icon = new QLabel(this);
    Icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    Icon->setGeometry(0, 0, 24, 20);
    Icon->setPixmap(QPixmap::fromImage(LUTPicture()));

    CreateEditComp();
    Denom = ResStr("uzdlut.slutdenom", "LUT");
    NameChanged();
    CyclicRefresh = false;
    // Its connect operations do nothing; it asks only to be told like its kind.
    SetWantsConnectNotify(true);
    LayoutNow();
    ShowCreated();
}

TZDLUT::~TZDLUT() = default;

// ---- the table -------------------------------------------------------------------

bool TZDLUT::PrepareLUT()
{
    FormulaTrace("PrepareLUT");
    Valid = LoadLutFile();
    if (Valid)
        Valid = CheckAscending();
    if (Valid)
        BuildFastIndex();
    else
        Table.Clear();
    // A table without a name is never offered: the empty name is a prefix of every
    // other name and would knock all other tables out of the name check.
    return Valid && !Denom.empty();
}

bool TZDLUT::LoadLutFile()
{
    FormulaTrace("LoadLutFile:" + FileName);
    if (FileName.empty()) {
        Status = ResStr("uzdlut.slutkeinedatei", "Keine Datei angegeben!");
        return false;
    }
    const std::string name = ResolveProjectFile(FileName);
    FormulaTrace("LUTFile:" + name);
    std::vector<double> x;
    std::vector<double> y;
    switch (ReadLUTFile(name, x, y)) {
    case TLUTRead::NoFile:
    case TLUTRead::OpenError:
        FormulaTrace("LUTFile open error");
        Status = ResStr("uzdlut.slutfehleroeffnen", "Fehler beim Öffnen der Datei.");
        return false;
    case TLUTRead::BadLine:
        Status = ResStr("uzdlut.slutfehlerladen", "Fehler beim Laden der Datei");
        XValues.clear();
        YValues.clear();
        return false;
    case TLUTRead::Ok:
        break;
    }
    FormulaTrace("LUTFile opened");
    XValues = std::move(x);
    YValues = std::move(y);
    return true;
}

bool TZDLUT::CheckAscending()
{
    if (XValues.empty()) {
        // An empty table would otherwise keep the text of an earlier good load.
        Status = ResStr("uzdlut.slutkeinewerte", "Die Datei enthält keine Werte.");
        return false;
    }
    if (!LUTAscending(XValues)) {
        Status = ResStr("uzdlut.slutfehleraufsteigend",
                        "Fehler: Indexwerte müssen aufsteigend sein.");
        return false;
    }
    Status = ResStr("uzdlut.slutanforderfuellt", "Anforderungen erfüllt.");
    return true;
}

void TZDLUT::BuildFastIndex()
{
    Table.Build(XValues, YValues, Interpolate);
}

std::string TZDLUT::TableCaption()
{
    if (LoadLutFile())
        CheckAscending();
    return ResStr("uzdlut.sluttabelle", "Wertetabelle") + ": " + Status;
}

// ---- display ---------------------------------------------------------------------

void TZDLUT::NameChanged()
{
    if (CaptionLabel)
        CaptionLabel->setText(ShowDenom ? QStr(Denom) : QString());
}

void TZDLUT::PanelResize()
{
    if (!CaptionLabel)
        return;
    CaptionLabel->resize(width() - 3, RowHeight);
    FileLabel->resize(width() - 3, RowHeight);
    showFileName();
}

void TZDLUT::ShowCompileState()
{
    uint32_t color = 0x2222BD;
    if (Denom.empty())
        color = 0xC0C0C0;
    else if (Valid && SourceOk)
        color = 0x85C47D;
    FrameShape->SetPenColor(color);
}

void TZDLUT::showFileName()
{
    const QString text = QStr(FileName);
    FileLabel->setText(text);
    // A long path keeps its file name in view.
    const bool wide = TextWidthOf(text, FileLabel->font()) > width() - 3;
    FileLabel->setAlignment((wide ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

// ---- set operations --------------------------------------------------------------

void TZDLUT::SetFileName(const std::string &name)
{
    FileName = trimControls(name);
    showFileName();
    Realign();
    if (ZDEditHooks())
        ZDEditHooks()->UpdateMarks();
}

void TZDLUT::SetShowDenom(bool on)
{
    ShowDenom = on;
    NameChanged();
    Realign();
}

void TZDLUT::SetInterpolate(bool on)
{
    Interpolate = on;
}

void TZDLUT::SetHideInRun(bool on)
{
    HideInRun = on;
}

// ---- descriptions ----------------------------------------------------------------

void TZDLUT::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    b.Titel(T("uzdlut.sluttitel", "Lookup-Tabelle"));
    b.Linie();
    TEntryDesc &name = b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"),
                                         T("uzdcontrols.szdshow", "zeigen"), zdfield::Denom(),
                                         fShowDenom);
    name.HasEntryColor = true;
    name.EntryColor = 0xA5F5FA;
    b.Linie();
    b.Position();
    b.Size();
    b.Linie();
    b.DateiOeffnen(T("uzdlut.slutfile", "Tabellendatei"), fFileName);
    TListingDesc &values = b.AddSubListing();
    TListingBuilder<TZDElement> sub(values);
    // Showing the view reloads the file, so it always shows what the file holds now.
    sub.ArrayViewer([](const TZDElement &e) { return const_cast<D &>(D::Of(e)).TableCaption(); },
                    [](const TZDElement &e, std::vector<double> &x, std::vector<double> &y) {
                        x = D::Of(e).XValues;
                        y = D::Of(e).YValues;
                    });
    b.SubLister(T("uzdlut.slutwerte", "Tabellenwerte"), values);
    b.Linie();
    b.AuswahlFeld(T("uzdlut.slutzwischenwert", "Zwischenwerte"),
                  T("uzdlut.slutinterpolier", "linear interpolieren"), fInterpolate);
    b.Linie();
    b.AuswahlFeld(T("uzdlut.slutonrun", "Beim Ausführen"), T("uzdlut.sluthide", "ausblenden"),
                  fHideInRun);
    b.Linie();
    b.Beschreibung(
        320,
        T("uzdlut.slutdescr",
          "Lookup-Tabelle. Die verwendete Tabelle wird über ihren Dateinamen und Pfad angegeben. "
          "Die Tabelle muss zwei Spalten beinhalten, welche über ein Leerzeichen oder TAB "
          "getrennt sind. Die X-Werte stehen in der ersten Spalte und müssen aufsteigend "
          "sortiert sein. Die Lookup-Tabelle stellt selbst kein Recheninstrument dar, "
          "sondern kann über ihren Namen, "
          "welcher als Funktion verfügbar gemacht wird, aus einem beliebigen Instrument heraus "
          "aufgerufen werden. Als Funktionsargument wird der X-Wert übergeben, das "
          "Funktionsergebnis ist dann der entsprechende Y-Wert. Ist die Option \"Zwischenwerte "
          "linear interpolieren\" deaktiviert, so werden die X-Werte auf den nächst kleineren "
          "vorhandenen Tabellenwert abgerundet."));
    b.Linie();
}

void TZDLUT::DescribeRecord(TZDRecord<D> &r)
{
    r.Add(zdfield::Denom(), fShowDenom, zdfield::Position(), zdfield::Size(), fFileName,
          fInterpolate, fHideInRun);
}
