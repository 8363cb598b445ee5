// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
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
    double Step = 0;
    // For bucket i, the last row whose X is at most XMin + i * Step.
    std::vector<int32_t> FastIdx;

    // Takes over the rows (ascending X, at least one) and builds the fast index;
    // linear in the number of rows.
    void Build(std::vector<double> x, std::vector<double> y, bool interpolate);
    void Clear();

    // The row whose X is the largest not above x (X less than 1e-8 above x counts).
    int32_t GetNextSmaller(double x) const;
    // The upper neighbour of row i for interpolating at x.
    int32_t GetNextGreater(int32_t i, double x) const;
    // Y at x: the row at or below x, or interpolated; no extrapolation. An empty
    // table gives 0, a NaN argument NaN.
    double Lookup(double x) const;
};

// The result of reading a table file.
enum class TLUTRead { Ok, NoFile, OpenError, BadLine };

// Reads a table file of two columns separated by the first blank or TAB of each
// line, with "," or "." as decimal separator; an empty line ends the table. On
// Ok, x and y hold the rows in file order (none for an empty file).
TLUTRead ReadLUTFile(const std::string &path, std::vector<double> &x, std::vector<double> &y);

// Every X greater than the one before; false for no rows.
bool LUTAscending(const std::vector<double> &x);
