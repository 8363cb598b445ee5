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

class QLabel;
class QWidget;
// A hidden label for a row of an instrument: vertically centred and transparent for
// the mouse, so drags over it reach the instrument.
QLabel *MakeRowLabel(QWidget *parent, Qt::Alignment align);

// Fills `target` (its size already set) with `source` scaled by area averaging:
// rows first, then columns; each output pixel is the coverage-weighted mean of the
// input pixels it covers, each channel rounded to the nearest integer.
void StretchSmooth(const QImage &source, QImage &target);
