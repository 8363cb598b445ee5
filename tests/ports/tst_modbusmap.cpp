// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "modbusRows.h"
#include "ports/uModbusMap.h"

namespace
{

// The map's own rules do not look at the channel.
TModbusRow row(TModbusArea area, int address, TModbusType type,
               TModbusOrder order = TModbusOrder::ABCD, double scale = 1, double offset = 0)
{
    return mapRow(1, area, address, type, order, scale, offset);
}

} // namespace

// Every type and byte order from register contents as devices send them.
TEST(ModbusMap, DecodesEveryTypeAndOrder)
{
    using T = TModbusType;
    using O = TModbusOrder;
    struct Case {
        T type;
        O order;
        uint16_t regs[2];
        double expected;
    } cases[] = {
        {T::Int16, O::ABCD, {0xFF38, 0}, -200},
        {T::UInt16, O::ABCD, {0xFF38, 0}, 65336},
        {T::Bool, O::ABCD, {7, 0}, 1},
        {T::Bool, O::ABCD, {0, 0}, 0},
        {T::Int32, O::ABCD, {0xFFFE, 0x1DC0}, -123456},
        {T::Int32, O::CDAB, {0x1DC0, 0xFFFE}, -123456},
        {T::Int32, O::BADC, {0xFEFF, 0xC01D}, -123456},
        {T::Int32, O::DCBA, {0xC01D, 0xFEFF}, -123456},
        {T::UInt32, O::ABCD, {0xFFFF, 0xFFFF}, 4294967295.0},
        {T::UInt32, O::CDAB, {0xE240, 0x0001}, 123456},
        {T::Float32, O::ABCD, {0x4148, 0x0000}, 12.5},
        {T::Float32, O::CDAB, {0x0000, 0x4148}, 12.5},
        {T::Float32, O::BADC, {0x4841, 0x0000}, 12.5},
        {T::Float32, O::DCBA, {0x0000, 0x4841}, 12.5},
        {T::Float32, O::ABCD, {0xC2F6, 0xE979}, -123.456},
    };
    for (const Case &c : cases) {
        const double v = DecodeRegisters(c.regs, c.type, c.order);
        EXPECT_NEAR(v, c.expected, 1e-4) << TypeName(c.type) << " " << OrderName(c.order);
        // And back: the same registers come out of the value.
        TModbusRow r = row(TModbusArea::HoldingRegister, 0, c.type, c.order);
        uint16_t out[2];
        ASSERT_EQ(EncodeValue(r, v, out), TModbusRefusal::None) << TypeName(c.type);
        if (c.type != T::Bool) {
            EXPECT_EQ(out[0], c.regs[0]) << TypeName(c.type) << " " << OrderName(c.order);
            if (RegisterCount(c.type) == 2) {
                EXPECT_EQ(out[1], c.regs[1]);
            }
        }
    }
}

// value = raw x scale + offset, and the inverse when sending, rounded half to even.
TEST(ModbusMap, ScaleOffsetAndRoundingHalfToEven)
{
    const TModbusRow tenth =
        row(TModbusArea::HoldingRegister, 0, TModbusType::Int16, TModbusOrder::ABCD, 0.1, 5);
    const uint16_t raw[2] = {static_cast<uint16_t>(-200), 0};
    EXPECT_NEAR(RowValue(tenth, raw), -15, 1e-12);
    // Halves are exact with a scale of 0.5, so the rounding rule shows alone.
    const TModbusRow r =
        row(TModbusArea::HoldingRegister, 0, TModbusType::Int16, TModbusOrder::ABCD, 0.5, 10);
    struct Case {
        double value;
        int raw;
    } cases[] = {{11.25, 2}, {11.75, 4}, {10.25, 0}, {10.75, 2}, {9.75, 0},
                 {9.25, -2}, {11.3, 3},  {-90, -200}};
    for (const Case &c : cases) {
        uint16_t out[2];
        ASSERT_EQ(EncodeValue(r, c.value, out), TModbusRefusal::None) << c.value;
        EXPECT_EQ(static_cast<int16_t>(out[0]), c.raw) << c.value;
    }
    const TModbusRow bit = row(TModbusArea::DiscreteInput, 0, TModbusType::Bool, {}, 5, 1);
    EXPECT_EQ(RowBitValue(bit, true), 6);
    EXPECT_EQ(RowBitValue(bit, false), 1);
}

TEST(ModbusMap, RefusesValuesThatDoNotFit)
{
    using T = TModbusType;
    struct Case {
        T type;
        double value;
        TModbusRefusal expected;
    } cases[] = {
        {T::Int16, 32767, TModbusRefusal::None},   {T::Int16, 32767.6, TModbusRefusal::OutOfRange},
        {T::Int16, -32768, TModbusRefusal::None},  {T::Int16, -32769, TModbusRefusal::OutOfRange},
        {T::UInt16, -0.4, TModbusRefusal::None},   {T::UInt16, -1, TModbusRefusal::OutOfRange},
        {T::UInt16, 65536, TModbusRefusal::OutOfRange},
        {T::Int32, 2147483648.0, TModbusRefusal::OutOfRange},
        {T::UInt32, 4294967295.0, TModbusRefusal::None},
        {T::UInt32, 4294967296.0, TModbusRefusal::OutOfRange},
        {T::Float32, 1e39, TModbusRefusal::OutOfRange}, {T::Float32, -3e38, TModbusRefusal::None},
        {T::Float32, NAN, TModbusRefusal::NotANumber},
        {T::Int16, INFINITY, TModbusRefusal::NotANumber},
        {T::Bool, 1, TModbusRefusal::None},        {T::Bool, 2, TModbusRefusal::OutOfRange},
    };
    for (const Case &c : cases) {
        uint16_t out[2];
        EXPECT_EQ(EncodeValue(row(TModbusArea::HoldingRegister, 0, c.type), c.value, out),
                  c.expected)
            << TypeName(c.type) << " " << c.value;
    }
}

// Contiguous and overlapping rows share a request up to the protocol's limits; gaps
// are never read.
TEST(ModbusMap, PlansTheFewestReadsWithoutGaps)
{
    using A = TModbusArea;
    using T = TModbusType;
    std::vector<TModbusRow> rows;
    // Holding 0..124 as 125 single registers: exactly one request.
    for (int a = 0; a < 125; ++a) rows.push_back(row(A::HoldingRegister, a, T::UInt16));
    // 125 continues: a second request, which the float at 126..127 joins.
    rows.push_back(row(A::HoldingRegister, 125, T::UInt16));
    rows.push_back(row(A::HoldingRegister, 126, T::Float32));
    // A gap of one register: a new request; an overlapping int16 reads the same word.
    rows.push_back(row(A::HoldingRegister, 129, T::Int32));
    rows.push_back(row(A::HoldingRegister, 130, T::Int16));
    // Input registers never join holding ones even at the same address.
    rows.push_back(row(A::InputRegister, 0, T::UInt16));
    // 2000 coils in one request, the 2001st in another.
    for (int a = 0; a <= 2000; ++a) rows.push_back(row(A::Coil, 1000 + a, T::Bool));
    rows.push_back(row(A::DiscreteInput, 5, T::Bool));
    rows.push_back(row(A::DiscreteInput, 7, T::Bool));

    const auto plan = PlanReads(rows);
    struct Expect {
        A area;
        int start, count;
        size_t rows;
    } expected[] = {
        {A::Coil, 1000, 2000, 2000},        {A::Coil, 3000, 1, 1},
        {A::DiscreteInput, 5, 1, 1},        {A::DiscreteInput, 7, 1, 1},
        {A::InputRegister, 0, 1, 1},        {A::HoldingRegister, 0, 125, 125},
        {A::HoldingRegister, 125, 3, 2},    {A::HoldingRegister, 129, 2, 2},
    };
    ASSERT_EQ(plan.size(), std::size(expected));
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(plan[i].Area, expected[i].area) << i;
        EXPECT_EQ(plan[i].Start, expected[i].start) << i;
        EXPECT_EQ(plan[i].Count, expected[i].count) << i;
        EXPECT_EQ(plan[i].Rows.size(), expected[i].rows) << i;
    }
    EXPECT_EQ(LargestRead(plan), 2000);
    EXPECT_TRUE(PlanReads({}).empty());
}

TEST(ModbusMap, TextRoundTripAndMalformedRows)
{
    std::vector<TModbusRow> rows = {
        row(TModbusArea::HoldingRegister, 100, TModbusType::Float32, TModbusOrder::CDAB, 0.001,
            -273.15),
        row(TModbusArea::Coil, 3, TModbusType::Bool),
        row(TModbusArea::InputRegister, 65534, TModbusType::UInt32, TModbusOrder::DCBA, 2, 0),
    };
    rows[0].Channel = 5;
    rows[0].Writable = true;
    rows[1].Channel = 999;
    rows[1].Writable = true;
    rows[2].Channel = 0;
    const std::string text = MapToText(rows);
    EXPECT_EQ(text, "5,holding,100,float32,CDAB,0.001,-273.15,rw;999,coil,3,bool,ABCD,1,0,rw;"
                    "0,input,65534,uint32,DCBA,2,0,r");
    int skipped = -1;
    EXPECT_EQ(MapFromText(text, &skipped), rows);
    EXPECT_EQ(skipped, 0);

    // Each of these is skipped and counted; the sound ones around them stay.
    const char *bad[] = {
        "1000,holding,0,uint16,ABCD,1,0,r",   // no such channel
        "1,holding,65535,int32,ABCD,1,0,r",   // runs past the last address
        "1,holding,-1,uint16,ABCD,1,0,r",     // negative address
        "1,register,0,uint16,ABCD,1,0,r",     // unknown area
        "1,holding,0,int64,ABCD,1,0,r",       // unknown type
        "1,holding,0,uint16,ABCD,1,0,w",      // unknown access
        "1,holding,0,uint16,ABCD,x,0,r",      // scale not a number
        "1,holding,0,uint16",                 // too few fields
    };
    for (const char *b : bad) {
        const auto read = MapFromText(std::string("2,coil,1,bool,ABCD,1,0,r;") + b +
                                          ";3,input,2,int16,ABCD,1,0,r",
                                      &skipped);
        EXPECT_EQ(read.size(), 2u) << b;
        EXPECT_EQ(skipped, 1) << b;
    }
    // Rules made sound: bits are bools, inputs cannot be written, a zero scale is 1.
    const auto fixed = MapFromText("4,discrete,9,float32,CDAB,0,0,rw", &skipped);
    ASSERT_EQ(fixed.size(), 1u);
    EXPECT_EQ(fixed[0].Type, TModbusType::Bool);
    EXPECT_FALSE(fixed[0].Writable);
    EXPECT_EQ(fixed[0].Scale, 1);
}
