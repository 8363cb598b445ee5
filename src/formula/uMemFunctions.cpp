// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/uMemFunctions.h"

#include <algorithm>
#include <memory>

#include "formula/uFormulaTrace.h"

namespace
{

// Owns every memory-function instance of the current compile; frees the rest at exit.
struct TInstanceList {
    // Instances are kept in creation order. The list owns them all.
    std::vector<TMemFunction *> Items;

    ~TInstanceList()
    {
        for (TMemFunction *f : Items)
            delete f;
    }
};

TInstanceList &instanceList()
{
    static TInstanceList list;
    return list;
}

} // namespace

TMemFunction::TMemFunction()
{
    // Every instance, however it is made, registers itself here, so FreeAll and FreeFrom reach it.
    instanceList().Items.push_back(this);
}

void TMemFunction::FreeAll()
{
    std::vector<TMemFunction *> &items = instanceList().Items;
    for (TMemFunction *f : items)
        delete f;
    items.clear();
}

void TMemFunction::FreeFrom(int count)
{
    std::vector<TMemFunction *> &items = instanceList().Items;
    // Deletes the newest instances until `count` remain; a negative count frees all. With 5
    // instances, FreeFrom(3) deletes indexes 4 and 3.
    while (static_cast<int>(items.size()) > std::max(count, 0)) {
        delete items.back();
        items.pop_back();
    }
}

void TMemFunction::ResetAll()
{
    std::vector<TMemFunction *> &items = instanceList().Items;
    if (FormulaTraceOn()) FormulaTrace("TMemFunction.ResetAll:" + std::to_string(items.size()));
    for (TMemFunction *f : items)
        f->Reset();
}

int TMemFunction::InstanceCount()
{
    return static_cast<int>(instanceList().Items.size());
}

TMemFunction *TMemFunction::Instance(int index)
{
    // The index must lie in [0, InstanceCount()) and follows creation order.
    return instanceList().Items[static_cast<size_t>(index)];
}

void TMemFctSeqMin::StoreVal(TUPNStack &stack)
{
    stack.Push(Step(stack.Pop()));
    if (FormulaTraceOn()) FormulaTrace("TMemFctSeqMin.StoreVal:" + TraceNumber(Value));
}

void TMemFctSeqMin::Reset()
{
    // The reset value is +infinity, which every finite value compares below.
    Value = std::numeric_limits<double>::infinity();
    // FormulaTrace tests the switch itself. The explicit test elsewhere only skips composing a
    // costly line.
    FormulaTrace("TMemFctSeqMin.Reset");
}

void TMemFctFloatAvg::StoreVal(TUPNStack &stack)
{
    // The window is on top, so it is popped before the value.
    const double n = stack.Pop();
    const double x = stack.Pop();
    int window = 0;
    if (!WindowLength(n, window)) {
        stack.SetFault(TEvalFault::OutOfRange);
        // A zero is pushed so the call still leaves exactly one result on the stack.
        stack.Push(0.0);
        return;
    }
    stack.Push(Step(x, window));
}

void TMemFctFloatAvg::Reset()
{
    for (double &v : Buffer)
        v = 0;
    Average = 0;
}

void MemFunctionEval(TFunctionDefins &self, TUPNStack &stack, int)
{
    // `self` is the instance itself, because NewInstance binds Eval to it. The count argument is
    // ignored.
    static_cast<TMemFunction &>(self).StoreVal(stack);
}

TMemFunctionDefins::TMemFunctionDefins(const char *name, int argCount, TFactory factory)
    : Factory(factory)
{
    Name = name;
    VariableArity = false;
    MinCount = argCount;
    MaxCount = argCount;
}

TMemFunction *TMemFunctionDefins::NewInstance() const
{
    // The factory's `new` has already registered the instance. Copying name and arity lets the
    // instance serve as its own function definition.
    TMemFunction *f = Factory();
    f->Eval = TFunctionEval{MemFunctionEval, f};
    f->Name = Name;
    f->VariableArity = VariableArity;
    f->MinCount = MinCount;
    f->MaxCount = MaxCount;
    return f;
}

namespace
{

template <class T> TMemFunction *make()
{
    return new T; // the constructor hands it to the instance list
}

struct TFactories {
    TMemFunctionDefins Last{"last", 1, make<TMemFctLast>};
    TMemFunctionDefins Z{"z", 1, make<TMemFctZ>};
    TMemFunctionDefins SeqMin{"seqmin", 1, make<TMemFctSeqMin>};
    TMemFunctionDefins SeqMax{"seqmax", 1, make<TMemFctSeqMax>};
    TMemFunctionDefins Count{"count", 0, make<TMemFctCount>};
    TMemFunctionDefins FloatAvg{"floatavg", 2, make<TMemFctFloatAvg>};
    std::vector<TMemFunctionDefins *> List{&Last, &Z, &SeqMin, &SeqMax, &Count, &FloatAvg};
};

} // namespace

const std::vector<TMemFunctionDefins *> &MemFunctionList()
{
    // Built on the first call and kept for the rest of the run.
    static TFactories factories;
    return factories.List;
}
