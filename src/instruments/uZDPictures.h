// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

// The program's built-in pictures, drawn once on first use and found by name:
// "ausgang4" (the send button of the numeric output, 120 x 120) and the arrows of
// the sheet tab strip "aktiv_links", "inaktiv_links", "aktiv_rechts",
// "inaktiv_rechts" (21 x 20). An unknown name gives a null image.
const QImage &ZDPicture(const char *name);
