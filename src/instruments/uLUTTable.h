// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// A lookup table as formulas read it: rows with ascending X values and the fast
// index over them. Kept apart from the instrument's displayed arrays, so that the
// value view in edit mode can reload those while this copy stays as compiled.
struct TLUTTable
{
    std::vector<double> X;
    std::vector<double> Y;
    bool Interpolate = false;
    int32_t Count = 0;
    double XMin = 0;
    double XMax = 0;
    // Half the width of one bucket. Halves, because the whole range of a table from
    // -1E308 to 1E308 does not fit in a double.
    double HalfStep = 0;
    // Count + 1 entries (two for no rows): FastIdx[b] is the first row in bucket b or
    // later, so the first row above an argument of bucket b lies in FastIdx[b] ..
    // FastIdx[b + 1].
    // Searched by halving, no lookup is worse than log2(Count) steps.
    std::vector<int32_t> FastIdx;

    // Rows bunched into one bucket (one far outlier puts all the others into
    // bucket 0) get a second, finer index of their own over their range.
    struct TSubIndex
    {
        int32_t First = 0;  // first row of the bucket
        int32_t Rows = 0;   // rows in the bucket, and buckets of the finer index
        double Base = 0;    // X of the first row
        double HalfStep = 0;
        int32_t Offset = 0; // its Rows + 1 entries in SubIdx, as FastIdx
    };
    std::vector<int32_t> SubOf; // per bucket: its entry in Subs, or -1
    std::vector<TSubIndex> Subs;
    std::vector<int32_t> SubIdx;

    // Takes over the rows (ascending X, at least one) and builds the fast index;
    // linear in the number of rows.
    void Build(std::vector<double> x, std::vector<double> y, bool interpolate);
    void Clear();

    // The row whose X is the largest not above x. An argument just below a row
    // (by less than 1E-8, and by less than a thousandth of the gap to the row
    // before, so that finely spaced rows stay apart) counts as that row.
    int32_t GetNextSmaller(double x) const;
    // The upper neighbour of row i for interpolating at x.
    int32_t GetNextGreater(int32_t i, double x) const;
    // Y at x: the row at or below x, or interpolated; no extrapolation. An empty
    // table gives 0, a NaN argument NaN.
    double Lookup(double x) const;

private:
    void buildSubIndex(int32_t bucket);
    // How far below row k an argument still counts as row k.
    double tolerance(int32_t k) const;
};

// The result of reading a table file.
enum class TLUTRead { Ok, NoFile, OpenError, BadLine, TooLarge, Cancelled };

// Rows one table may hold: ten million rows take a few hundred MB with their index.
constexpr size_t LUTMaxRows = 10000000;

// Reads a table of two columns separated by the first blank or TAB of each line,
// with "," or "." as decimal separator; an empty line ends the table. On Ok, x and
// y hold the rows in order (none for an empty text). More than maxRows rows give
// TooLarge, a line longer than any row of two numbers BadLine, and `cancel` turning
// true Cancelled; nothing is kept then.
TLUTRead ReadLUTStream(std::istream &in, std::vector<double> &x, std::vector<double> &y,
                       size_t maxRows = LUTMaxRows, const std::atomic<bool> *cancel = nullptr);
// The same from a file; only a regular file is a table.
TLUTRead ReadLUTFile(const std::string &path, std::vector<double> &x, std::vector<double> &y,
                     size_t maxRows = LUTMaxRows, const std::atomic<bool> *cancel = nullptr);

// Every X greater than the one before; false for no rows.
bool LUTAscending(const std::vector<double> &x);
