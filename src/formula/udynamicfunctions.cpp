// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/udynamicfunctions.h"

TDynaFunctionDefins::TDynaFunctionDefins(TProvider provider) : Provider(std::move(provider))
{
    // The eval routine gets this definition back as `self` and reads Provider from it, so each
    // lookup-table function runs its own provider.
    Eval = TFunctionEval{DynaFunctionEval, this};
    VariableArity = false;
    MinCount = 1;
    MaxCount = 1;
}

void DynaFunctionEval(TFunctionDefins &self, TUPNStack &stack, int)
{
    auto &def = static_cast<TDynaFunctionDefins &>(self);
    const double x = stack.Pop();
    // x is popped even without a provider, which keeps the stack balanced; the result is then 0.
    stack.Push(def.Provider ? def.Provider(x) : 0.0);
}

TDynaFunctionList &DynaFunctionList()
{
    static TDynaFunctionList list;
    return list;
}
