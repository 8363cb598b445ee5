// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDPicture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <list>

#include "core/uFilePaths.h"

namespace
{
using D = TZDPicture;
constexpr uint32_t PanelColor = 0x808080;
constexpr uint32_t NameColor = 0x00FF00;

const auto fShowDenom = Field<bool, D>("showDenom", &D::ShowDenom, &D::SetShowDenom);
const auto fShowSource = Field<bool, D>("showSource", &D::ShowSource, &D::SetShowSource);
const auto fPicQty = Field<int, D>("picQty", &D::GetPicQty, &D::SetPicQty);
// The picture files 1..10; only those up to the count are written and shown.
const auto gFiles = Group<std::string, D>("picFile#", 1, D::MaxPictures, &D::FileName,
                                          &D::SetFileName)
                        .OnlyWhile([](const D &d, int i) { return i <= d.PicQty; });
const auto fInit = Field<double, D>("init", &D::InitValue, &D::SetInitValue);
const auto fFont = Field<TFontDesc, D>("font", &D::GetFont, &D::SetFont);
const TZDField<D, int> &viewModeField()
{
    static const auto f = [] {
        auto v = Field<int, D>("viewMode", &D::GetViewMode, &D::SetViewMode);
        v.EnumNames = {"fit", "stretch", "fixWidth", "fixHeight", "orig"};
        return v;
    }();
    return f;
}

// Halves go to the even neighbour, as in every other instrument's sizes.
int roundToInt(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

// Decoded pictures by file and shown size, so that several indices or instruments
// showing one file, a clone or a reloaded project decode it once per size. The least
// recently used go first once the bytes would pass the limit; a picture larger than
// the limit alone is handed out but not kept. A file changed on disk is a new key.
// GUI thread only, like every picture operation.
struct TCachedPicture {
    QString Path;
    qint64 Stamp;
    qint64 FileBytes;
    QSize Size;
    QImage Picture;
};
std::list<TCachedPicture> g_pictures; // most recently used first
qint64 g_pictureBytes = 0;

qint64 stampOf(const QFileInfo &info)
{
    return info.lastModified().toMSecsSinceEpoch();
}

QImage decodePicture(const QString &path, qint64 stamp, qint64 fileBytes, QSize size)
{
    const auto hit = std::find_if(g_pictures.begin(), g_pictures.end(), [&](const auto &c) {
        return c.Size == size && c.Stamp == stamp && c.FileBytes == fileBytes && c.Path == path;
    });
    if (hit != g_pictures.end()) {
        g_pictures.splice(g_pictures.begin(), g_pictures, hit);
        return hit->Picture;
    }
    const QFileInfo info(path);
    if (!info.isFile() || stampOf(info) != stamp || info.size() != fileBytes) return {};
    QImageReader reader(path);
    // Formats that cannot decode at a smaller size decode whole and scale at once,
    // so only the scaled pixels outlive this call.
    if (reader.size() != size) reader.setScaledSize(size);
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) return {};
    const qint64 bytes = picture.sizeInBytes();
    if (bytes > PictureCacheLimit) return picture;
    while (!g_pictures.empty() && g_pictureBytes + bytes > PictureCacheLimit) {
        g_pictureBytes -= g_pictures.back().Picture.sizeInBytes();
        g_pictures.pop_back();
    }
    g_pictures.push_front(TCachedPicture{path, stamp, fileBytes, size, picture});
    g_pictureBytes += bytes;
    return picture;
}
} // namespace

qint64 PictureCacheBytes()
{
    return g_pictureBytes;
}

// ---- image control ---------------------------------------------------------------

TZDImage::TZDImage(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool TZDImage::SetFile(const QString &path)
{
    ClearPicture();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) return false;
    QSize size = QImageReader(path).size();
    if (!size.isValid()) {
        // A format that tells its size only by decoding: once, to learn it.
        QImage probe;
        if (QImageReader(path).read(&probe)) size = probe.size();
    }
    if (!size.isValid() || size.isEmpty()) return false;
    m_path = info.absoluteFilePath();
    m_stamp = stampOf(info);
    m_fileBytes = info.size();
    m_sourceSize = size;
    return true;
}

bool TZDImage::DecodeAt(QSize size)
{
    if (!HasPicture() || size.isEmpty()) return false;
    if (m_picture.size() == size) return true;
    QImage picture = decodePicture(m_path, m_stamp, m_fileBytes, size);
    if (picture.isNull()) {
        // The file is no longer the one that was set: what it showed stays.
        if (m_picture.isNull()) return false;
        picture = m_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Called while painting as well: the control repaints by itself when a new file
    // is set or its size changes.
    m_picture = picture;
    return true;
}

void TZDImage::ClearPicture()
{
    m_path.clear();
    m_stamp = 0;
    m_fileBytes = 0;
    m_sourceSize = QSize();
    m_picture = QImage();
    update();
}

void TZDImage::SetProportional(bool on)
{
    m_proportional = on;
    update();
}

void TZDImage::SetStretch(bool on)
{
    m_stretch = on;
    update();
}

// Proportional scales small pictures up as well as large ones down: the fitting
// modes promise a picture that fills its area.
QRect TZDImage::DrawRectIn(QSize area) const
{
    if (!HasPicture()) return {};
    if (m_stretch) return QRect(QPoint(0, 0), area);
    if (!m_proportional) return QRect(QPoint(0, 0), m_sourceSize);
    return QRect(QPoint(0, 0), m_sourceSize.scaled(area, Qt::KeepAspectRatio));
}

void TZDImage::paintEvent(QPaintEvent *)
{
    const QRect r = DrawRect();
    if (r.isEmpty() || !DecodeAt(r.size())) return;
    QPainter p(this);
    p.drawImage(r.topLeft(), m_picture);
}

// ---- picture display -------------------------------------------------------------

TZDPicture::TZDPicture(QWidget *owner) : TZDKit(owner)
{
    InputKind = ikFormula;
    resize(200, 200);
    PicPanel = new QWidget(this);
    PicPanel->setAutoFillBackground(true);
    QPalette pal = PicPanel->palette();
    pal.setColor(QPalette::Window, ZDColor(PanelColor));
    PicPanel->setPalette(pal);
    PicPanel->setGeometry(6, 6, 188, 188);
    for (int i = 1; i <= MaxPictures; ++i) {
        auto *image = new TZDImage(PicPanel);
        image->setGeometry(0, 0, width() - 12, height() - 12);
        image->setVisible(i == ShownIndex);
        Images[static_cast<size_t>(i - 1)] = image;
    }
    NameLabel = new QLabel(PicPanel);
    NameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    NameLabel->move(4, 2);
    SetFont(DescOfFont(NameLabel->font(), NameColor));
    NameLabel->raise();

    CyclicRefresh = true;
    // Only the initial value: a new instrument keeps the value 0 until one arrives.
    InitValue = 1;
}

TZDPicture::~TZDPicture() = default;

void TZDPicture::Refresh()
{
    const double t = TakeValue().Value - 0.000001;
    int idx = PicQty;
    for (int i = 0; i < PicQty; ++i) {
        if (t < i) {
            idx = i;
            break;
        }
    }
    if (idx == 0) {
        if (HideInRun) return;
        HideInRun = true;
        if (!(ZDHost() && ZDHost()->InEditMode()))
            hide();
        else
            showPicture(1);
        return;
    }
    showPicture(idx);
    if (HideInRun) {
        show();
        HideInRun = false;
    }
}

void TZDPicture::showPicture(int n)
{
    if (n == ShownIndex) return;
    Image(ShownIndex)->hide();
    ShownIndex = n;
    Image(n)->show();
    NameLabel->raise();
    adjustInstrumentSize();
}

void TZDPicture::loadPicture(int i)
{
    TZDImage *image = Image(i);
    const std::string &name = FileNames[static_cast<size_t>(i - 1)];
    image->setVisible(i == ShownIndex);
    if (name.empty() || !image->SetFile(QStr(ResolveProjectFile(name)))) return;
    // Decoded now, at the size the view mode will give it, so that damaged data
    // leaves no picture and every index can be shown later without its file.
    const QSize pic = image->PictureSize();
    const double a = static_cast<double>(pic.width()) / pic.height();
    QSize area = PicPanel->size();
    if (ViewMode == vmFixWidth) area.setHeight(roundToInt(area.width() / a));
    if (ViewMode == vmFixHeight) area.setWidth(roundToInt(area.height() * a));
    QSize shown = area;
    if (ViewMode == vmOrig)
        shown = pic;
    else if (ViewMode != vmStretch)
        shown = pic.scaled(area, Qt::KeepAspectRatio);
    if (!image->DecodeAt(shown.expandedTo(QSize(1, 1)))) image->ClearPicture();
}

void TZDPicture::applyViewMode(int i)
{
    if (i < 1 || i > MaxPictures || i > PicQty) return;
    TZDImage *image = Image(i);
    if (!image->HasPicture()) return;
    image->SetProportional(ViewMode == vmFit || ViewMode == vmFixWidth || ViewMode == vmFixHeight);
    image->SetStretch(ViewMode == vmStretch);
    const QSize pic = image->PictureSize();
    const QSize panel = PicPanel->size();
    if (ViewMode != vmFit) {
        image->setGeometry(0, 0, panel.width(), panel.height());
        return;
    }
    const double a = static_cast<double>(pic.width()) / pic.height();
    const int fw = FrameWidth;
    const int innerH = height() - 2 * fw;
    const double b = innerH > 0 ? static_cast<double>(width() - 2 * fw) / innerH : a;
    if (b > a)
        image->setGeometry(0, 0, roundToInt(panel.height() * a), panel.height());
    else
        image->setGeometry(0, 0, panel.width(), roundToInt(panel.width() / a));
}

void TZDPicture::adjustInstrumentSize()
{
    // Size changes lay the instrument out again, which comes back here; the outer
    // call finishes the job.
    if (m_adjusting) return;
    const TZDImage *image = Image(ShownIndex);
    if (!image->HasPicture()) return;
    m_adjusting = true;
    const QSize pic = image->PictureSize();
    const double a = static_cast<double>(pic.width()) / pic.height();
    const int fw = FrameWidth;
    switch (ViewMode) {
    case vmFixWidth: {
        const int h = roundToInt((width() - 2 * fw) / a) + 2 * fw;
        if (h != height()) SetHeight(h);
        break;
    }
    case vmFixHeight: {
        const int w = roundToInt((height() - 2 * fw) * a) + 2 * fw;
        if (w != width()) SetWidth(w);
        break;
    }
    case vmOrig:
        if (pic != PicPanel->size()) {
            SetWidth(pic.width() + 2 * fw);
            SetHeight(pic.height() + 2 * fw);
        }
        break;
    default:
        break;
    }
    m_adjusting = false;
    applyViewMode(ShownIndex);
}

void TZDPicture::tellEditPanel()
{
    Realign();
    if (ZDEditHooks()) ZDEditHooks()->UpdateMarks();
}

void TZDPicture::NameChanged()
{
    if (!NameLabel) return;
    std::string caption;
    if (ShowDenom && ShowSource)
        caption = Denom + "=" + Source;
    else if (ShowDenom)
        caption = Denom;
    else if (ShowSource)
        caption = "=" + Source;
    NameLabel->setText(QStr(caption));
    NameLabel->adjustSize();
}

void TZDPicture::PanelResize()
{
    if (!NameLabel) return;
    const int fw = FrameWidth;
    PicPanel->setGeometry(fw, fw, std::max(0, width() - 2 * fw), std::max(0, height() - 2 * fw));
    applyViewMode(ShownIndex);
    adjustInstrumentSize();
    // The size fields follow the view mode (read-only ones show the new size).
    ListingRefresh();
    tellEditPanel();
}

void TZDPicture::SetInitValue(double number)
{
    TZDElement::SetInitValue(number);
    Refresh();
}

void TZDPicture::SetShowDenom(bool on)
{
    ShowDenom = on;
    NameChanged();
    Realign();
}

void TZDPicture::SetShowSource(bool on)
{
    ShowSource = on;
    NameChanged();
    Realign();
}

int TZDPicture::GetPicQty() const
{
    return PicQty;
}

void TZDPicture::SetPicQty(int count)
{
    count = std::clamp(count, 1, MaxPictures);
    if (count == PicQty) return;
    PicQty = count;
    ListingRefresh();
    Realign();
}

void TZDPicture::SetViewMode(int mode)
{
    if (mode < vmFit || mode > vmOrig || mode == ViewMode) return;
    ViewMode = mode;
    for (int i = 1; i <= PicQty; ++i)
        applyViewMode(i);
    adjustInstrumentSize();
    ListingRefresh();
    tellEditPanel();
}

std::string TZDPicture::FileName(int i) const
{
    if (i < 1 || i > MaxPictures) return {};
    return FileNames[static_cast<size_t>(i - 1)];
}

void TZDPicture::SetFileName(int i, const std::string &name)
{
    if (i < 1 || i > MaxPictures) return;
    FileNames[static_cast<size_t>(i - 1)] = name;
    loadPicture(i);
    applyViewMode(i);
    adjustInstrumentSize();
    tellEditPanel();
}

TFontDesc TZDPicture::GetFont() const
{
    return DescOfFont(NameLabel->font(), m_fontColor);
}

void TZDPicture::SetFont(const TFontDesc &font)
{
    m_fontColor = font.Color;
    SetLabelFont(NameLabel, font);
    NameLabel->adjustSize();
    Realign();
}

void TZDPicture::DescribeListing(TZDListing<D> &b)
{
    using zdlist::T;
    b.Titel(T("uzdpicture.spictitel", "Bildanzeige"));
    b.Linie();
    b.ZeichenUAuswahl(T("uzdcontrols.szdname", "Name"), T("uzdcontrols.szdshow", "zeigen"),
                      zdfield::Denom(), fShowDenom);
    b.EingangUAuswahl(zdfield::Source(), fShowSource);
    b.Linie();
    b.Auswahlbox(T("uzdpicture.spicmodus", "Bildmodus"),
                 {T("uzdpicture.spicmfit", "Einpassen"), T("uzdpicture.spicmstretch", "Strecken"),
                  T("uzdpicture.spicmfixedwidth", "Feste Breite"),
                  T("uzdpicture.spicmfixedheight", "Feste Höhe"),
                  T("uzdpicture.spicmorigsize", "Originalgröße")},
                 viewModeField());
    b.Linie();
    b.Position();
    TEntryDesc &size = b.Size();
    // Sides that follow the picture are shown but cannot be typed.
    size.Enabled1 = [](const void *o) {
        const int m = Of(*static_cast<const TZDElement *>(o)).ViewMode;
        return m != vmFixHeight && m != vmOrig;
    };
    size.Enabled2 = [](const void *o) {
        const int m = Of(*static_cast<const TZDElement *>(o)).ViewMode;
        return m != vmFixWidth && m != vmOrig;
    };
    b.Linie();
    b.IntFeld(T("uzdpicture.spicpicqty", "Anzahl Bilder"), fPicQty);
    b.Each(gFiles, [&b](const auto &file, int i) -> TEntryDesc & {
        TResText caption = T("uzdpicture.spicfile", "Bilddatei");
        caption.Suffix = " (=" + std::to_string(i) + ")";
        return b.BildDatei(std::move(caption), file);
    });
    b.Linie();
    b.RealFeld(T("uzdpicture.spicinitval", "Anfangswert"), fInit);
    b.Linie();
    b.Font(T("uzdcontrols.szdfont", "Schriftart"), fFont);
    b.FrameColor();
    b.FrameWidth();
    b.Linie();
    b.Beschreibung(
        220, T("uzdpicture.spicdescr",
               "Bildanzeige für die Formate PNG, BMP und JPG. Es können bis zu 10 Bilder "
               "hinterlegt werden. Jedem Bild ist ein Index zugeordnet über welchen es über den "
               "Eingang angewählt werden kann. Ein Eingangswert von 0 blendet das Instrument "
               "aus, ein Wert von 1 zeigt Bild 1 usw.. Zwischenwerte werden aufgerundet.\rDas "
               "Instrument ist genauso zur statischen Anzeige eines Bildes geeignet. Der Eingang "
               "bleibt in diesem Fall frei."));
    b.Linie();
}

void TZDPicture::DescribeRecord(TZDRecord<D> &r)
{
    r.Add(zdfield::Denom(), zdfield::Source(), fShowDenom, fShowSource, viewModeField(),
          zdfield::Position(), zdfield::Size(), fPicQty, gFiles, fInit, fFont, zdfield::FrameColor(), zdfield::FrameWidth());
}
