// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <Qt>
#include <cstdint>
#include <string>

#include "core/uFileLoader.h"
#include "qtedge/uQtEdge.h"

// Drawing helpers shared by the instruments.

// Pixel width of the text in the font; height of "Qg" in the font.
int TextWidthOf(const QString &text, const QFont &font);
int TextHeightOf(const QFont &font);

// a * f + b * (1 - f) per channel, f clamped to 0..1.
uint32_t BlendColors(uint32_t a, uint32_t b, double f);
// Every channel times f (0 <= f < 1).
uint32_t DimColor(uint32_t color, double f);

class QAbstractButton;
class QLabel;
class QWidget;
// A label of an instrument: vertically centred and transparent for the mouse, so
// drags over it reach the instrument.
QLabel *MakeLabel(QWidget *parent, Qt::Alignment align = Qt::AlignLeft);
// The same label for a row, hidden until the row is laid out.
QLabel *MakeRowLabel(QWidget *parent, Qt::Alignment align);
// Gives a label the font and the text colour of a font description.
void SetLabelFont(QLabel *label, const TFontDesc &font);

// Fills `target` (its size already set) with `source` scaled by area averaging:
// rows first, then columns; each output pixel is the coverage-weighted mean of the
// input pixels it covers, each channel rounded to the nearest integer.
void StretchSmooth(const QImage &source, QImage &target);

// Shows `picture` smoothly stretched to a square 4 pixels smaller than the button's
// width, with its light grey as the see-through colour; `glyph` keeps the stretched
// image so that a layout pass with the same size does not stretch again. Without a
// picture or room the button shows no icon.
void RenewButtonGlyph(QAbstractButton *button, const QImage &picture, QImage &glyph,
                      int buttonWidth);
