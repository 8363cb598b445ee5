// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDLUT.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "core/uFilePaths.h"
#include "core/uResStrings.h"
#include "core/uTerminal.h"
#include "core/uThreadStart.h"
#include "formula/uFormulaTrace.h"

namespace {
// Height of each of the two label rows, the caption on top and the file name below; the 40-pixel
// height set in the constructor holds both.
constexpr int RowHeight = 20;
using D = TZDLUT;

// The fields of the class, each described once for the record and the listing.
const auto fShowDenom = Field<bool, D>("showDenom", &D::ShowDenom, &D::SetShowDenom);
// Its setter trims the name and renews the file label, so a path set from a record shows at once.
const auto fFileName = Field<std::string, D>("filename", &D::FileName, &D::SetFileName);
const auto fInterpolate = Field<bool, D>("interpolate", &D::Interpolate, &D::SetInterpolate);
const auto fHideInRun = Field<bool, D>("hideInRun", &D::HideInRun, &D::SetHideInRun);

// Strips bytes up to 32 (space and control characters) from both ends and keeps inner ones: " \ta
// b\r\n" gives "a b", and text of blanks only gives "". The cast to unsigned char keeps UTF-8
// bytes above 127 from reading as negative and being stripped.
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
    // With a 1-pixel pen the frame covers x 1..22 and y 2..18; the lines below split it into three
    // columns and four rows.
    p.drawRect(1, 2, 21, 16);
    for (int x : {8, 15})
        p.drawLine(x, 2, x, 18);
    for (int y : {6, 10, 14})
        p.drawLine(1, y, 22, y);
    // Antialiasing is turned on only after the grid, so the grid lines stay sharp and only the
    // curve is smoothed.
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
    // Formulas reach the table through this callable, which calls Lookup on this instrument.
    FuncDef = std::make_unique<TDynaFunctionDefins>([this](double x) { return Lookup(x); });
    resize(150, 40);
    FrameWidth = 4;
    FrameShape->SetPenWidth(FrameWidth);
    FrameColor = 0xC0C0C0;
    FrameShape->SetPenColor(FrameColor);
    FrameShape->SetBrushColor(0xC0C0C0);

    const int w = width();
    CaptionLabel = MakeLabel(this);
    // The caption starts at x 28, right of the 24-pixel icon at the left edge of the top row.
    CaptionLabel->setGeometry(28, 0, w - 3, RowHeight);
    FileLabel = MakeLabel(this);
    FileLabel->setGeometry(3, RowHeight, w - 3, RowHeight);
    Icon = new QLabel(this);
    // The icon lets mouse events through, so clicks on it reach the instrument.
    Icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    Icon->setGeometry(0, 0, 24, 20);
    Icon->setPixmap(QPixmap::fromImage(LUTPicture()));

    Denom = ResStr("uzdlut.slutdenom", "LUT");
    NameChanged();
    CyclicRefresh = false;
    // Its connect operations do nothing; it asks only to be told like its kind.
    SetWantsConnectNotify(true);
}

// A large table read on its own thread. The thread touches only this; the
// instrument takes the result on the GUI thread.
struct TZDLUT::TBackgroundLoad
{
    // Copied from m_loadGeneration when the load starts; finishLoad ignores a posted end whose
    // number is not the current load's.
    uint64_t Generation = 0;
    TFileKey Key;
    size_t RowLimit = LUTMaxRows;
    // Set by cancelLoad; the thread hands it to ReadLUTFile and, once it is set, posts no end.
    std::atomic<bool> Cancel{false};
    TLUTRead Result = TLUTRead::Cancelled;
    TLUTTable Table;
    std::vector<double> X;
    std::vector<double> Y;
    // Joined by finishLoad or cancelLoad before the struct is freed.
    std::thread Thread;
};

TZDLUT::~TZDLUT()
{
    // Joins a running load thread, which writes into the load struct this instrument owns.
    cancelLoad();
}

// ---- the table -------------------------------------------------------------------

bool TZDLUT::PrepareLUT()
{
    FormulaTrace("PrepareLUT");
    const std::string name = ResolveProjectFile(FileName);
    std::uintmax_t size = 0;
    // A missing file, an empty name or a file up to the limit is read here at once. Any background
    // load is cancelled and m_loaded is forgotten, so a later large load of the same file is read
    // again.
    if (!largeFile(name, size)) {
        cancelLoad();
        m_loaded = {};
        Valid = LoadLutFile();
        if (Valid)
            Valid = CheckAscending();
        // On failure the table is cleared, so Lookup gives NaN rather than the old rows.
        if (Valid)
            BuildFastIndex();
        else
            Table.Clear();
        // A table without a name is never offered: the empty name is a prefix of every
        // other name and would knock all other tables out of the name check.
        return Valid && !Denom.empty();
    }
    std::error_code ec;
    const auto stamp = std::filesystem::last_write_time(name, ec).time_since_epoch().count();
    const TFileKey key{name, size, static_cast<int64_t>(stamp)};
    // Offered while it is read, so that the formulas using it compile; they get NaN
    // from it until it is there.
    if (Valid && key == m_loaded) {
        Table.Interpolate = Interpolate;
        return !Denom.empty();
    }
    // A load already running for this key is left to finish; a different key starts a new one, and
    // startLoad cancels the old.
    if (!m_load || m_load->Key != key) {
        // startLoad fails only when no thread could be started; the table is then not offered.
        if (!startLoad(key))
            return false;
    }
    return !Denom.empty();
}

bool TZDLUT::largeFile(const std::string &name, std::uintmax_t &size) const
{
    std::error_code ec;
    if (FileName.empty() || !std::filesystem::is_regular_file(name, ec))
        return false;
    size = std::filesystem::file_size(name, ec);
    // With the limit 1 << 20 = 1048576 bytes, a file of exactly 1048576 bytes is read at once and
    // one of 1048577 in the background. A size error also counts as small.
    return !ec && size > LoadInBackgroundAbove;
}

bool TZDLUT::readFailed(TLUTRead result)
{
    switch (result) {
    case TLUTRead::NoFile:
    case TLUTRead::OpenError:
    // A cancelled read shows the same text as a failed open.
    case TLUTRead::Cancelled:
        FormulaTrace("LUTFile open error");
        Status = ResStr("uzdlut.slutfehleroeffnen", "Fehler beim Öffnen der Datei.");
        break;
    case TLUTRead::BadLine:
        Status = ResStr("uzdlut.slutfehlerladen", "Fehler beim Laden der Datei");
        break;
    case TLUTRead::TooLarge:
        Status = FillIn(ResStr("uzdlut.slutzugross", "Die Tabelle hat mehr als %1 Zeilen."),
                        {std::to_string(RowLimit)});
        break;
    case TLUTRead::Ok:
        break;
    }
    // Always false, so callers can return its result directly.
    return false;
}

bool TZDLUT::startLoad(const TFileKey &key)
{
    cancelLoad();
    // Valid, m_loaded, Table and the arrays are reset first, so formulas get NaN and the value
    // view is empty while the file is read.
    Valid = false;
    m_loaded = {};
    {
        // Formulas may run while the next compile is prepared only with the ports
        // disconnected; the lock keeps this safe either way.
        std::lock_guard lock(Terminal().HubLock);
        Table.Clear();
    }
    XValues.clear();
    YValues.clear();
    auto load = std::make_unique<TBackgroundLoad>();
    load->Generation = ++m_loadGeneration;
    load->Key = key;
    load->RowLimit = RowLimit;
    // The flag is copied because the thread reads only the load struct, never the instrument.
    load->Table.Interpolate = Interpolate;
    TBackgroundLoad *l = load.get();
    // m_load is set only after the thread starts. That is enough, because finishLoad is queued to
    // this object and runs only after this call has returned.
    const bool started = StartThread(l->Thread, [this, l] {
        l->Result = ReadLUTFile(l->Key.Path, l->X, l->Y, l->RowLimit, &l->Cancel);
        // Table is built only for ascending X values; otherwise it stays empty, and CheckAscending
        // in finishLoad sets the status.
        if (l->Result == TLUTRead::Ok && LUTAscending(l->X))
            l->Table.Build(l->X, l->Y, l->Table.Interpolate);
        const uint64_t generation = l->Generation;
        if (!l->Cancel.load())
            QMetaObject::invokeMethod(
                this, [this, generation] { finishLoad(generation); }, Qt::QueuedConnection);
    });
    if (!started) {
        Status = ResStr("uzdlut.slutkeinthread", "Die Tabelle kann nicht geladen werden: "
                                                 "das System startet keinen weiteren Thread.");
        if (ZDHost())
            ZDHost()->ShowNotice(Denom + ": " + Status);
        return false;
    }
    m_load = std::move(load);
    Status = ResStr("uzdlut.slutladen", "Tabelle wird geladen …");
    FormulaTrace("LUTFile loading:" + key.Path);
    return true;
}

void TZDLUT::finishLoad(uint64_t generation)
{
    // A load cancelled after it posted its end is gone; a newer one ends by itself.
    if (!m_load || m_load->Generation != generation)
        return;
    // The thread's work is done once it has posted, so the join only takes the thread back.
    m_load->Thread.join();
    // Moving the load out of m_load makes Loading() false before the compile state is shown again.
    std::unique_ptr<TBackgroundLoad> load = std::move(m_load);
    if (load->Result != TLUTRead::Ok) {
        readFailed(load->Result);
    } else {
        XValues = std::move(load->X);
        YValues = std::move(load->Y);
        // A failed check leaves Valid false, Table empty and the status CheckAscending set.
        if (CheckAscending()) {
            // The table is swapped under HubLock, so formulas see either the empty table or the
            // whole new one.
            std::lock_guard lock(Terminal().HubLock);
            Table = std::move(load->Table);
            Table.Interpolate = Interpolate;
            Valid = true;
            m_loaded = load->Key;
        }
    }
    if (CompileStateShown())
        ShowCompileState();
    ListingRefresh();
}

void TZDLUT::cancelLoad()
{
    if (!m_load)
        return;
    m_load->Cancel.store(true);
    m_load->Thread.join();
    m_load.reset();
}

double TZDLUT::Lookup(double x) const
{
    // Count is 0 while a load runs or after a failed one, so formulas get NaN.
    if (Table.Count == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return Table.Lookup(x);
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
    // No cancel flag here; this read runs on the calling thread until it ends.
    const TLUTRead result = ReadLUTFile(name, x, y, RowLimit);
    if (result != TLUTRead::Ok) {
        // A file that could not be opened leaves the arrays as they were.
        if (result != TLUTRead::NoFile && result != TLUTRead::OpenError) {
            XValues.clear();
            YValues.clear();
        }
        return readFailed(result);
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
    std::uintmax_t size = 0;
    // A large file is not read for the view: the view then shows the arrays and status of the last
    // load, and a running load's status.
    if (!largeFile(ResolveProjectFile(FileName), size) && LoadLutFile())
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

TCompileState TZDLUT::CompileState() const
{
    // A table is named by its name; while it loads it is neither sound nor broken.
    if (Denom.empty() || Loading())
        return TCompileState::Empty;
    // Sound only if the table loaded and checked and the source is sound too.
    return Valid && SourceOk ? TCompileState::Valid : TCompileState::Invalid;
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
    // Spaces and control characters around a typed or loaded name are removed before it is used as
    // a path.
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
    // Only stored: Table takes the flag at the next PrepareLUT, either when built or when an
    // unchanged large table is kept.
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
                        // The view gets copies of the arrays, not the instrument's vectors.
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
    // The order here is the order the keys are written in the record.
    r.Add(zdfield::Denom(), fShowDenom, zdfield::Position(), zdfield::Size(), fFileName,
          fInterpolate, fHideInRun);
}
