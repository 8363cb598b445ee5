// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <vector>

#include "formula/UFunctions.h"

// A function of one argument offered to all formulas by an instrument (the lookup
// table); the instrument owns it and its provider.
class TDynaFunctionDefins final : public TFunctionDefins
{
public:
    using TProvider = std::function<double(double)>;

    explicit TDynaFunctionDefins(TProvider provider);

    TProvider Provider;
};

// Pops x and pushes Provider(x).
void DynaFunctionEval(TFunctionDefins &self, TUPNStack &stack, int argCount);

// The definitions the lexer finds after the built-in and memory functions, in
// order. Holds references only. Changed by the formula manager while compiling.
class TDynaFunctionList final
{
public:
    void Add(TDynaFunctionDefins *definition) { m_items.push_back(definition); }
    void Clear() { m_items.clear(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    TDynaFunctionDefins *operator[](int i) const { return m_items[static_cast<size_t>(i)]; }
    const std::vector<TDynaFunctionDefins *> &Items() const { return m_items; }

private:
    std::vector<TDynaFunctionDefins *> m_items;
};

// The list of this program run.
TDynaFunctionList &DynaFunctionList();
