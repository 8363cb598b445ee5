// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "formula/UFunctions.h"

// Base of the memory-function instances: functions that remember something between
// evaluations. Each occurrence in a formula has its own instance; the instance
// list owns them all and frees them together at the next recompile.
class TMemFunction : public TFunctionDefins
{
public:
    // Pops the arguments, updates the memory and pushes the result.
    virtual void StoreVal(TUPNStack &stack) = 0;
    // Puts the memory back to its start value.
    virtual void Reset() = 0;

    // Frees every instance and empties the instance list.
    static void FreeAll();
    // Frees the instances from `count` on, those a scratch compile has just made.
    static void FreeFrom(int count);
    // Resets every instance in list order.
    static void ResetAll();
    static int InstanceCount();
    static TMemFunction *Instance(int index);

protected:
    // Appends the new instance to the instance list, which owns it from then on.
    TMemFunction();
};

// last(x): the value x had at the previous evaluation.
class TMemFctLast : public TMemFunction
{
public:
    void StoreVal(TUPNStack &stack) override { stack.Push(Step(stack.Pop())); }
    void Reset() override { Value = 0; }
    double Step(double x)
    {
        const double result = Value;
        Value = x;
        return result;
    }
    double Value = 0;
};

// z(x): the same as last(x).
class TMemFctZ final : public TMemFctLast
{
};

// seqmin(x): the smallest x so far.
class TMemFctSeqMin final : public TMemFunction
{
public:
    void StoreVal(TUPNStack &stack) override;
    void Reset() override;
    double Step(double x)
    {
        if (Value > x) Value = x;
        return Value;
    }
    double Value = 0;
};

// seqmax(x): the largest x so far.
class TMemFctSeqMax final : public TMemFunction
{
public:
    void StoreVal(TUPNStack &stack) override { stack.Push(Step(stack.Pop())); }
    void Reset() override { Value = -std::numeric_limits<double>::infinity(); }
    double Step(double x)
    {
        if (Value < x) Value = x;
        return Value;
    }
    double Value = 0;
};

// count(): the number of evaluations.
class TMemFctCount final : public TMemFunction
{
public:
    void StoreVal(TUPNStack &stack) override { stack.Push(Step()); }
    void Reset() override { Value = 0; }
    double Step()
    {
        Value = Value + 1;
        return Value;
    }
    double Value = 0;
};

// floatavg(x; n): moving average of the last n values of x, updated by differences.
class TMemFctFloatAvg final : public TMemFunction
{
public:
    // Longest window; a longer one is an out-of-range fault rather than a huge buffer.
    static constexpr int MaxWindow = 1000000;

    void StoreVal(TUPNStack &stack) override;
    void Reset() override;

    // Cuts the window length to a whole number; false when it cannot be cut
    // (NaN) or exceeds MaxWindow. A window <= 0 comes back as 0.
    static bool WindowLength(double n, int &window)
    {
        if (std::isnan(n) || n >= MaxWindow + 1.0) return false;
        window = n < 1.0 ? 0 : static_cast<int>(n);
        return true;
    }
    double Step(double x, int n)
    {
        if (n <= 0) return 0;
        if (n != Size) {
            Size = n;
            Buffer.assign(static_cast<size_t>(n), 0.0);
            Buffer[0] = x;
            Average = x / n;
            Index = 1 % n;
            return Average;
        }
        double &slot = Buffer[static_cast<size_t>(Index)];
        Average = Average + (x - slot) / n;
        slot = x;
        if (++Index >= Size) Index = 0;
        return Average;
    }

    std::vector<double> Buffer;
    int Size = 0;
    int Index = 0;
    double Average = 0;
};

// A factory of one memory-function class, found by the lexer under its name.
class TMemFunctionDefins final : public TFunctionDefins
{
public:
    using TFactory = TMemFunction *(*)();

    TMemFunctionDefins(const char *name, int argCount, TFactory factory);
    // Creates an instance (owned by the instance list) with this name and arity.
    TMemFunction *NewInstance() const;

    TFactory Factory;
};

// The six factories in lexer search order: last, z, seqmin, seqmax, count, floatavg.
const std::vector<TMemFunctionDefins *> &MemFunctionList();

// The routine every instance runs: its StoreVal.
void MemFunctionEval(TFunctionDefins &self, TUPNStack &stack, int argCount);
