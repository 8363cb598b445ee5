// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>

#include "formula/UInterpreter.h"

// The arithmetic of the formula language, shared by the operator and function
// routines and the interpreter's fast path so that both give identical results.
// Faults follow IEEE exception semantics: a NaN from non-NaN operands is an
// invalid operation, an infinity from finite operands an overflow.
namespace fmath
{

constexpr double Pi = 3.141592653589793;
constexpr double Eule = 2.718281828459045;
constexpr long double PiExt = 3.14159265358979323846264338327950288L;
constexpr double IfThreshold = 0.000001;
constexpr double MaxWholeExponent = 2147483647.0;

inline bool isFinite(double v)
{
    return std::isfinite(v);
}

// Fault of a result computed from one or two operands (call when not finite).
inline TEvalFault faultOf(double x, double result)
{
    if (std::isnan(result)) return std::isnan(x) ? TEvalFault::None : TEvalFault::InvalidOp;
    return std::isinf(x) ? TEvalFault::None : TEvalFault::Overflow;
}
inline TEvalFault faultOf(double l, double r, double result)
{
    if (std::isnan(result))
        return (std::isnan(l) || std::isnan(r)) ? TEvalFault::None : TEvalFault::InvalidOp;
    return (std::isinf(l) || std::isinf(r)) ? TEvalFault::None : TEvalFault::Overflow;
}

inline double checked(double l, double r, double result, TEvalFault &fault)
{
    if (!std::isfinite(result)) [[unlikely]] {
        const TEvalFault f = faultOf(l, r, result);
        if (f != TEvalFault::None) fault = f;
    }
    return result;
}
inline double checked(double x, double result, TEvalFault &fault)
{
    if (!std::isfinite(result)) [[unlikely]] {
        const TEvalFault f = faultOf(x, result);
        if (f != TEvalFault::None) fault = f;
    }
    return result;
}

inline double add(double l, double r, TEvalFault &f)
{
    return checked(l, r, l + r, f);
}
inline double sub(double l, double r, TEvalFault &f)
{
    return checked(l, r, l - r, f);
}
inline double mul(double l, double r, TEvalFault &f)
{
    return checked(l, r, l * r, f);
}
// Division by zero gives NaN; a NaN divisor divides normally.
inline double div(double l, double r, TEvalFault &f)
{
    return r == 0.0 ? NAN : checked(l, r, l / r, f);
}
inline double eq(double l, double r, TEvalFault &)
{
    return l == r ? 1.0 : 0.0;
}
inline double ne(double l, double r, TEvalFault &)
{
    return l == r ? 0.0 : 1.0;
}
inline double le(double l, double r, TEvalFault &)
{
    return l <= r ? 1.0 : 0.0;
}
inline double lt(double l, double r, TEvalFault &)
{
    return l < r ? 1.0 : 0.0;
}
inline double ge(double l, double r, TEvalFault &)
{
    return l >= r ? 1.0 : 0.0;
}
inline double gt(double l, double r, TEvalFault &)
{
    return l > r ? 1.0 : 0.0;
}

// Repeated multiplication by squaring; a negative exponent gives the reciprocal.
inline double intPower(double base, int32_t exponent, TEvalFault &fault)
{
    if (base == 0.0 && exponent == 0) return 1.0;
    const double base0 = base;
    uint32_t i = exponent < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(exponent))
                              : static_cast<uint32_t>(exponent);
    double result = 1.0;
    while (i > 0) {
        while ((i & 1u) == 0) {
            i >>= 1;
            base = base * base;
        }
        i -= 1;
        result = result * base;
    }
    if (std::isinf(result) && std::isfinite(base0)) {
        // Too large a power: a fault, but its reciprocal merely underflows to zero.
        if (exponent < 0) return 1.0 / result;
        fault = TEvalFault::Overflow;
        return result;
    }
    if (exponent < 0) {
        if (result == 0.0) {
            // A zero base divides by zero; an underflowed power means too large a result.
            fault = base0 == 0.0 ? TEvalFault::ZeroDivide : TEvalFault::Overflow;
            return result;
        }
        result = 1.0 / result;
    }
    return result;
}

// l to the power r: 1 when r = 0; 0 when l = 0 and r > 0; repeated multiplication
// for whole r up to 2147483647 in magnitude; otherwise e^(r*ln(l)).
template <class E> inline double power(double l, E r, TEvalFault &fault)
{
    if (r == 0) return 1.0;
    if (l == 0.0 && r > 0) return 0.0;
    if (std::fabs(r) <= static_cast<E>(MaxWholeExponent) && r == std::trunc(r))
        return intPower(l, static_cast<int32_t>(r), fault);
    if (std::isnan(l)) return l;
    if (l < 0.0) {
        fault = TEvalFault::NegativeBase;
        return 0.0;
    }
    if (l == 0.0) {
        fault = TEvalFault::ZeroDivide;
        return 0.0;
    }
    const long double t = static_cast<long double>(r) * std::log(static_cast<long double>(l));
    if (std::isnan(t)) {
        if (!std::isnan(r)) fault = TEvalFault::InvalidOp;
        return static_cast<double>(t);
    }
    const double result = static_cast<double>(std::exp(t));
    if (std::isinf(result) && std::isfinite(t)) fault = TEvalFault::Overflow;
    return result;
}

inline double pow(double l, double r, TEvalFault &f)
{
    return power(l, r, f);
}

// x to the power 1/n; NaN when x < 0 or x is NaN; a zero degree is a fault.
inline double nroot(double n, double x, TEvalFault &fault)
{
    if (std::isnan(x) || x < 0.0) return NAN;
    if (n == 0.0) {
        fault = TEvalFault::ZeroDivide;
        return 0.0;
    }
    return power(x, 1.0L / static_cast<long double>(n), fault);
}

inline double deg(double x)
{
    return static_cast<double>(static_cast<long double>(x) * 180.0L / PiExt);
}
inline double rad(double x)
{
    return static_cast<double>(static_cast<long double>(x) * PiExt / 180.0L);
}
inline double sin(double x, TEvalFault &f)
{
    return checked(x, std::sin(x), f);
}
inline double cos(double x, TEvalFault &f)
{
    return checked(x, std::cos(x), f);
}
inline double tan(double x, TEvalFault &f)
{
    return checked(x, std::tan(x), f);
}
inline double degChecked(double x, TEvalFault &f)
{
    return checked(x, deg(x), f);
}
inline double radChecked(double x, TEvalFault &f)
{
    return checked(x, rad(x), f);
}
inline double arcsin(double x)
{
    return (std::isnan(x) || x < -1.0 || x > 1.0) ? NAN : std::asin(x);
}
inline double arccos(double x)
{
    return (std::isnan(x) || x < -1.0 || x > 1.0) ? NAN : std::acos(x);
}
inline double sqrtNan(double x)
{
    return (std::isnan(x) || x < 0.0) ? NAN : std::sqrt(x);
}
inline double log10Nan(double x)
{
    return (std::isnan(x) || x <= 0.0) ? NAN : std::log10(x);
}
inline double lnNan(double x)
{
    return (std::isnan(x) || x <= 0.0) ? NAN : std::log(x);
}

inline double ifValue(double c, double a, double b)
{
    return c > IfThreshold ? a : b;
}

// min/max over args[0..n-1]: start with the last, walk back to the first.
inline double minOf(const double *args, int n)
{
    double result = args[n - 1];
    for (int i = n - 2; i >= 0; --i)
        if (result > args[i]) result = args[i];
    return result;
}
inline double maxOf(const double *args, int n)
{
    double result = args[n - 1];
    for (int i = n - 2; i >= 0; --i)
        if (result < args[i]) result = args[i];
    return result;
}

// trunc(x) as a whole number for sheet; false when it has none (NaN, too large).
inline bool truncToInt64(double x, long long &out)
{
    if (!(std::fabs(x) < 9.2e18)) return false;
    out = static_cast<long long>(x);
    return true;
}

// Local date and time as YYYYMMDD and hhmmss.
void localDateTime(double &date, double &time);

} // namespace fmath
