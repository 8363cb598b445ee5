// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uZDDrawing.h"

#include <QAbstractButton>
#include <QBitmap>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <vector>

// Gives the advance width in pixels, which is how far the pen moves for the text. This can differ
// from the width of the drawn ink.
int TextWidthOf(const QString &text, const QFont &font)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

int TextHeightOf(const QFont &font)
{
    return QFontMetrics(font).height();
}

namespace {
// Extracts one 8-bit channel. Shifts 0, 8 and 16 select the three low bytes of a 0xRRGGBB-style
// value.
uint32_t channel(uint32_t c, int shift)
{
    return (c >> shift) & 0xFF;
}
} // namespace

// Mixes per channel, with f weighting a and 1 - f weighting b; f is clamped to 0..1 first. Results
// are truncated and the top byte is always zero. Example: channels 0xFF and 0x00 with f = 0.5 give
// 127.5, which becomes 0x7F.
uint32_t BlendColors(uint32_t a, uint32_t b, double f)
{
    f = std::clamp(f, 0.0, 1.0);
    uint32_t r = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double v = channel(a, shift) * f + channel(b, shift) * (1 - f);
        r |= static_cast<uint32_t>(v) << shift;
    }
    return r;
}

// Scales each of the three low channels by f and truncates the result, dropping the top byte.
// Example: 0x808080 with f = 0.5 gives 0x404040.
uint32_t DimColor(uint32_t color, double f)
{
    uint32_t r = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        r |= static_cast<uint32_t>(channel(color, shift) * f) << shift;
    return r;
}

namespace {
// One resampling pass along a line of `n` input samples to `m` output samples;
// `get(i, ch)` reads input channel ch of sample i, `put(j, ch, v)` writes output.
template <class Get, class Put>
void resampleLine(int n, int m, Get get, Put put)
{
    // Box filter: output sample j averages the input span [j*scale, (j+1)*scale), weighting each
    // input sample by how much of it lies in that span. Example: n = 3, m = 2 gives scale 1.5, so
    // output 0 takes sample 0 at weight 1 and sample 1 at weight 0.5. When upscaling with n = 2, m
    // = 4, output 1 covers [0.5, 1) and takes only sample 0.
    const double scale = static_cast<double>(n) / m;
    for (int j = 0; j < m; ++j) {
        const double from = j * scale;
        const double to = (j + 1) * scale;
        double sum[4] = {0, 0, 0, 0};
        double weight = 0;
        for (int i = static_cast<int>(std::floor(from)); i < n && i < to; ++i) {
            // The overlap of input pixel [i, i+1) with the span; the loop stops before n, so the
            // reads stay in range.
            const double w = std::min<double>(i + 1, to) - std::max<double>(i, from);
            if (w <= 0)
                continue;
            for (int ch = 0; ch < 4; ++ch)
                sum[ch] += w * get(i, ch);
            weight += w;
        }
        for (int ch = 0; ch < 4; ++ch)
            put(j, ch, weight > 0 ? static_cast<int>(std::lround(sum[ch] / weight)) : 0);
    }
}

// The channel order is 0 red, 1 green, 2 blue, 3 alpha; the four channels of resampleLine use the
// same order.
int component(QRgb p, int ch)
{
    switch (ch) {
    case 0:
        return qRed(p);
    case 1:
        return qGreen(p);
    case 2:
        return qBlue(p);
    default:
        return qAlpha(p);
    }
}

// Rebuilds the pixel with one channel replaced, clamping it to 0..255.
void setComponent(QRgb &p, int ch, int v)
{
    int c[4] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
    c[ch] = std::clamp(v, 0, 255);
    p = qRgba(c[0], c[1], c[2], c[3]);
}
} // namespace

void SetLabelFont(QLabel *label, const TFontDesc &font)
{
    label->setFont(FontOfDesc(font));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ZDColor(font.Color));
    label->setPalette(pal);
}

// Resamples in two separable passes: each row to the target width into `mid` (tw × sh), then each
// column of `mid` to the target height. The target's existing size decides the output size. If
// either image has no area, the target is left untouched.
void StretchSmooth(const QImage &source, QImage &target)
{
    const int sw = source.width();
    const int sh = source.height();
    const int tw = target.width();
    const int th = target.height();
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0)
        return;
    // ARGB32 lets each scanline be read directly as QRgb values.
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);

    std::vector<QRgb> mid(static_cast<size_t>(tw) * static_cast<size_t>(sh));
    for (int y = 0; y < sh; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        QRgb *out = &mid[static_cast<size_t>(y) * static_cast<size_t>(tw)];
        resampleLine(
            sw, tw, [&](int i, int ch) { return component(line[i], ch); },
            [&](int j, int ch, int v) { setComponent(out[j], ch, v); });
    }

    QImage result(tw, th, QImage::Format_ARGB32);
    for (int x = 0; x < tw; ++x) {
        resampleLine(
            sh, th,
            [&](int i, int ch) {
                return component(mid[static_cast<size_t>(i) * static_cast<size_t>(tw)
                                     + static_cast<size_t>(x)],
                                 ch);
            },
            [&](int j, int ch, int v) {
                auto *line = reinterpret_cast<QRgb *>(result.scanLine(j));
                setComponent(line[x], ch, v);
            });
    }
    // The result takes on the target's own format, so callers keep the format they allocated.
    target = result.convertToFormat(target.format() == QImage::Format_Invalid
                                        ? QImage::Format_ARGB32
                                        : target.format());
}

// Always centred vertically. Mouse events pass through the label to the widget beneath it.
QLabel *MakeLabel(QWidget *parent, Qt::Alignment align)
{
    auto *label = new QLabel(parent);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Starts hidden; the caller shows it when its row is used.
QLabel *MakeRowLabel(QWidget *parent, Qt::Alignment align)
{
    QLabel *label = MakeLabel(parent, align);
    label->hide();
    return label;
}

// The glyph is a square four pixels narrower than the button; for example, width 24 gives a 20 ×
// 20 glyph. A width of 4 or less, or an empty picture, clears both the glyph and the icon.
void RenewButtonGlyph(QAbstractButton *button, const QImage &picture, QImage &glyph,
                      int buttonWidth)
{
    constexpr uint32_t GlyphTransparent = 0xDDDDDD;
    const int side = buttonWidth - 4;
    if (side <= 0 || picture.isNull()) {
        glyph = QImage();
        button->setIcon(QIcon());
        return;
    }
    // Skips the rebuild when the cached glyph already has this side and the button still has an
    // icon.
    if (glyph.width() == side && !button->icon().isNull())
        return;
    // RGB32 carries no alpha, so transparency comes only from the mask: pixels exactly matching
    // GlyphTransparent become see-through.
    glyph = QImage(side, side, QImage::Format_RGB32);
    StretchSmooth(picture, glyph);
    QPixmap pix = QPixmap::fromImage(glyph);
    pix.setMask(QBitmap::fromImage(
        glyph.createMaskFromColor(ZDColor(GlyphTransparent).rgb(), Qt::MaskInColor)));
    button->setIcon(QIcon(pix));
    button->setIconSize(QSize(side, side));
}
