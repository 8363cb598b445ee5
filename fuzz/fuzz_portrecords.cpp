// SPDX-License-Identifier: GPL-3.0-or-later
// Project texts through the port records into the program's port list, as opening a
// project does: serial, UDP and URL records with their filter keys.
//
// Besides the sanitizers it checks that the records of the loaded ports load back
// without skips into as many ports, and that a second save writes the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/uFileLoader.h"
#include "ports/uPortRecords.h"
#include "ports/uPorts.h"

namespace
{

// Enough for any realistic project; a text naming more ports is cut short.
constexpr int MaxPorts = 100;

std::string saveAll()
{
    std::string text;
    TPortList &list = PortList();
    for (int i = 0; i < list.Count(); ++i) {
        const TZDPort &port = *list.Items(i);
        text += PortRecordText(port);
        (void)port.Describe();
        (void)port.SendFilter();
    }
    return text;
}

std::string reload(std::string_view text, int &count)
{
    PortList().FreeAll();
    if (!LoadProjectText(text).empty())
        __builtin_trap(); // saved records have nothing the sets do not know
    count = PortList().Count();
    return saveAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    DefinePortRecords();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    // Each record creates a port; cap them by cutting the text at the record past the cap.
    int records = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text[at] == 'Z' && ++records > MaxPorts) {
            text = text.substr(0, at);
            break;
        }
        if (text.find('\n', at) == std::string_view::npos)
            break;
    }
    PortList().FreeAll();
    LoadProjectText(text);
    const int loaded = PortList().Count();
    const std::string first = saveAll();
    int secondCount = 0;
    int thirdCount = 0;
    const std::string second = reload(first, secondCount);
    const std::string third = reload(second, thirdCount);
    if (secondCount != loaded || thirdCount != loaded || second != third)
        __builtin_trap();
    PortList().FreeAll();
    return 0;
}
