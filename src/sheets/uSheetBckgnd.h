// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <cstdint>
#include <string>

#include "instruments/uListingDesc.h"

class TSheet;

// How the background picture is scaled (stored as this enum's index).
enum TPicMode : int32_t { stretch = 0, fixWidth = 1, fixHeight = 2, orig = 3 };

// A sheet's background: the run and edit colours and an optional picture scaled
// to a requested size.
class TSheetBckgnd final
{
public:
    explicit TSheetBckgnd(TSheet *sheet);

    void Reset();
    // Loads picFile; a file that cannot be loaded leaves no picture, silently.
    void LoadPicture();
    // Recomputes DrawWidth/DrawHeight and Bitmap from Picture and the settings.
    void ResizePicture();

    // The value operations of the listing and the record.
    uint32_t GetBckColor() const { return bckColor; }
    void SetBckColor(uint32_t color);
    uint32_t GetEditColor() const { return editColor; }
    void SetEditColor(uint32_t color);
    int GetPicMode() const { return picMode; }
    void SetPicMode(int mode);
    std::string GetPicFile() const { return picFile; }
    void SetPicFile(const std::string &file);
    // The size pair: what it shows and whether each field can be edited.
    int GetPairWidth() const;
    void SetPairWidth(int value);
    int GetPairHeight() const;
    void SetPairHeight(int value);
    bool PairWidthEnabled() const { return picMode == stretch || picMode == fixWidth; }
    bool PairHeightEnabled() const { return picMode == stretch || picMode == fixHeight; }
    // The stored sizes (project file).
    void SetPicWidth(int value);
    void SetPicHeight(int value);

    // The listing shared by all sheets' backgrounds.
    static void InitListing();
    static const TListingDesc *ClassListing();

    QImage Picture;
    QImage Bitmap;
    TSheet *Sheet;
    int32_t DrawWidth = 0;
    int32_t DrawHeight = 0;
    uint32_t bckColor = 0xE9DCD1;
    uint32_t editColor = 0xD2EAEC;
    std::string picFile;
    int32_t picWidth = 0;
    int32_t picHeight = 0;
    TPicMode picMode = fixWidth;

private:
    void repaint();
    // The size-pair entry shows new values and enabled states.
    void sizePairChanged();
};
