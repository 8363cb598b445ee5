// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The register map of a Modbus port: which register or bit feeds which channel, how its
// raw content becomes a number and back, and how the reads are grouped into requests.
// Plain data and arithmetic, no library and no I/O, so every rule is tested alone.

enum class TModbusArea { Coil, DiscreteInput, InputRegister, HoldingRegister };
enum class TModbusType { Bool, Int16, UInt16, Int32, UInt32, Float32 };
// The order of the four bytes A (most significant) to D of a 32-bit value in two
// registers: ABCD is big-endian as the protocol's own words; the others are the
// swaps devices use.
enum class TModbusOrder { ABCD, CDAB, BADC, DCBA };

// The protocol's limits of one read request.
constexpr int MaxReadRegisters = 125;
constexpr int MaxReadBits = 2000;
constexpr int MaxModbusRows = 1000;

struct TModbusRow
{
    int Channel = 1;
    TModbusArea Area = TModbusArea::HoldingRegister;
    int Address = 0;
    TModbusType Type = TModbusType::UInt16;
    TModbusOrder Order = TModbusOrder::ABCD;
    // value = raw x Scale + Offset
    double Scale = 1;
    double Offset = 0;
    // Sending on the channel writes it (coils and holding registers only).
    bool Writable = false;

    bool operator==(const TModbusRow &) const = default;
};

bool IsBitArea(TModbusArea area);
// Coils and holding registers can be written.
bool IsWritableArea(TModbusArea area);
// Registers a value of the type takes (bits take one bit).
int RegisterCount(TModbusType type);

// Names as the map text and the settings table use them.
const char *AreaName(TModbusArea area);     // "coil", "discrete", "input", "holding"
const char *TypeName(TModbusType type);     // "bool", "int16", ... "float32"
const char *OrderName(TModbusOrder order);  // "ABCD", ...
bool AreaFromName(std::string_view name, TModbusArea &area);
bool TypeFromName(std::string_view name, TModbusType &type);
bool OrderFromName(std::string_view name, TModbusOrder &order);

// A row as the rules allow it: bit areas hold bools, the address range fits, the
// channel is one of the program's, the scale is a finite non-zero number. False when
// the row cannot be made sound (it is then left out of the map).
bool NormaliseRow(TModbusRow &row);

// The map as the project file keeps it: rows separated by ";", fields by ",":
// channel,area,address,type,order,scale,offset,access ("r" or "rw"), numbers with ".".
std::string MapToText(const std::vector<TModbusRow> &rows);
// Reads the text back; rows that do not parse or cannot be made sound are skipped and
// counted in `skipped`. At most MaxModbusRows rows.
std::vector<TModbusRow> MapFromText(std::string_view text, int *skipped = nullptr);

// The value of a row from its raw registers (RegisterCount of them).
double DecodeRegisters(const uint16_t *regs, TModbusType type, TModbusOrder order);
double RowValue(const TModbusRow &row, const uint16_t *regs);
double RowBitValue(const TModbusRow &row, bool bit);

// Why a value cannot be written.
enum class TModbusRefusal { None, NotANumber, OutOfRange };

// The raw registers (or bit in regs[0]) that make `value` on the row: the inverse of
// scale and offset, rounded half to even for integer types.
TModbusRefusal EncodeValue(const TModbusRow &row, double value, uint16_t regs[2]);

// One read request and the rows it feeds.
struct TModbusRead
{
    TModbusArea Area = TModbusArea::HoldingRegister;
    int Start = 0;
    int Count = 0;          // registers or bits
    std::vector<int> Rows;  // indices into the map
};

// The fewest requests that read every row: per area, rows on contiguous or overlapping
// addresses share one request up to the protocol's limit. Gaps are never read, since
// a device may answer an unmapped address with an exception.
std::vector<TModbusRead> PlanReads(const std::vector<TModbusRow> &rows);

// The largest request of a plan in registers or bits, for the read buffer.
int LargestRead(const std::vector<TModbusRead> &plan);
