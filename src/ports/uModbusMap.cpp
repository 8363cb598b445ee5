// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uModbusMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/uFrames.h"

namespace
{

// Converts a Modbus register map between its project-file text, raw register contents and channel
// values, and groups its rows into read requests. Each name table lists its names in the order of
// its enum, so a name's position is the enum value in both directions. MapFromText splits the text
// into rows and fields, and NormaliseRow forces each row into the allowed shape. RowValue and
// EncodeValue apply scale and offset in opposite directions around DecodeRegisters and splitWords.
// PlanReads merges the rows of each area into requests within the protocol limits, and LargestRead
// sizes the buffer for them.
constexpr const char *AreaNames[] = {"coil", "discrete", "input", "holding"};
constexpr const char *TypeNames[] = {"bool", "int16", "uint16", "int32", "uint32", "float32"};
constexpr const char *OrderNames[] = {"ABCD", "CDAB", "BADC", "DCBA"};

// Compares ASCII case-insensitively, so "COIL" matches "coil" and "coils" does not, because the
// lengths are checked first. The cast to unsigned char keeps std::tolower defined for bytes above
// 127.
bool sameName(std::string_view a, const char *b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i]))
            != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Gives the index of the first matching name as the enum value. On no match `out` is left
// untouched and false is returned.
template <class E, size_t N>
bool fromName(std::string_view name, const char *const (&names)[N], E &out)
{
    for (size_t i = 0; i < N; ++i)
        if (sameName(name, names[i])) {
            out = static_cast<E>(i);
            return true;
        }
    return false;
}

// Strips only spaces and tabs, not other whitespace.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// std::from_chars accepts neither leading blanks nor a "+" sign, hence the trim. Requiring the
// whole field to be consumed rejects "12x", and a value outside int gives an error code, so it
// fails too.
bool parseInt(std::string_view s, int &out)
{
    s = trim(s);
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// std::to_chars writes the shortest form that reads back to the same double, always with ".",
// whatever the locale. For example 0.1 becomes "0.1", so MapToText output parses back exactly.
std::string number(double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The 32-bit word with A as its most significant byte, from two registers.
uint32_t joinWords(const uint16_t *regs, TModbusOrder order)
{
    const auto swapBytes = [](uint16_t w) { return static_cast<uint16_t>((w << 8) | (w >> 8)); };
    // Worked example with regs {0x1234, 0x5678}: ABCD gives 0x12345678, CDAB gives 0x56781234,
    // BADC gives 0x34127856 and DCBA gives 0x78563412.
    uint16_t hi = regs[0], lo = regs[1];
    switch (order) {
    case TModbusOrder::ABCD:
        break;
    case TModbusOrder::CDAB:
        std::swap(hi, lo);
        break;
    case TModbusOrder::BADC:
        hi = swapBytes(hi);
        lo = swapBytes(lo);
        break;
    case TModbusOrder::DCBA:
        hi = swapBytes(regs[1]);
        lo = swapBytes(regs[0]);
        break;
    }
    return (static_cast<uint32_t>(hi) << 16) | lo;
}

// Inverse of joinWords for every order. For example, 0x12345678 in DCBA becomes regs {0x7856,
// 0x3412}, and joinWords turns that back into 0x12345678.
void splitWords(uint32_t word, TModbusOrder order, uint16_t *regs)
{
    const auto swapBytes = [](uint16_t w) { return static_cast<uint16_t>((w << 8) | (w >> 8)); };
    const auto hi = static_cast<uint16_t>(word >> 16), lo = static_cast<uint16_t>(word);
    switch (order) {
    case TModbusOrder::ABCD:
        regs[0] = hi, regs[1] = lo;
        break;
    case TModbusOrder::CDAB:
        regs[0] = lo, regs[1] = hi;
        break;
    case TModbusOrder::BADC:
        regs[0] = swapBytes(hi), regs[1] = swapBytes(lo);
        break;
    case TModbusOrder::DCBA:
        regs[0] = swapBytes(lo), regs[1] = swapBytes(hi);
        break;
    }
}

} // namespace

bool IsBitArea(TModbusArea area)
{
    return area == TModbusArea::Coil || area == TModbusArea::DiscreteInput;
}

bool IsWritableArea(TModbusArea area)
{
    return area == TModbusArea::Coil || area == TModbusArea::HoldingRegister;
}

int RegisterCount(TModbusType type)
{
    switch (type) {
    case TModbusType::Int32:
    case TModbusType::UInt32:
    case TModbusType::Float32:
        return 2;
    default:
        return 1;
    }
}

// These index the name tables by enum value, which relies on the tables following the enum order.
const char *AreaName(TModbusArea area) { return AreaNames[static_cast<int>(area)]; }
const char *TypeName(TModbusType type) { return TypeNames[static_cast<int>(type)]; }
const char *OrderName(TModbusOrder order) { return OrderNames[static_cast<int>(order)]; }
bool AreaFromName(std::string_view name, TModbusArea &area) { return fromName(name, AreaNames, area); }
bool TypeFromName(std::string_view name, TModbusType &type) { return fromName(name, TypeNames, type); }
bool OrderFromName(std::string_view name, TModbusOrder &order)
{
    return fromName(name, OrderNames, order);
}

// The type is fixed before RegisterCount is used, so the last address matches what will be read.
// For example, a float32 at address 65535 ends at 65536 and is rejected. A scale of zero or
// non-finite becomes 1, so EncodeValue never divides by it.
bool NormaliseRow(TModbusRow &row)
{
    if (IsBitArea(row.Area)) row.Type = TModbusType::Bool;
    if (!IsWritableArea(row.Area)) row.Writable = false;
    if (RegisterCount(row.Type) == 1) row.Order = TModbusOrder::ABCD;
    if (!std::isfinite(row.Scale) || row.Scale == 0) row.Scale = 1;
    if (!std::isfinite(row.Offset)) row.Offset = 0;
    const int last = row.Address + RegisterCount(row.Type) - 1;
    return row.Channel >= 0 && row.Channel < ChannelCount && row.Address >= 0 && last <= 65535;
}

// One row comes out as, for example, "3,holding,100,float32,CDAB,0.1,-20,rw". Rows are joined by
// ";" with none trailing.
std::string MapToText(const std::vector<TModbusRow> &rows)
{
    std::string text;
    for (const TModbusRow &r : rows) {
        if (!text.empty()) text += ';';
        text += std::to_string(r.Channel) + ',' + AreaName(r.Area) + ','
                + std::to_string(r.Address) + ',' + TypeName(r.Type) + ',' + OrderName(r.Order)
                + ',' + number(r.Scale) + ',' + number(r.Offset) + ',' + (r.Writable ? "rw" : "r");
    }
    return text;
}

// A segment without a following ";" runs to the end of the text, and empty segments from ";;" or a
// trailing ";" are skipped without being counted. At most eight fields are split off, so anything
// after an eighth comma is ignored. Fewer than eight fields makes the row bad. Valid rows beyond
// MaxModbusRows are counted as skipped.
std::vector<TModbusRow> MapFromText(std::string_view text, int *skipped)
{
    std::vector<TModbusRow> rows;
    int bad = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find(';'), text.size());
        const std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty()) continue;
        std::string_view f[8];
        size_t count = 0;
        for (std::string_view rest = line; count < 8;) {
            const size_t comma = rest.find(',');
            f[count++] = trim(rest.substr(0, comma));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        TModbusRow row;
        const bool ok = count == 8 && parseInt(f[0], row.Channel) && AreaFromName(f[1], row.Area)
                        && parseInt(f[2], row.Address) && TypeFromName(f[3], row.Type)
                        && OrderFromName(f[4], row.Order) && ParseRealText(f[5], row.Scale)
                        && ParseRealText(f[6], row.Offset) && (f[7] == "r" || f[7] == "rw");
        // Writable is derived only when the whole row parsed.
        row.Writable = ok && f[7] == "rw";
        if (ok && NormaliseRow(row) && rows.size() < MaxModbusRows)
            rows.push_back(row);
        else
            ++bad;
    }
    if (skipped) *skipped = bad;
    return rows;
}

// The casts reinterpret bits rather than convert. 0xFFFF is -1 as int16 and 65535 as uint16.
// Registers {0x3F80, 0x0000} in ABCD are the float 1.0.
double DecodeRegisters(const uint16_t *regs, TModbusType type, TModbusOrder order)
{
    switch (type) {
    case TModbusType::Bool:
        return regs[0] != 0 ? 1 : 0;
    case TModbusType::Int16:
        return static_cast<int16_t>(regs[0]);
    case TModbusType::UInt16:
        return regs[0];
    case TModbusType::Int32:
        return static_cast<int32_t>(joinWords(regs, order));
    case TModbusType::UInt32:
        return joinWords(regs, order);
    case TModbusType::Float32: {
        const uint32_t word = joinWords(regs, order);
        float f;
        std::memcpy(&f, &word, sizeof f);
        return f;
    }
    }
    // Reached only for a type value outside the enum.
    return 0;
}

// For example, raw 1234 with scale 0.1 and offset -20 gives 103.4.
double RowValue(const TModbusRow &row, const uint16_t *regs)
{
    return DecodeRegisters(regs, row.Type, row.Order) * row.Scale + row.Offset;
}

double RowBitValue(const TModbusRow &row, bool bit)
{
    return (bit ? 1.0 : 0.0) * row.Scale + row.Offset;
}

// The registers are zeroed first, so a refused value leaves zeros, and one-register types always
// leave regs[1] at 0.
TModbusRefusal EncodeValue(const TModbusRow &row, double value, uint16_t regs[2])
{
    regs[0] = regs[1] = 0;
    if (!std::isfinite(value)) return TModbusRefusal::NotANumber;
    // The scale is non-zero after NormaliseRow, but a tiny scale can still overflow to infinity,
    // which the next line refuses.
    const double raw = (value - row.Offset) / row.Scale;
    if (!std::isfinite(raw)) return TModbusRefusal::OutOfRange;
    // The default rounding mode rounds half to even.
    const double whole = std::nearbyint(raw);
    auto inRange = [whole](double lo, double hi) { return whole >= lo && whole <= hi; };
    switch (row.Type) {
    case TModbusType::Bool:
        // Only 0 and 1 after rounding are allowed, so 0.6 writes 1 and 2 is refused.
        if (!inRange(0, 1)) return TModbusRefusal::OutOfRange;
        regs[0] = whole != 0;
        return TModbusRefusal::None;
    case TModbusType::Int16:
        if (!inRange(-32768, 32767)) return TModbusRefusal::OutOfRange;
        regs[0] = static_cast<uint16_t>(static_cast<int16_t>(whole));
        return TModbusRefusal::None;
    case TModbusType::UInt16:
        if (!inRange(0, 65535)) return TModbusRefusal::OutOfRange;
        regs[0] = static_cast<uint16_t>(whole);
        return TModbusRefusal::None;
    case TModbusType::Int32:
        if (!inRange(-2147483648.0, 2147483647.0)) return TModbusRefusal::OutOfRange;
        splitWords(static_cast<uint32_t>(static_cast<int32_t>(whole)), row.Order, regs);
        return TModbusRefusal::None;
    case TModbusType::UInt32:
        if (!inRange(0, 4294967295.0)) return TModbusRefusal::OutOfRange;
        splitWords(static_cast<uint32_t>(whole), row.Order, regs);
        return TModbusRefusal::None;
    case TModbusType::Float32: {
        // Float32 takes the unrounded raw value, and the cast to float rounds it to the nearest
        // float.
        if (std::fabs(raw) > std::numeric_limits<float>::max()) return TModbusRefusal::OutOfRange;
        const float f = static_cast<float>(raw);
        uint32_t word;
        std::memcpy(&word, &f, sizeof word);
        splitWords(word, row.Order, regs);
        return TModbusRefusal::None;
    }
    }
    return TModbusRefusal::OutOfRange;
}

// Rows are taken area by area in enum order, sorted by address with ties kept in map order. A row
// joins the open request when it starts at or before the request's end and the widened request
// stays within the limit. For example, holding rows at 0 (uint16), 1 (float32) and 5 (uint16) give
// {0, count 3} and {5, count 1}.
std::vector<TModbusRead> PlanReads(const std::vector<TModbusRow> &rows)
{
    std::vector<TModbusRead> plan;
    for (int a = 0; a < 4; ++a) {
        const auto area = static_cast<TModbusArea>(a);
        const int limit = IsBitArea(area) ? MaxReadBits : MaxReadRegisters;
        std::vector<int> idx;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (rows[static_cast<size_t>(i)].Area == area) idx.push_back(i);
        std::stable_sort(idx.begin(), idx.end(), [&rows](int x, int y) {
            return rows[static_cast<size_t>(x)].Address < rows[static_cast<size_t>(y)].Address;
        });
        // The pointer into plan is reset at each area and reassigned after every push_back, so it
        // never outlives a reallocation.
        TModbusRead *open = nullptr;
        for (int i : idx) {
            const TModbusRow &r = rows[static_cast<size_t>(i)];
            const int end = r.Address + RegisterCount(r.Type); // one past the last
            if (open && r.Address <= open->Start + open->Count
                && std::max(end, open->Start + open->Count) - open->Start <= limit) {
                open->Count = std::max(end, open->Start + open->Count) - open->Start;
                open->Rows.push_back(i);
                continue;
            }
            plan.push_back({area, r.Address, end - r.Address, {i}});
            open = &plan.back();
        }
    }
    return plan;
}

// An empty plan gives 0.
int LargestRead(const std::vector<TModbusRead> &plan)
{
    int largest = 0;
    for (const TModbusRead &r : plan) largest = std::max(largest, r.Count);
    return largest;
}
