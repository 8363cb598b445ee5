// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ports/uComPort.h"
#include "ports/uInterfaceRules.h"
#include "ports/uUDPPort.h"
#include "ports/uURLPort.h"

TEST(InterfaceRules, BaudRateAndTimeoutTexts)
{
    struct Case {
        const char *text;
        bool valid;
        int value;
        bool rewrite;
    };
    const Case cases[] = {
        {"9600", true, 9600, false},
        {"-9600", true, 9600, true},
        {" 115200 ", true, 115200, false},
        {"+300", true, 300, false},
        {"0", true, 0, false},
        {"-0", true, 0, false},
        {"abc", false, 0, false},
        {"96oo", false, 0, false},
        {"", false, 0, false},
        {"-", false, 0, false},
        {"12.5", false, 0, false},
        {"2147483647", true, 2147483647, false},
        {"-2147483647", true, 2147483647, true},
        {"-2147483648", false, 0, false},
        {"99999999999999999999", false, 0, false},
    };
    for (const Case &c : cases) {
        const TAbsIntegerText r = ConvertAbsInteger(c.text);
        EXPECT_EQ(r.Valid, c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(r.Value, c.value) << c.text;
        }
        EXPECT_EQ(r.Rewrite, c.rewrite) << c.text;
    }
}

TEST(InterfaceRules, RangeTextsFallBackToOneOr999)
{
    const std::pair<const char *, int> cases[] = {
        {"", 1},       {"0", 1},      {"000", 1}, {"x", 1},
        {"-7", 1},     {"1", 1},      {"50", 50}, {"999", 999},
        {"1000", 999}, {"5000", 999}, {"007", 7}, {"99999999999999999999", 999},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ConvertRangeText(text), expected) << text;
}

TEST(InterfaceRules, ListIndexesOfTheSerialSettings)
{
    const char letters[] = {'N', 'E', 'O', 'M', 'S'};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ParityIndex(letters[i]), i);
        EXPECT_EQ(ParityLetter(i), letters[i]);
    }
    EXPECT_EQ(ParityIndex('X'), -1);
    EXPECT_EQ(ParityLetter(-1), 'N');
    EXPECT_EQ(DataBitsIndex(7), 0);
    EXPECT_EQ(DataBitsIndex(8), 1);
    EXPECT_EQ(DataBitsOfIndex(0), 7);
    EXPECT_EQ(DataBitsOfIndex(1), 8);
    EXPECT_EQ(StopBitsIndex(0), 0);
    EXPECT_EQ(StopBitsIndex(2), 1);
    EXPECT_EQ(StopBitsOfIndex(0), 0);
    EXPECT_EQ(StopBitsOfIndex(1), 2);
}

TEST(InterfaceRules, BoxTextsOfEachKind)
{
    TTerminal hub;
    TComPort com(hub);
    EXPECT_EQ(BoxParamText(com), "COM5 | 115200 |");
    TUDPPort udp(hub);
    udp.LocalPort = "0";
    udp.ClientIP = "127.0.0.2";
    EXPECT_EQ(BoxParamText(udp), "127.0.0.1 /0 | 127.0.0.2 /15006 |");
    TURLPort url(hub);
    url.URL = "http://127.0.0.1:8080/zd";
    EXPECT_EQ(BoxParamText(url), "http://127.0.0.1:8080/zd");
    // A password inside the URL is not shown.
    url.URL = "http://anna:geheim@127.0.0.1/zd";
    EXPECT_EQ(BoxParamText(url), "http://anna:***@127.0.0.1/zd");

    EXPECT_EQ(BoxFilterText(com), "");
    com.FilterActive = true;
    EXPECT_EQ(BoxFilterText(com), "50 - 999");
    com.FilterLow = 600;
    com.FilterHigh = 100;
    EXPECT_EQ(BoxFilterText(com), "600 - 100");
}
