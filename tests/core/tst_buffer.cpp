// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/uBuffer.h"

namespace {
// Gets until Get reports the read bank empty. It never swaps, so items still in the write bank are
// not returned.
std::string drain(TCharBuffer &b)
{
    std::string out;
    char c;
    while (b.Get(c))
        out.push_back(c);
    return out;
}
} // namespace

TEST(Buffer, FullBankKeepsTheOldestItems)
{
    // With a capacity argument of 3, only the first two of five puts survive the swap: puts into a
    // full bank are dropped rather than overwriting older items.
    TCharBuffer b(3);
    for (char c : std::string("abcde"))
        b.Put(c);
    ASSERT_TRUE(b.Swap());
    EXPECT_EQ(drain(b), "ab");
}

TEST(Buffer, EmptySwapChangesNothing)
{
    TCharBuffer b(4);
    // A swap with nothing written returns false.
    EXPECT_FALSE(b.Swap());
    b.Put('x');
    // After one Put the swap returns true; the double negative states the same thing.
    EXPECT_FALSE(b.Swap() == false);
    EXPECT_EQ(drain(b), "x");
    EXPECT_FALSE(b.Swap());
    // After draining and a failed swap, both banks report zero items.
    EXPECT_EQ(b.CountA(), 0);
    EXPECT_EQ(b.CountB(), 0);
}

TEST(Buffer, ItemsPutWhileReadingComeWithTheNextSwapInOrder)
{
    TStringBuffer b(10);
    b.Put("one");
    b.Put("two");
    ASSERT_TRUE(b.Swap());
    std::string s;
    ASSERT_TRUE(b.Get(s));
    EXPECT_EQ(s, "one");
    // These puts go to the write bank, so Get stops after "two" even though two more items are
    // waiting, until the next swap.
    b.Put("three");
    b.Put("four");
    ASSERT_TRUE(b.Get(s));
    EXPECT_EQ(s, "two");
    EXPECT_FALSE(b.Get(s));
    ASSERT_TRUE(b.Swap());
    std::vector<std::string> got;
    while (b.Get(s))
        got.push_back(s);
    EXPECT_EQ(got, (std::vector<std::string>{"three", "four"}));
}

TEST(Buffer, StringBoolAndClear)
{
    TStringBoolBuffer b(5);
    b.Put("a", true);
    b.Put("b", false);
    // Clear drops the two items already put, so the next swap finds nothing.
    b.Clear();
    EXPECT_FALSE(b.Swap());
    b.Put("c", true);
    ASSERT_TRUE(b.Swap());
    std::string s;
    bool flag = false;
    ASSERT_TRUE(b.Get(s, flag));
    EXPECT_EQ(s, "c");
    EXPECT_TRUE(flag);
    EXPECT_FALSE(b.Get(s, flag));
}

TEST(Buffer, ArrayRowsAndWidthChange)
{
    TDoubleArrayBuffer b(4, 3);
    // r1 holds four values, but the test reads only three values from each row.
    const double r1[] = {1, 2, 3, 99};
    const double r2[] = {4, 5, 6};
    b.Put(r1);
    b.Put(r2);
    ASSERT_TRUE(b.Swap());
    const double *row = nullptr;
    ASSERT_TRUE(b.Get(row));
    EXPECT_EQ(std::vector<double>(row, row + 3), (std::vector<double>{1, 2, 3}));
    ASSERT_TRUE(b.Get(row));
    EXPECT_EQ(row[2], 6);
    EXPECT_FALSE(b.Get(row));

    b.Put(r1);
    b.SetWidth(2); // drops what was buffered
    EXPECT_EQ(b.Width(), 2);
    // After SetWidth, the earlier put is gone and the swap finds nothing.
    EXPECT_FALSE(b.Swap());
    b.Put(r2);
    ASSERT_TRUE(b.Swap());
    ASSERT_TRUE(b.Get(row));
    EXPECT_EQ(row[0], 4);
    EXPECT_EQ(row[1], 5);
}

TEST(Buffer, GrowableBankKeepsEverythingAndShrinksBack)
{
    // Starts with room for four rows; ten rows then pass that size. Each row is built between
    // BeginRow and EndRow.
    TKombiArrayExtendBuffer b(4);
    EXPECT_EQ(b.Width(), 2);
    for (int i = 0; i < 10; ++i) {
        b.BeginRow();
        b.PutNumber(0, i);
        b.PutString(1, "s" + std::to_string(i));
        b.PutNumber(5, 1); // beyond the width: ignored
        b.EndRow();
    }
    // The bank grew past its starting size to take all ten rows instead of dropping any.
    EXPECT_GT(b.CapacityA(), 4);
    ASSERT_TRUE(b.Swap());
    int rows = 0;
    std::string s;
    while (b.Next()) {
        // Each cell remembers whether it was put as a number or as a string.
        EXPECT_TRUE(b.IsNumber(0));
        EXPECT_FALSE(b.IsNumber(1));
        EXPECT_EQ(b.GetNumber(0), rows);
        b.GetString(1, s);
        EXPECT_EQ(s, "s" + std::to_string(rows));
        ++rows;
    }
    EXPECT_EQ(rows, 10);
    // Bank A grew while filled; the next swap makes it the write bank and shrinks it.
    b.BeginRow();
    b.PutString(0, "x");
    b.EndRow();
    ASSERT_TRUE(b.Swap());
    EXPECT_EQ(b.CapacityA(), 4);
    ASSERT_TRUE(b.Next());
    EXPECT_FALSE(b.IsNumber(0)); // a reused slot does not show an older row's cells
    b.GetString(0, s);
    EXPECT_EQ(s, "x");
    EXPECT_FALSE(b.Next());
}

// One producer, one consumer: nothing is lost or reordered while the bank has room.
TEST(Buffer, ProducerAndConsumerThreads)
{
    // The capacity of 100000 exceeds n = 20000, so no put is dropped even if the consumer falls
    // behind. The consumer yields whenever a swap finds nothing.
    TStringBuffer b(100000);
    constexpr int n = 20000;
    std::thread producer([&b] {
        for (int i = 0; i < n; ++i)
            b.Put(std::to_string(i));
    });
    int expected = 0;
    std::string s;
    while (expected < n) {
        if (!b.Swap()) {
            std::this_thread::yield();
            continue;
        }
        // Values must arrive as 0, 1, 2 and so on, with no gap and no reordering across swaps.
        while (b.Get(s))
            ASSERT_EQ(s, std::to_string(expected++));
    }
    producer.join();
}
