// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/UCalculate.h"

#include <algorithm>
#include <cctype>

#include "core/uTerminal.h"
#include "core/uZDConvert.h"
#include "formula/udynamicfunctions.h"
#include "formula/uFormulaEngine.h"
#include "formula/uFormulaTrace.h"
#include "formula/UInterpreter.h"
#include "formula/ULexer.h"
#include "formula/uMemFunctions.h"
#include "formula/UParser.h"

namespace {
// Compiles each instrument's formula and links the instrument to the hub channels it reads or
// writes, evaluates programs when channels change, and hands channel texts to instruments that
// show them. CompileAll holds HubLock for the whole rebuild. It clears the hub links, frees the
// memory-function instances, registers the lookup-table functions so that formulas compiled later
// can call them, compiles every receiver, and finally reports CompileDone and resets the memory
// functions. The hub calls back through IHubFormulas. CheckFormula compiles into scratch lists
// without touching any instrument.
std::string lowerCase(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Only the first prefix-length characters of text are lowered and compared, so lowerPrefix must
// already be in lower case: "SinTab" starts with "sin".
bool startsWithNoCase(const std::string &text, const std::string &lowerPrefix)
{
    return lowerCase(text.substr(0, lowerPrefix.size())) == lowerPrefix;
}

bool isOneChannel(const TZDReceiver &el)
{
    // True only when the formula compiled to a single token with a single channel dependency.
    return el.TokenList.Count() == 1 && el.ChannelDeps.Count() == 1;
}

void traceDeps(const char *title, const TIntList &deps)
{
    // Returns before building the line, so the dependency list costs nothing when tracing is off.
    if (!FormulaTraceOn())
        return;
    std::string line = title;
    for (int i = 0; i < deps.Count(); ++i)
        line += (i ? " " : "") + std::to_string(deps.Items[static_cast<size_t>(i)]);
    FormulaTrace(line);
}
} // namespace

TDynaFunctionManager &DynaFunctionManager()
{
    static TDynaFunctionManager manager;
    return manager;
}

void TDynaFunctionManager::CompileAll()
{
    TTerminal &hub = Terminal();
    // While connected, programs and channel links stay as they were.
    if (hub.Connected())
        return;
    // Nothing may evaluate while programs and channel lists are rebuilt.
    std::lock_guard lock(hub.HubLock);
    hub.ClearDependants();
    hub.ClearOutputs();
    TMemFunction::FreeAll();
    const std::vector<TZDReceiver *> all =
        m_receivers ? m_receivers->AllReceivers() : std::vector<TZDReceiver *>{};
    // Lookup-table functions are registered before any formula is compiled, so every formula sees
    // the same function list.
    registerLUTFunctions(all);
    for (TZDReceiver *el : all)
        compileOne(el);
    if (m_receivers)
        m_receivers->CompileDone();
    TMemFunction::ResetAll();
}

void TDynaFunctionManager::compileOne(TZDReceiver *el)
{
    el->BeforeCompile();
    // The program refers to the tokens, and tokens to memory-function instances
    // that FreeAll has just freed: drop both before anything else.
    el->Program.Clear();
    TLexer::FreeTokens(el->TokenList);
    if (el->InputKind == ikNone) {
        el->SetCompileMessage({});
        return;
    }
    TTerminal &hub = Terminal();
    // Reset so that only a successful output compile sets a channel.
    el->OutChannel = 0;
    const TCompileResult compiled =
        CompileFormulaAs(el->InputKind, el->Source, el->TokenList, el->ChannelDeps, el->Program);
    el->SourceOk = compiled.Ok;
    el->SourceEmpty = compiled.Empty;
    el->SetCompileMessage(compiled.Message());
    const std::vector<int> &deps = el->ChannelDeps.Items;

    switch (el->InputKind) {
    case ikFormula:
    case ikFormulaText:
        if (el->SourceOk) {
            traceDeps("Channeldependencies: ", el->ChannelDeps);
            // An instrument that does not listen is compiled but is never linked for
            // recalculation.
            if (el->Listens)
                for (int ch : deps)
                    hub.AddDependant(ch, el);
            // Texts reach a formula instrument only when it reads one channel as is.
            if (el->InputKind == ikFormulaText)
                el->NotPlainChannel = !isOneChannel(*el);
        }
        break;
    case ikChannelText:
        if (el->SourceOk) {
            traceDeps("Channeldependency: ", el->ChannelDeps);
            if (el->Listens)
                hub.AddDependant(deps[0], el);
        }
        break;
    case ikOutput:
        if (el->SourceOk) {
            el->OutChannel = deps[0];
            hub.AddOutput(deps[0], el);
        }
        // Output instruments keep no dependencies, so StringUpdate returns early for them and they
        // are never dependants.
        el->ChannelDeps.Clear();
        break;
    case ikNone:
        break;
    }
}

TCompileResult TDynaFunctionManager::CheckFormula(TInputKind kind, std::string_view source)
{
    // Edit mode may ask while a timer-driven instrument could still evaluate; the
    // memory-function list is shared with evaluation.
    std::lock_guard lock(Terminal().HubLock);
    // Instances created by this compile are those counted from instancesBefore on, and FreeFrom
    // releases only them.
    const int instancesBefore = TMemFunction::InstanceCount();
    TTokenList tokens;
    TIntList deps;
    TProgram program;
    TCompileResult result = CompileFormulaAs(kind, source, tokens, deps, program);
    program.Clear();
    tokens.Clear();
    // The scratch formula's memory-function instances belong to nobody.
    TMemFunction::FreeFrom(instancesBefore);
    return result;
}

void TDynaFunctionManager::registerLUTFunctions(const std::vector<TZDReceiver *> &all)
{
    // The function list is rebuilt from scratch on each pass.
    DynaFunctionList().Clear();
    m_accepted.clear();
    m_rejected.clear();
    for (TZDReceiver *el : all) {
        if (el->TypeNumber != LUTTypeNumber)
            continue;
        auto *lut = dynamic_cast<ILUTFunction *>(el);
        if (lut && lut->PrepareLUT())
            offerLUTName(el);
    }
    for (TZDReceiver *el : m_accepted) {
        // A table that passed the name check but offers no function is marked invalid.
        TDynaFunctionDefins *def = dynamic_cast<ILUTFunction *>(el)->LUTFunction();
        if (!def) {
            el->SourceOk = false;
            continue;
        }
        // Names are stored in lower case and cut to MaxFunctionNameLength bytes without splitting
        // a UTF-8 character.
        def->Name = CutText(lowerCase(el->Denom), MaxFunctionNameLength);
        DynaFunctionList().Add(def);
        el->SourceOk = true;
    }
    for (TZDReceiver *el : m_rejected)
        el->SourceOk = false;
    m_accepted.clear();
    m_rejected.clear();
}

void TDynaFunctionManager::offerLUTName(TZDReceiver *el)
{
    // A name clashes when an earlier table's Denom begins with it, ignoring case. Two tables both
    // named "Gain" are therefore both rejected, and an accepted "Sinus" together with an offered
    // "sin" takes both out.
    const std::string name = lowerCase(el->Denom);
    for (TZDReceiver *r : m_rejected)
        if (startsWithNoCase(r->Denom, name))
            return;
    const auto clash = std::find_if(m_accepted.begin(), m_accepted.end(), [&](TZDReceiver *a) {
        return startsWithNoCase(a->Denom, name);
    });
    if (clash != m_accepted.end()) {
        // The table that was accepted is taken out as well, and marked invalid, so
        // that no clashing name reaches the function list.
        TZDReceiver *former = *clash;
        m_accepted.erase(clash);
        former->SourceOk = false;
        m_rejected.push_back(el);
        return;
    }
    m_accepted.push_back(el);
}

void TDynaFunctionManager::Calculate(TZDReceiver *el)
{
    if (FormulaTraceOn())
        FormulaTrace("Type:" + el->TypeString);
    // Only compiled formula kinds are evaluated; texts and outputs do not pass here.
    if (!el->SourceOk || (el->InputKind != ikFormula && el->InputKind != ikFormulaText)) {
        FormulaTrace("Calculate:Exit");
        return;
    }
    const TEvalResult r = TInterpreter::Interpret(el->Program, el->Value(), m_sheets);
    // An arithmetic fault leaves the previous value standing.
    if (r.Ok)
        el->SetValue(r.Value);
}

void TDynaFunctionManager::StringUpdate(TZDReceiver *el)
{
    // An instrument without a dependency has no channel to show.
    if (!el->SourceOk || el->ChannelDeps.Count() == 0)
        return;
    const bool wants = el->InputKind == ikChannelText
                       || (el->InputKind == ikFormulaText && !el->NotPlainChannel);
    if (!wants)
        return;
    const int ch = el->ChannelDeps.Items[0];
    // The index is checked against ChannelCount before Channels is indexed.
    if (ch < 0 || ch >= ChannelCount)
        return;
    el->SetText(Terminal().Channels[static_cast<size_t>(ch)].Text);
}

void TDynaFunctionManager::Calculate(IHubInstrument *instrument)
{
    // The instruments this manager registers with the hub in compileOne are TZDReceivers, which
    // the cast relies on.
    Calculate(static_cast<TZDReceiver *>(instrument));
}

void TDynaFunctionManager::StringUpdate(IHubInstrument *instrument)
{
    StringUpdate(static_cast<TZDReceiver *>(instrument));
}
