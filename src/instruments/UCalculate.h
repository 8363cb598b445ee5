#pragma once

#include <vector>

#include "core/uHubInterfaces.h"

class TZDElement;
class TDynaFunctionDefins;

// What the formula manager needs from a lookup-table instrument (type number 18):
// loading and checking its table, and the function it offers to all formulas.
class ILUTFunction
{
public:
    virtual ~ILUTFunction() = default;
    // Loads and checks the table; true if it is valid.
    virtual bool PrepareLUT() = 0;
    virtual TDynaFunctionDefins *LUTFunction() = 0;
};

// The formula manager: compiles every instrument's formula and links it to its
// channels, recomputes an instrument when its channels change, and hands channel
// texts to instruments that show them.
class TDynaFunctionManager final : public IHubFormulas
{
public:
    // Rebuilds tokens, programs and channel links of every instrument of every
    // sheet, and the functions offered by lookup tables. Does nothing while connected.
    void CompileAll();
    // Evaluates the instrument's program (under HubLock) and hands over the result.
    void Calculate(TZDElement *el);
    void StringUpdate(TZDElement *el);
    // Shows or hides the instruments hidden in run mode.
    void ShowHidden(bool visible);

    void Calculate(IHubInstrument *instrument) override;
    void StringUpdate(IHubInstrument *instrument) override;

private:
    void compileOne(TZDElement *el);
    void registerLUTFunctions(const std::vector<TZDElement *> &all);
    void offerLUTName(TZDElement *el);

    // Working lists of the lookup-table name check; empty outside CompileAll.
    std::vector<TZDElement *> m_accepted;
    std::vector<TZDElement *> m_rejected;
};

// The formula manager of this program run.
TDynaFunctionManager &DynaFunctionManager();
