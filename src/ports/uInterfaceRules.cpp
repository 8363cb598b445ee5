// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uInterfaceRules.h"

#include <charconv>
#include <climits>
#include <cstdint>

#include "ports/uComPort.h"
#include "ports/uUDPPort.h"
#include "ports/uMQTTPort.h"
#include "ports/uModbusPort.h"
#include "ports/uReplayPort.h"
#include "ports/uURLPort.h"

namespace
{

// The order is the order of the page's parity list, so a letter's position here is its list index;
// ParityIndex and ParityLetter both depend on these five entries.
constexpr char ParityLetters[] = {'N', 'E', 'O', 'M', 'S'};

// Only spaces and tabs are stripped from the ends; any other whitespace stays and makes parseInt64
// reject the text. Example: " 42\t" gives "42".
std::string trimmed(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// An optional sign and one or more decimal digits.
bool parseInt64(const std::string &text, int64_t &out, bool &overflow)
{
    overflow = false;
    const std::string t = trimmed(text);
    // Skips one leading sign; an empty text or a lone sign leaves i == t.size() and is rejected.
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (i == t.size()) return false;
    // Every character after the sign must be a digit, so "1e3", "12 3" or "0x10" fail before
    // from_chars runs.
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    // from_chars takes a leading '-' but not '+', so a plus sign is stepped over here while a
    // minus is left in.
    const char *first = t.data() + (t[0] == '+' ? 1 : 0);
    const auto [p, ec] = std::from_chars(first, t.data() + t.size(), out);
    // Overflow is reported on its own so that ConvertRangeText can tell a very long number from
    // text that is no number at all.
    if (ec == std::errc::result_out_of_range) {
        overflow = true;
        return false;
    }
    return ec == std::errc() && p == t.data() + t.size();
}

} // namespace

TAbsIntegerText ConvertAbsInteger(const std::string &text)
{
    TAbsIntegerText r;
    int64_t v = 0;
    bool overflow = false;
    if (!parseInt64(text, v, overflow)) return r;
    // The sign is dropped: "-300" gives Valid, Value 300 and Rewrite set, while "300" gives the
    // same with Rewrite clear.
    const int64_t a = v < 0 ? -v : v;
    if (a > INT_MAX) return r; // too large for the field it goes into
    r.Valid = true;
    r.Value = static_cast<int>(a);
    r.Rewrite = v < 0;
    return r;
}

int ConvertRangeText(const std::string &text)
{
    int64_t v = 0;
    bool overflow = false;
    if (!parseInt64(text, v, overflow)) {
        // A long row of digits is a number above 999 all the same.
        const std::string t = trimmed(text);
        // Overflow is only possible after the digit check passed, so t is not empty here. Example:
        // "99999999999999999999" gives 999, its negative and "abc" give 1.
        return overflow && t[0] != '-' ? 999 : 1;
    }
    // Clamped to 1..999: "0" and "-5" give 1, "1500" gives 999, "42" stays 42.
    if (v < 1) return 1;
    if (v > 999) return 999;
    return static_cast<int>(v);
}

int ParityIndex(char parity)
{
    for (int i = 0; i < 5; ++i)
        if (ParityLetters[i] == parity) return i;
    return -1;
}

char ParityLetter(int index)
{
    return index >= 0 && index < 5 ? ParityLetters[index] : 'N';
}

// Every value other than 7, including 5 and 6, maps to the entry for 8 bits.
int DataBitsIndex(int dataBits)
{
    return dataBits == 7 ? 0 : 1;
}

int DataBitsOfIndex(int index)
{
    return index == 0 ? 7 : 8;
}

// Code 1 (one and a half) has no entry and shows as one stop bit, index 0.
int StopBitsIndex(int stopBits)
{
    return stopBits == 2 ? 1 : 0;
}

int StopBitsOfIndex(int index)
{
    return index == 1 ? 2 : 0;
}

// Each known port type is tried in turn; the first match builds the text and any other kind gives
// an empty string. A Modbus RTU port shows its serial line like a COM port, a TCP one its host and
// port, both followed by the unit number.
std::string BoxParamText(const TZDPort &port)
{
    if (const auto *com = dynamic_cast<const TComPort *>(&port))
        return com->Line.DeviceName + " | " + std::to_string(com->Line.BaudRate) + " |";
    if (const auto *udp = dynamic_cast<const TUDPPort *>(&port))
        return udp->LocalIP + " /" + udp->LocalPort + " | " + udp->ClientIP + " /" +
               udp->ClientPort + " |";
    // Credentials inside a URL are not shown in the clear.
    if (const auto *url = dynamic_cast<const TURLPort *>(&port)) return RedactURL(url->URL);
    if (const auto *modbus = dynamic_cast<const TModbusPort *>(&port)) {
        const std::string unit = " | #" + std::to_string(modbus->UnitId) + " |";
        if (modbus->Transport == TModbusTransport::RTU)
            return modbus->Line.DeviceName + " | " + std::to_string(modbus->Line.BaudRate) + unit;
        return modbus->Host + " /" + std::to_string(modbus->TcpPort) + unit;
    }
    if (const auto *replay = dynamic_cast<const TReplayPort *>(&port))
        return replay->FileName + " |";
    // With channel mapping the topic shown is the prefix with the MQTT single-level wildcard, so
    // prefix "zd" shows "zd/+".
    if (const auto *mqtt = dynamic_cast<const TMQTTPort *>(&port))
        return mqtt->Host + " /" + std::to_string(mqtt->BrokerPort) + " | "
               + (mqtt->Mapping == TMQTTMapping::Channels ? mqtt->Prefix + "/+"
                                                          : mqtt->ReceiveTopic)
               + " |";
    return {};
}

std::string BoxFilterText(const TZDPort &port)
{
    if (!port.FilterActive) return {};
    return std::to_string(port.FilterLow) + " - " + std::to_string(port.FilterHigh);
}
