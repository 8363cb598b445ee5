// SPDX-License-Identifier: GPL-3.0-or-later
#include "sheets/uSheetBckgnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <memory>

#include "core/uFilePaths.h"
#include "instruments/uZDDrawing.h"
#include "sheets/uSheet.h"
#include "sheets/uTabLeiste.h"

namespace {
// Built once by InitListing and shared by all sheet backgrounds.
std::unique_ptr<TListingDesc> g_listing;
// Upper bound for picWidth and picHeight; the setters have no lower bound.
constexpr int MaxPicSize = 9000;

QSize screenSize()
{
    // Falls back to 1920×1080 when there is no primary screen.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        return s->size();
    return QSize(1920, 1080);
}
} // namespace

TSheetBckgnd::TSheetBckgnd(TSheet *sheet) : Sheet(sheet)
{
    const QSize s = screenSize();
    picWidth = s.width();
    picHeight = s.height();
}

// Restores the defaults of a new project. The strip takes the edit colour whatever the current
// mode is.
void TSheetBckgnd::Reset()
{
    const QSize s = screenSize();
    bckColor = 0xE9DCD1;
    editColor = 0xD2EAEC;
    picFile.clear();
    picWidth = s.width();
    picHeight = s.height();
    picMode = fixWidth;
    DrawWidth = 0;
    DrawHeight = 0;
    Picture = QImage();
    Bitmap = QImage();
    if (TabLeiste())
        TabLeiste()->SetColor(editColor);
    repaint();
}

void TSheetBckgnd::LoadPicture()
{
    // Cleared first, so an empty name or a failed load leaves no old picture behind.
    Picture = QImage();
    if (picFile.empty())
        return;
    QImage img;
    // Relative names lie in the project directory, as for the picture display.
    if (img.load(QStr(ResolveProjectFile(picFile))))
        Picture = img;
}

// With a null picture it returns early, and DrawWidth and DrawHeight keep their old values. A
// 1600×1200 picture has aspect 1.333: fixWidth with picWidth 1920 gives height lrint(1440) = 1440,
// and fixHeight with picHeight 1080 gives width 1440.
void TSheetBckgnd::ResizePicture()
{
    if (Picture.isNull())
        return;
    const double aspect = static_cast<double>(Picture.width()) / Picture.height();
    int w = 0;
    int h = 0;
    switch (picMode) {
    case stretch:
        w = picWidth;
        h = picHeight;
        break;
    case fixWidth:
        w = picWidth;
        h = static_cast<int>(std::lrint(picWidth / aspect)); // to nearest, ties to even
        break;
    case fixHeight:
        w = static_cast<int>(std::lrint(picHeight * aspect));
        h = picHeight;
        break;
    case orig:
        w = Picture.width();
        h = Picture.height();
        break;
    }
    DrawWidth = w;
    DrawHeight = h;
    Bitmap = QImage();
    // A zero or negative size still records DrawWidth and DrawHeight but leaves the bitmap null,
    // so only the colour is painted.
    if (w <= 0 || h <= 0)
        return;
    Bitmap = QImage(w, h, QImage::Format_RGB32);
    Bitmap.fill(Qt::white);
    QPainter p(&Bitmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, w, h), Picture);
}

void TSheetBckgnd::repaint()
{
    if (Sheet)
        Sheet->Repaint();
}

// Refreshes the listing, because the pair may show derived sizes that changed.
void TSheetBckgnd::sizePairChanged()
{
    ListingRefresh();
}

void TSheetBckgnd::SetBckColor(uint32_t color)
{
    bckColor = color;
    repaint();
}

void TSheetBckgnd::SetEditColor(uint32_t color)
{
    editColor = color;
    repaint();
    // The strip always shows the active sheet's edit colour, even when this background belongs to
    // another sheet.
    TSheet *active = Sheets().ActiveSheet;
    if (TabLeiste() && active)
        TabLeiste()->SetColor(active->Background->editColor);
}

void TSheetBckgnd::SetPicMode(int mode)
{
    // Modes outside stretch…orig, and the mode already set, are ignored without a refresh.
    if (mode < stretch || mode > orig || mode == picMode)
        return;
    picMode = static_cast<TPicMode>(mode);
    ResizePicture();
    sizePairChanged();
    repaint();
}

void TSheetBckgnd::SetPicFile(const std::string &file)
{
    picFile = file;
    LoadPicture();
    ResizePicture();
    repaint();
    sizePairChanged();
}

int TSheetBckgnd::GetPairWidth() const
{
    // The pair shows the side that is derived. In orig and fixHeight the width is computed, so
    // DrawWidth is shown: 1600×1200 at picHeight 1080 shows width 1440. Otherwise picWidth is
    // shown.
    return picMode == orig || picMode == fixHeight ? DrawWidth : picWidth;
}

int TSheetBckgnd::GetPairHeight() const
{
    return picMode == orig || picMode == fixWidth ? DrawHeight : picHeight;
}

void TSheetBckgnd::SetPicWidth(int value)
{
    // Values above 9000 are dropped silently; zero or negative values are accepted and produce no
    // bitmap.
    if (value > MaxPicSize)
        return;
    picWidth = value;
    ResizePicture();
    repaint();
    sizePairChanged();
}

void TSheetBckgnd::SetPicHeight(int value)
{
    if (value > MaxPicSize)
        return;
    picHeight = value;
    ResizePicture();
    repaint();
    sizePairChanged();
}

// Always writes picWidth, even in modes where the pair displays DrawWidth.
void TSheetBckgnd::SetPairWidth(int value)
{
    SetPicWidth(value);
}

void TSheetBckgnd::SetPairHeight(int value)
{
    SetPicHeight(value);
}

const TListingDesc *TSheetBckgnd::ClassListing()
{
    return g_listing.get();
}

void TSheetBckgnd::InitListing()
{
    // Built only once; each TResText pairs a text key with the German text used when the key has
    // no translation.
    if (g_listing)
        return; // texts are looked up when shown
    g_listing = std::make_unique<TListingDesc>();
    TListingBuilder<TSheetBckgnd> b(*g_listing);
    auto T = [](const char *key, const char *german) { return TResText{key, german}; };
    b.Titel(T("usheetbckgnd.ssbktitel", "Blatthintergrund"));
    b.Linie();
    b.Farbe(
        T("usheetbckgnd.ssbkausf", "Ausführen"),
        {[](const TSheetBckgnd &s) { return s.bckColor; },
         [](TSheetBckgnd &s, uint32_t v) { s.SetBckColor(v); }});
    b.Farbe(
        T("usheetbckgnd.ssbkbearb", "Bearbeiten"),
        {[](const TSheetBckgnd &s) { return s.editColor; },
         [](TSheetBckgnd &s, uint32_t v) { s.SetEditColor(v); }});
    b.Linie();
    b.Auswahlbox(
        T("usheetbckgnd.ssbkmodus", "Bildmodus"),
        {T("usheetbckgnd.ssbkmstretch", "Strecken"),
         T("usheetbckgnd.ssbkmfixwidth", "Feste Breite"),
         T("usheetbckgnd.ssbkmfixheight", "Feste Höhe"),
         T("usheetbckgnd.ssbkmorig", "Originalgröße")},
        {[](const TSheetBckgnd &s) { return s.GetPicMode(); },
         [](TSheetBckgnd &s, int v) { s.SetPicMode(v); }});
    TEntryDesc &pair = b.IntPaar(
        T("uzdcontrols.szdsize", "Abmaße"), T("uzdcontrols.szdwidth", "Breite"),
        T("uzdcontrols.szdheight", "Höhe"),
        {[](const TSheetBckgnd &s) { return s.GetPairWidth(); },
         [](TSheetBckgnd &s, int v) { s.SetPairWidth(v); }},
        {[](const TSheetBckgnd &s) { return s.GetPairHeight(); },
         [](TSheetBckgnd &s, int v) { s.SetPairHeight(v); }});
    // The enable callbacks cast the object to TSheetBckgnd, so this listing may only be shown for
    // sheet backgrounds.
    pair.Enabled1 = [](const void *o) {
        return static_cast<const TSheetBckgnd *>(o)->PairWidthEnabled();
    };
    pair.Enabled2 = [](const void *o) {
        return static_cast<const TSheetBckgnd *>(o)->PairHeightEnabled();
    };
    b.BildDatei(
        T("usheetbckgnd.ssbkpicfile", "Bilddatei"),
        {[](const TSheetBckgnd &s) { return s.picFile; },
         [](TSheetBckgnd &s, const std::string &v) { s.SetPicFile(v); }});
    b.Linie();
    b.Beschreibung(80, T("usheetbckgnd.ssbkdescr",
                         "Hintergrundfarben und Hintergrundbild.\nDie Einstellungen beziehen "
                         "sich nur auf das aktuelle Blatt. Weitere Blätter werden getrennt "
                         "eingestellt."));
    b.Linie();
}
