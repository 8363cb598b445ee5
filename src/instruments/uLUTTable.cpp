// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uLUTTable.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>

#include "core/uLists.h"
#include "core/uZDConvert.h"

namespace {
constexpr double RowTolerance = 1e-8;   // an argument this close to a row is at it
constexpr double IndexTolerance = 1e-6; // a bucket start this close to a row is at it

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Blanks around a number are not part of it; a CR is left by files with CR LF ends.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool readRow(std::string_view line, double &x, double &y)
{
    const size_t sep = line.find_first_of(" \t");
    if (sep == std::string_view::npos)
        return false;
    bool okX = false;
    bool okY = false;
    x = StrToFloatOk(trimmed(line.substr(0, sep)), okX);
    y = StrToFloatOk(trimmed(line.substr(sep + 1)), okY);
    return okX && okY;
}
} // namespace

void TLUTTable::Build(std::vector<double> x, std::vector<double> y, bool interpolate)
{
    X = std::move(x);
    Y = std::move(y);
    Interpolate = interpolate;
    Count = static_cast<int32_t>(std::min(X.size(), Y.size()));
    FastIdx.assign(static_cast<size_t>(Count), 0);
    if (Count == 0) {
        XMin = XMax = Step = 0;
        return;
    }
    XMin = X.front();
    XMax = X[static_cast<size_t>(Count - 1)];
    // One row has no width to divide; every argument then lands on that row before
    // a bucket is ever computed.
    Step = Count > 1 ? (XMax - XMin) / (Count - 1) : 0;
    int32_t k = 0;
    for (int32_t i = 0; i < Count; ++i) {
        const double v = XMin + i * Step;
        // A bucket start that rounding put past the last row belongs to the last row.
        int32_t found = Count - 1;
        for (int32_t j = k; j < Count; ++j) {
            const double xj = X[static_cast<size_t>(j)];
            if (std::fabs(v - xj) <= IndexTolerance) {
                found = j;
                break;
            }
            if (xj >= v) {
                found = std::max(j - 1, 0);
                break;
            }
        }
        FastIdx[static_cast<size_t>(i)] = found;
        k = found;
    }
}

void TLUTTable::Clear()
{
    Build({}, {}, Interpolate);
}

int32_t TLUTTable::GetNextSmaller(double x) const
{
    if (x >= XMax - RowTolerance)
        return Count - 1;
    if (x <= XMin + RowTolerance)
        return 0;
    const double bucket = (x - XMin) / Step + IndexTolerance;
    const auto b = std::clamp(static_cast<int32_t>(bucket), 0, Count - 1);
    const int32_t s = FastIdx[static_cast<size_t>(b)];
    if (std::fabs(x - X[static_cast<size_t>(s)]) <= RowTolerance)
        return s;
    for (int32_t j = s; j < Count; ++j)
        if (x < X[static_cast<size_t>(j)] - RowTolerance)
            return std::max(j - 1, 0);
    return Count - 1;
}

int32_t TLUTTable::GetNextGreater(int32_t i, double x) const
{
    if (i >= Count - 1)
        return i;
    if (x <= X[static_cast<size_t>(i)] + RowTolerance)
        return i;
    if (X[static_cast<size_t>(i + 1)] > x)
        return i + 1;
    return i;
}

double TLUTTable::Lookup(double x) const
{
    if (Count == 0)
        return 0;
    if (std::isnan(x))
        return std::numeric_limits<double>::quiet_NaN();
    const int32_t i = GetNextSmaller(x);
    const auto ui = static_cast<size_t>(i);
    if (!Interpolate)
        return Y[ui];
    const int32_t k = GetNextGreater(i, x);
    if (k == i)
        return Y[ui];
    const auto uk = static_cast<size_t>(k);
    return (Y[uk] - Y[ui]) * (x - X[ui]) / (X[uk] - X[ui]) + Y[ui];
}

TLUTRead ReadLUTFile(const std::string &path, std::vector<double> &x, std::vector<double> &y)
{
    if (path.empty())
        return TLUTRead::NoFile;
    // A FIFO or a device would block or never end; only plain files are tables.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return TLUTRead::OpenError;
    std::ifstream in(path);
    if (!in)
        return TLUTRead::OpenError;
    TRealList xs(1000);
    TRealList ys(1000);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        double vx = 0;
        double vy = 0;
        if (!readRow(line, vx, vy))
            return TLUTRead::BadLine;
        xs.Add(vx);
        ys.Add(vy);
    }
    xs.Trim();
    ys.Trim();
    x = std::move(xs.Items);
    y = std::move(ys.Items);
    return TLUTRead::Ok;
}

bool LUTAscending(const std::vector<double> &x)
{
    for (size_t i = 1; i < x.size(); ++i)
        if (!(x[i] > x[i - 1]))
            return false;
    return !x.empty();
}
