// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uZDConvert.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>

#include "core/uFrames.h"

namespace {
// Parses and formats numbers, booleans and texts without throwing: parsers clear `ok`, report
// failure by leaving it false, and then return 0 or false. The integer parsers add digits into a
// 64-bit value and check the range after each digit, so a long digit string fails instead of
// wrapping. Reals are read by ParseRealText and written by FormatGeneral with the current
// DecimalSeparator. The table writers append to the caller's string. LimitDecimals, DecadeExponent
// and CutText shape texts for display.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for any character that is not a hexadecimal digit, so the caller treats it as a
// syntax error.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

int32_t StrToIntOk(std::string_view text, bool &ok)
{
    ok = false;
    size_t i = 0;
    const bool neg = !text.empty() && text[0] == '-';
    if (neg)
        i = 1;
    // An empty text or a lone "-" has no digit and fails.
    if (i >= text.size())
        return 0;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return 0;
        v = v * 10 + (text[i] - '0');
        // The limit is max + 1 so that "-2147483648" gets through the loop; the sign is only
        // applied afterwards.
        if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return 0;
    }
    if (neg)
        v = -v;
    // Only a positive result can still be out of range here: "2147483648" fails, while
    // "-2147483648" gives the int32 minimum.
    if (v > std::numeric_limits<int32_t>::max())
        return 0;
    ok = true;
    return static_cast<int32_t>(v);
}

int32_t StrToIntTry(std::string_view text, bool &ok)
{
    ok = false;
    size_t i = 0;
    // Only blanks before the number are skipped; a trailing blank is a non-digit and fails the
    // whole text.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        neg = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0'
               && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digits after it, such as "$" or "-0x", fails.
    if (i >= text.size())
        return 0;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const int d = hex ? hexValue(text[i]) : (isDigit(text[i]) ? text[i] - '0' : -1);
        if (d < 0)
            return 0;
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // Both bases stop at 32 bits while the digits are read, before any sign is applied.
        if (v > 0xFFFFFFFFull)
            return 0;
    }
    int64_t r = 0;
    if (hex) {
        // Hexadecimal texts name the 32 bits, so $FFFFFFFF is -1.
        r = static_cast<int32_t>(static_cast<uint32_t>(v));
    } else {
        r = static_cast<int64_t>(v);
        // For decimal text the negative range has one more value: "-2147483648" passes with r =
        // 2147483648 and becomes the minimum after negation.
        if (r > int64_t{std::numeric_limits<int32_t>::max()} + (neg ? 1 : 0))
            return 0;
    }
    if (neg)
        r = -r;
    ok = true;
    return static_cast<int32_t>(r);
}

std::string ReplaceFirstSep(std::string_view text, char separator)
{
    std::string s(text);
    for (char &c : s) {
        // Only the first separator changes: "1.234,5" keeps its ",".
        if (c == ',' || c == '.') {
            c = separator;
            break;
        }
    }
    return s;
}

std::string NormalizeDecSep(std::string_view text)
{
    return ReplaceFirstSep(text, DecimalSeparator());
}

double StrToFloatOk(std::string_view text, bool &ok)
{
    double v = 0;
    ok = ParseRealText(text, v);
    return ok ? v : 0;
}

void AppendTableNumber(std::string &out, double x)
{
    if (std::isnan(x)) {
        out += "Nan";
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "+Inf" : "-Inf";
        return;
    }
    // Whole numbers, the common case of counters and states, skip the float printer.
    if (x == std::trunc(x) && std::fabs(x) < 1e15) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(x));
        out.append(buf, r.ptr);
        return;
    }
    bool ok = false;
    // x is finite here, so `ok` is always true and need not be checked.
    out += FloatToStrOk(x, ok);
}

void AppendTableText(std::string &out, std::string_view text, bool csv)
{
    if (!csv) {
        for (char c : text) {
            const auto u = static_cast<unsigned char>(c);
            // Bytes from 0x80 up are kept, so UTF-8 letters survive the plain form.
            out.push_back(u < 0x20 || u == 0x7F ? ' ' : c);
        }
        return;
    }
    // The length 5 is needed to put the NUL into the set; a plain literal would end before it.
    if (text.find_first_of(std::string_view(";\"\r\n\0", 5)) == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '\0')
            continue;
        // A quote is doubled inside the quoted field: a"b becomes "a""b".
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string FloatToStrOk(double value, bool &ok)
{
    ok = std::isfinite(value);
    if (!ok)
        return {};
    return FormatGeneral(value, DecimalSeparator());
}

std::string FloatToStrComma(double value)
{
    return FormatGeneral(value, ',');
}

bool StrToBoolOk(std::string_view text, bool &ok)
{
    // Only the prefix is compared, so "trueish" reads as true; "False" fails.
    if (text.substr(0, 4) == "true") {
        ok = true;
        return true;
    }
    ok = text.substr(0, 5) == "false";
    return false;
}

std::string BoolToStr(bool value)
{
    return value ? "true" : "false";
}

std::string IntToHexStr(int32_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "$";
    const auto v = static_cast<uint32_t>(value);
    // Eight nibbles from the top down; -1 gives "$FFFFFFFF", which StrToIntTry reads back as -1.
    for (int shift = 28; shift >= 0; shift -= 4)
        s.push_back(digits[(v >> shift) & 0xF]);
    return s;
}

std::string ZeroString(int n)
{
    return n > 0 ? std::string(static_cast<size_t>(n), '0') : std::string();
}

std::string LimitDecimals(std::string_view text, int decimals, bool fixed)
{
    // No display shows more digits than a double holds; padding beyond that would
    // only cost memory on every refresh.
    decimals = std::clamp(decimals, 0, MaxShownDecimals);
    const size_t sepPos = text.find_first_of(",.");
    const size_t ePos = text.find_first_of("Ee");
    const std::string_view mantissa = ePos == std::string_view::npos ? text : text.substr(0, ePos);
    const std::string_view exponent =
        ePos == std::string_view::npos ? std::string_view() : text.substr(ePos);

    std::string result;
    // A separator found at or after the exponent is not a decimal separator, so the mantissa is
    // treated as whole.
    if (sepPos == std::string_view::npos || sepPos >= mantissa.size()) {
        result.assign(mantissa);
        if (fixed && decimals > 0) {
            result.push_back(DecimalSeparator());
            result += ZeroString(decimals);
        }
    } else {
        // "3.14159" with 2 decimals has 5 digits after the separator and is cut to "3.14"; with 0
        // decimals it becomes "3"; "2.5" with 3 fixed decimals becomes "2.500".
        const int after = static_cast<int>(mantissa.size() - sepPos - 1);
        if (after <= decimals) {
            result.assign(mantissa);
            if (fixed)
                result += ZeroString(decimals - after);
        } else if (decimals > 0) {
            result.assign(mantissa.substr(0, sepPos + 1 + static_cast<size_t>(decimals)));
        } else {
            result.assign(mantissa.substr(0, sepPos));
        }
    }
    result.append(exponent);
    return result;
}

int32_t DecadeExponent(double value)
{
    double a = std::fabs(value);
    int32_t n = 0;
    // 1234 is divided four times (down to 0.1234) and gives 4; 10 gives 1; exactly 1 gives 0.
    if (a > 1) {
        while (a > 1 && n < 100) {
            a /= 10;
            ++n;
        }
        return n;
    }
    // 0.05 is multiplied twice (to 5) and gives -2; zero never reaches 1 and stops at -100.
    while (a < 1 && n < 100) {
        a *= 10;
        ++n;
    }
    return -n;
}

std::string CutText(std::string_view text, size_t n)
{
    if (text.size() <= n)
        return std::string(text);
    // Step back over UTF-8 continuation bytes so no character is split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return std::string(text.substr(0, n));
}
