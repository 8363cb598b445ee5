// SPDX-License-Identifier: GPL-3.0-or-later
#include "instruments/uLUTTable.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <string_view>

#include "core/uLists.h"
#include "core/uZDConvert.h"

namespace {
constexpr double RowTolerance = 1e-8; // an argument this close below a row is at it
constexpr double GapShare = 1e-3;     // ... but never more than this share of the row's gap
constexpr size_t MaxLineLength = 1024;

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

namespace {
// Rows in one bucket beyond which the bucket gets a finer index of its own.
constexpr int32_t SubIndexAbove = 32;

// The bucket of x among `buckets` buckets of width 2 * halfStep from base; monotone
// in x, so ascending rows fall into ascending buckets.
int32_t bucketOf(double x, double base, double halfStep, int32_t buckets)
{
    if (halfStep == 0)
        return 0;
    const double b = (x * 0.5 - base * 0.5) / halfStep;
    // Compared as double first: a huge quotient does not fit an int.
    if (!(b > 0))
        return 0;
    if (b >= buckets - 1)
        return buckets - 1;
    return static_cast<int32_t>(b);
}

double halfStepOf(double first, double last, int32_t rows)
{
    const double h = rows > 1 ? (last * 0.5 - first * 0.5) / (rows - 1) : 0;
    return std::isfinite(h) && h > 0 ? h : 0;
}

// Fills idx[0 .. buckets] with the first row of rows first .. end - 1 in each bucket
// or later (end where there is none).
void fillIndex(const std::vector<double> &x, int32_t first, int32_t end, double base,
               double halfStep, int32_t buckets, int32_t *idx)
{
    std::fill(idx, idx + buckets + 1, end);
    int32_t b = 0;
    for (int32_t j = first; j < end; ++j) {
        const int32_t bj = bucketOf(x[static_cast<size_t>(j)], base, halfStep, buckets);
        while (b <= bj)
            idx[b++] = j;
    }
}
} // namespace

void TLUTTable::Build(std::vector<double> x, std::vector<double> y, bool interpolate)
{
    X = std::move(x);
    Y = std::move(y);
    Interpolate = interpolate;
    Count = static_cast<int32_t>(std::min(X.size(), Y.size()));
    XMin = Count > 0 ? X.front() : 0;
    XMax = Count > 0 ? X[static_cast<size_t>(Count - 1)] : 0;
    // One row has no width to divide; it then has a single bucket.
    HalfStep = halfStepOf(XMin, XMax, Count);
    // An empty table still has its one bucket, so lookups need no case of their own.
    const int32_t buckets = std::max(Count, 1);
    FastIdx.assign(static_cast<size_t>(buckets) + 1, Count);
    fillIndex(X, 0, Count, XMin, HalfStep, buckets, FastIdx.data());
    SubOf.assign(static_cast<size_t>(Count), -1);
    Subs.clear();
    SubIdx.clear();
    for (int32_t b = 0; b < Count; ++b)
        if (FastIdx[static_cast<size_t>(b) + 1] - FastIdx[static_cast<size_t>(b)] > SubIndexAbove)
            buildSubIndex(b);
}

void TLUTTable::buildSubIndex(int32_t bucket)
{
    TSubIndex sub;
    sub.First = FastIdx[static_cast<size_t>(bucket)];
    sub.Rows = FastIdx[static_cast<size_t>(bucket) + 1] - sub.First;
    sub.Base = X[static_cast<size_t>(sub.First)];
    sub.HalfStep = halfStepOf(sub.Base, X[static_cast<size_t>(sub.First + sub.Rows - 1)], sub.Rows);
    sub.Offset = static_cast<int32_t>(SubIdx.size());
    SubIdx.resize(SubIdx.size() + static_cast<size_t>(sub.Rows) + 1);
    fillIndex(X, sub.First, sub.First + sub.Rows, sub.Base, sub.HalfStep, sub.Rows,
              SubIdx.data() + sub.Offset);
    SubOf[static_cast<size_t>(bucket)] = static_cast<int32_t>(Subs.size());
    Subs.push_back(sub);
}

void TLUTTable::Clear()
{
    Build({}, {}, Interpolate);
}

double TLUTTable::tolerance(int32_t k) const
{
    if (k <= 0)
        return RowTolerance;
    const double gap = X[static_cast<size_t>(k)] - X[static_cast<size_t>(k - 1)];
    return std::min(RowTolerance, gap * GapShare);
}

int32_t TLUTTable::GetNextSmaller(double x) const
{
    if (Count <= 1 || !(x > XMin))
        return 0;
    if (x >= XMax)
        return Count - 1;
    const int32_t b = bucketOf(x, XMin, HalfStep, Count);
    // Every row before the range's start is below x and every row from its end on
    // is above it, so the first row above x lies in the range.
    const int32_t *range = &FastIdx[static_cast<size_t>(b)];
    if (const int32_t s = SubOf[static_cast<size_t>(b)]; s >= 0) {
        const TSubIndex &sub = Subs[static_cast<size_t>(s)];
        range = &SubIdx[static_cast<size_t>(sub.Offset) +
                        static_cast<size_t>(bucketOf(x, sub.Base, sub.HalfStep, sub.Rows))];
    }
    const auto lo = X.begin() + range[0];
    const auto hi = X.begin() + range[1];
    const auto row = static_cast<int32_t>(std::upper_bound(lo, hi, x) - X.begin());
    if (row < Count && X[static_cast<size_t>(row)] - x <= tolerance(row))
        return row;
    return std::max(row - 1, 0);
}

int32_t TLUTTable::GetNextGreater(int32_t i, double x) const
{
    if (i >= Count - 1)
        return i;
    if (x <= X[static_cast<size_t>(i)] + tolerance(i + 1))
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
    const double r = (Y[uk] - Y[ui]) * (x - X[ui]) / (X[uk] - X[ui]) + Y[ui];
    if (std::isfinite(r))
        return r;
    // Rows near the ends of the double range: their distances overflow, their
    // halves do not, and the share of the way from row i to row k is the same.
    const double t = (x * 0.5 - X[ui] * 0.5) / (X[uk] * 0.5 - X[ui] * 0.5);
    return Y[ui] * (1 - t) + Y[uk] * t;
}

TLUTRead ReadLUTStream(std::istream &in, std::vector<double> &x, std::vector<double> &y,
                       size_t maxRows, const std::atomic<bool> *cancel)
{
    TRealList xs(1000);
    TRealList ys(1000);
    // Two numbers and blanks around them fit many times over; a longer line is no
    // row, and is not read whole into memory to find that out.
    char line[MaxLineLength];
    size_t rows = 0;
    while (in.getline(line, sizeof line) || in.gcount() > 0) {
        if (in.fail()) // full buffer without a line end
            return TLUTRead::BadLine;
        // The line end counts in gcount; a NUL inside stays part of the text.
        const auto length = static_cast<size_t>(in.gcount()) - (in.eof() ? 0 : 1);
        std::string_view text(line, length);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (text.empty())
            break;
        if (++rows > maxRows)
            return TLUTRead::TooLarge;
        if (cancel && rows % 65536 == 0 && cancel->load(std::memory_order_relaxed))
            return TLUTRead::Cancelled;
        double vx = 0;
        double vy = 0;
        if (!readRow(text, vx, vy))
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

TLUTRead ReadLUTFile(const std::string &path, std::vector<double> &x, std::vector<double> &y,
                     size_t maxRows, const std::atomic<bool> *cancel)
{
    if (path.empty())
        return TLUTRead::NoFile;
    // A FIFO or a device would block or never end; only plain files are tables.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return TLUTRead::OpenError;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return TLUTRead::OpenError;
    return ReadLUTStream(in, x, y, maxRows, cancel);
}

bool LUTAscending(const std::vector<double> &x)
{
    for (size_t i = 1; i < x.size(); ++i)
        if (!(x[i] > x[i - 1]))
            return false;
    return !x.empty();
}
