// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>
#include <vector>

#include "core/uHubInterfaces.h"
#include "formula/uFormulaEngine.h"
#include "formula/uZDReceiver.h"

class ISheetSwitcher;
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

// The instruments as the formula manager walks them; the instrument layer
// implements it.
class IZDReceivers
{
public:
    virtual ~IZDReceivers() = default;
    // Every instrument of every sheet, attached ones included, in sheet and z-order.
    virtual std::vector<TZDReceiver *> AllReceivers() = 0;
    // The end of a compile pass: the refresh list is rebuilt.
    virtual void CompileDone() = 0;
};

// The formula manager: compiles every instrument's formula and links it to its
// channels, recomputes an instrument when its channels change, and hands channel
// texts to instruments that show them.
class TDynaFunctionManager final : public IHubFormulas
{
public:
    void SetReceivers(IZDReceivers *receivers) { m_receivers = receivers; }
    // What the function sheet switches; the application gives it before any port
    // connects (without one, sheet gives 0).
    void SetSheetSwitcher(ISheetSwitcher *sheets) { m_sheets = sheets; }
    // Rebuilds tokens, programs and channel links of every instrument of every
    // sheet, and the functions offered by lookup tables. Does nothing while connected.
    void CompileAll();
    // Evaluates the instrument's program (under HubLock) and hands over the result.
    void Calculate(TZDReceiver *el);
    void StringUpdate(TZDReceiver *el);
    // Compiles a formula text by the rule of its input kind into scratch lists and
    // says whether and why not it compiles. Touches no instrument and no channel
    // link, so the property panel may ask while editing (GUI thread). Lookup-table
    // functions count as of the last compile pass.
    TCompileResult CheckFormula(TInputKind kind, std::string_view source);

    void Calculate(IHubInstrument *instrument) override;
    void StringUpdate(IHubInstrument *instrument) override;

private:
    void compileOne(TZDReceiver *el);
    void registerLUTFunctions(const std::vector<TZDReceiver *> &all);
    void offerLUTName(TZDReceiver *el);

    IZDReceivers *m_receivers = nullptr;
    ISheetSwitcher *m_sheets = nullptr;
    // Working lists of the lookup-table name check; empty outside CompileAll.
    std::vector<TZDReceiver *> m_accepted;
    std::vector<TZDReceiver *> m_rejected;
};

// The formula manager of this program run.
TDynaFunctionManager &DynaFunctionManager();
