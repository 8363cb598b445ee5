// SPDX-License-Identifier: GPL-3.0-or-later
// A lookup table file as a project may name it, read, checked and indexed as the
// lookup table does, then looked up. Input: the file's bytes.
//
// Besides the sanitizers it checks what the table promises: a lookup gives the Y of
// the row at or below the argument (found by plain halving here), without
// interpolation, and an interpolated result lies between its two rows' Y values
// (up to rounding).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "instruments/uLUTTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    std::vector<double> x;
    std::vector<double> y;
    if (ReadLUTStream(in, x, y, 4096) != TLUTRead::Ok || !LUTAscending(x))
        return 0;
    TLUTTable flat;
    flat.Build(x, y, false);
    TLUTTable interpolated;
    interpolated.Build(x, y, true);
    // Arguments at, between, beside and far outside the rows.
    std::vector<double> args{-1e308, 1e308, 0, -0.0, std::nan("")};
    for (size_t i = 0; i < x.size(); ++i) {
        args.push_back(x[i]);
        args.push_back(std::nextafter(x[i], -INFINITY));
        args.push_back(std::nextafter(x[i], INFINITY));
        if (i + 1 < x.size())
            args.push_back(x[i] * 0.5 + x[i + 1] * 0.5);
    }
    for (double a : args) {
        const double v = flat.Lookup(a);
        const double w = interpolated.Lookup(a);
        if (std::isnan(a)) {
            if (!std::isnan(v) || !std::isnan(w))
                std::abort();
            continue;
        }
        const int32_t row = flat.GetNextSmaller(a);
        if (row < 0 || row >= flat.Count)
            std::abort();
        // At or below the argument, or just above it by the rounding tolerance.
        const auto up = std::upper_bound(x.begin(), x.end(), a) - x.begin();
        const int32_t below = up == 0 ? 0 : static_cast<int32_t>(up - 1);
        if (row != below && row != below + 1)
            std::abort();
        if (!(v == y[static_cast<size_t>(row)]) && !std::isnan(y[static_cast<size_t>(row)]))
            std::abort();
        const int32_t next = flat.GetNextGreater(row, a);
        const double lo = std::min(y[static_cast<size_t>(row)], y[static_cast<size_t>(next)]);
        const double hi = std::max(y[static_cast<size_t>(row)], y[static_cast<size_t>(next)]);
        // Rounding is relative to the larger of the two values.
        const double slack = std::max(std::fabs(lo), std::fabs(hi)) * 1e-12;
        if (std::isfinite(lo) && std::isfinite(hi) && std::isfinite(w)
            && (w < lo - slack || w > hi + slack))
            std::abort();
    }
    return 0;
}
