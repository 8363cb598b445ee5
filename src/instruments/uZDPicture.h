// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QLabel>
#include <array>

#include "instruments/uZDKit.h"

// The decoded pictures kept for all picture displays are bounded by their bytes, not
// by their number: a picture is decoded at the size it is shown, and a large file
// shown small costs only its shown pixels.
constexpr qint64 PictureCacheLimit = 64LL * 1024 * 1024;
// Bytes of the decoded pictures the cache holds now.
qint64 PictureCacheBytes();

// One picture of the picture display, drawn from its top-left corner: as it is,
// scaled to fit with its aspect ratio kept (proportional), or to the full size of
// the control (stretch). The file is decoded at the size it is drawn, again when
// that size changes, so a repaint never scales and a huge file is never held whole.
class TZDImage final : public QWidget
{
    Q_OBJECT
public:
    explicit TZDImage(QWidget *parent);

    // Takes the picture file (a full name) if its header can be read; the picture
    // itself is decoded later, at the size it is drawn.
    bool SetFile(const QString &path);
    // Decodes the file at this size; false if it cannot be decoded. Should the file
    // have gone or changed since it was set, the picture held is scaled instead.
    bool DecodeAt(QSize size);
    void ClearPicture();
    bool HasPicture() const { return m_sourceSize.isValid(); }
    // The size of the picture in its file, whatever size it is drawn at.
    QSize PictureSize() const { return m_sourceSize; }
    // The pixels decoded for drawing: their size, and the bytes they hold.
    QSize DecodedSize() const { return m_picture.size(); }
    qint64 HeldBytes() const { return m_picture.sizeInBytes(); }
    void SetProportional(bool on);
    bool Proportional() const { return m_proportional; }
    void SetStretch(bool on);
    bool Stretch() const { return m_stretch; }
    // Where the picture lands inside the control, or inside a control of this size.
    QRect DrawRect() const { return DrawRectIn(size()); }
    QRect DrawRectIn(QSize area) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_path;
    qint64 m_stamp = 0;
    qint64 m_fileBytes = 0;
    QSize m_sourceSize;
    QImage m_picture;
    bool m_proportional = true;
    bool m_stretch = false;
};

// Shows one of up to ten picture files, chosen by the value of its input formula;
// a value of 0 hides it in run mode. Without a formula it shows a static picture.
class TZDPicture final : public TZDKit<TZDPicture>
{
    Q_OBJECT
    // Made only by the kit's Create, which finishes what the constructor builds.
    friend TZDKit;
    explicit TZDPicture(QWidget *owner);

public:
    enum TViewMode : int32_t { vmFit, vmStretch, vmFixWidth, vmFixHeight, vmOrig };
    static constexpr int MaxPictures = 10;

    ~TZDPicture() override;

    void Refresh() override;
    void NameChanged() override;
    void PanelResize() override;
    void SetInitValue(double number) override;

    static constexpr const char *RecordTag = "ZDPICTURE";
    static constexpr int32_t ClassTypeNumber = 11;
    static constexpr const char *ClassTypeString = "ZDPicture";
    static void DescribeListing(TZDListing<TZDPicture> &b);
    static void DescribeRecord(TZDRecord<TZDPicture> &r);

    void SetShowDenom(bool on);
    void SetShowSource(bool on);
    int GetPicQty() const;
    void SetPicQty(int count);
    int GetViewMode() const { return ViewMode; }
    void SetViewMode(int mode);
    // File of picture i (1 ... 10) as typed; relative names lie in the project directory.
    std::string FileName(int i) const;
    void SetFileName(int i, const std::string &name);
    TFontDesc GetFont() const;
    void SetFont(const TFontDesc &font);
    // Image i (1 ... 10).
    TZDImage *Image(int i) const { return Images[static_cast<size_t>(i - 1)]; }

    QLabel *NameLabel = nullptr;
    QWidget *PicPanel = nullptr;
    std::array<TZDImage *, MaxPictures> Images{};
    std::array<std::string, MaxPictures> FileNames;
    int32_t ShownIndex = 1;
    int32_t PicQty = 1;
    int32_t ViewMode = vmFixWidth;
    bool ShowSource = false;
    bool ShowDenom = false;

private:
    void loadPicture(int i);
    void applyViewMode(int i);
    void adjustInstrumentSize();
    void showPicture(int n);
    // Record entries picFile2 ... picFile<PicQty> written, those above not.
    void tellEditPanel();

    uint32_t m_fontColor = 0x00FF00;
    bool m_adjusting = false;
};
