// SPDX-License-Identifier: GPL-3.0-or-later
// A text value as the recorder writes it into its table. Input: the text.
//
// Besides the sanitizers it checks what the table promises: in the plain form the
// text adds no line and no control character; in the spreadsheet form it is one
// field that a reader of quoted fields (RFC 4180) reads back as the text without
// its NULs, however many separators, quotes and line ends it holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/uZDConvert.h"

namespace
{
// Reads one field as a spreadsheet does; false if it does not end where the text ends.
bool readField(std::string_view in, std::string &out)
{
    out.clear();
    if (in.empty() || in.front() != '"') {
        if (in.find_first_of(std::string_view(";\"\r\n\0", 5)) != std::string_view::npos)
            return false;
        out.assign(in);
        return true;
    }
    for (size_t i = 1; i < in.size(); ++i) {
        if (in[i] != '"') {
            out.push_back(in[i]);
            continue;
        }
        if (i + 1 < in.size() && in[i + 1] == '"') {
            out.push_back('"');
            ++i;
            continue;
        }
        return i + 1 == in.size();
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string plain;
    AppendTableText(plain, text, false);
    if (plain.size() != text.size())
        std::abort();
    for (char c : plain)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            std::abort();

    std::string csv;
    AppendTableText(csv, text, true);
    std::string back;
    if (!readField(csv, back))
        std::abort();
    std::string expected(text);
    std::erase(expected, '\0');
    if (back != expected)
        std::abort();
    return 0;
}
