// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Number and text conversions shared by the instruments, the property panel and the
// project file code. None of them throws: failure is reported through `ok`.

// Decimal digits after an optional leading "-", at least one digit, within int32.
int32_t StrToIntOk(std::string_view text, bool &ok);
// The general integer syntax: blanks before, a sign, decimal or "$"/"0x" hexadecimal.
int32_t StrToIntTry(std::string_view text, bool &ok);
// The first "," or "." becomes the current decimal separator.
std::string NormalizeDecSep(std::string_view text);
std::string ReplaceFirstSep(std::string_view text, char separator);
// A plain decimal number whose first "," or "." is the decimal separator.
double StrToFloatOk(std::string_view text, bool &ok);
// General format, up to 15 significant digits, current decimal separator. Fails for
// values without a number form (NaN, infinities).
std::string FloatToStrOk(double value, bool &ok);
// A number as the file recorder writes it and table exports read it: the general
// format with the current separator, whole numbers without the float printer, and
// "Nan", "+Inf", "-Inf".
void AppendTableNumber(std::string &out, double value);
// A text as one field of such a table, so that no text can add rows or columns.
// For spreadsheets (`csv`): a field holding ";", a quote, CR, LF or NUL is quoted
// with its quotes doubled and NULs dropped, as they read it. In the plain form,
// whose columns are separated by blanks, control characters become blanks. Other
// texts are written as they are.
void AppendTableText(std::string &out, std::string_view text, bool csv);
// The project file's form of reals: the separator is always ",".
std::string FloatToStrComma(double value);
// "true..." or "false..." (case-sensitive).
bool StrToBoolOk(std::string_view text, bool &ok);
std::string BoolToStr(bool value);
// "$" and 8 upper-case hexadecimal digits.
std::string IntToHexStr(int32_t value);
std::string ZeroString(int n);
// The most decimals any instrument shows.
constexpr int MaxShownDecimals = 20;
// Keeps at most `decimals` digits after the separator (cut, not rounded), padded
// with zeros when `fixed`; an exponent part is kept.
std::string LimitDecimals(std::string_view text, int decimals, bool fixed);
// Powers of ten between |value| and 1: positive when dividing, negative when
// multiplying, at most 100 either way.
int32_t DecadeExponent(double value);
// Cuts a text to at most n bytes without splitting a UTF-8 character.
std::string CutText(std::string_view text, size_t n);
