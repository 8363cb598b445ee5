// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/uLists.h"

// TIntList built with a count starts with that many zeroes, and Add appends after them. TRealList
// given a step reserves nothing until the first Add and then grows its capacity by that step
// (1000, then 2000 at the 1001st item). Trim cuts the capacity down to the count.
TEST(Lists, IntListStartsWithZeroesAndGrowsByAdd)
{
    TIntList l(3);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Items[2], 0);
    l.Add(7);
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Items[3], 7);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

TEST(Lists, RealListGrowsInStepsAndTrims)
{
    TRealList l(1000);
    EXPECT_EQ(l.Capacity(), 0);
    l.Add(1.5);
    EXPECT_EQ(l.Capacity(), 1000);
    for (int i = 1; i < 1000; ++i)
        l.Add(i);
    EXPECT_EQ(l.Capacity(), 1000);
    l.Add(2.5);
    EXPECT_EQ(l.Capacity(), 2000);
    EXPECT_EQ(l.Count(), 1001);
    EXPECT_DOUBLE_EQ(l.Items[0], 1.5);
    EXPECT_DOUBLE_EQ(l.Items[1000], 2.5);
    l.Trim();
    EXPECT_EQ(l.Capacity(), 1001);
}
