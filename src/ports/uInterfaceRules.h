// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "ports/uPorts.h"

// The conversions and texts of the interface page, kept apart from its widgets so
// that they can be checked without a window.

// A number typed into the baud rate or timeout field.
struct TAbsIntegerText {
    bool Valid = false;   // the text was an integer; only then is Value stored
    int Value = 0;        // its absolute value
    bool Rewrite = false; // the field shows Value instead of the negative number typed
};
TAbsIntegerText ConvertAbsInteger(const std::string &text);

// A bound of the channel filter range typed into a range edit: no number, 0 or less
// gives 1; more than 999 gives 999.
int ConvertRangeText(const std::string &text);

// The parity letters in the order of the page's list: N, E, O, M, S. An unknown
// letter has no index (-1); an index outside the list gives 'N'.
int ParityIndex(char parity);
char ParityLetter(int index);
// Data bits 7/8 and stop bit codes 0/2 as the page's list indexes 0/1.
int DataBitsIndex(int dataBits);
int DataBitsOfIndex(int index);
int StopBitsIndex(int stopBits);
int StopBitsOfIndex(int index);

// The one-line summary a port's box shows (ParamLabel).
std::string BoxParamText(const TZDPort &port);
// The filter range a port's box shows: "low - high" while the filter is on, else empty.
std::string BoxFilterText(const TZDPort &port);
