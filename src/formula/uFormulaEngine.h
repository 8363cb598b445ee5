// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "formula/udynamicfunctions.h"
#include "formula/uFormulaTrace.h"
#include "formula/UInterpreter.h"
#include "formula/uMemFunctions.h"
#include "formula/UParser.h"
#include "formula/uZDReceiver.h"

// The formula engine as its users see it: compile a formula text once, evaluate the
// program on every received value.
//
//   compile (GUI thread, hub disconnected), per instrument:
//       TMemFunction::FreeAll();                      // once, before all formulas
//       DynaFunctionList().Clear(); ...Add(&lut->FuncDef);
//       TCompileResult r = CompileFormula(Source, TokenList, ChannelDeps, Program);
//       SourceOk = r.Ok; SourceEmpty = r.Empty;       // ChannelDeps: the channels read
//       TMemFunction::ResetAll();                     // once, after all formulas
//   evaluate (any thread, under HubLock):
//       TEvalResult e = TInterpreter::Interpret(Program, Value);  // Value: for ans
//       if (e.Ok) SetValue(e.Value);                  // else keep the previous value
//
// A program refers to its tokens and to memory-function instances: empty it whenever
// its token list is freed, and never run it after FreeAll without compiling it again.

// Builds the operator, function and memory-function tables and the value stack, and
// reads the trace switch. Called once at start-up (the tables also build themselves
// on first use).
void InitFormulaEngine();

// Outcome of compiling one formula.
struct TCompileResult {
    bool Ok = false;    // tokenised and parsed: the program may be run
    bool Empty = false; // the text was blank
    std::string Error;  // the lexer's or parser's message when neither Ok nor Empty
    int ErrorPos = 0;   // 1-based position in the text that Error points at

    // What the user reads about a formula that does not compile: the position in
    // front of the message ("Position 5: ..."); empty when Ok or Empty.
    std::string Message() const;
};

// The longest formula an instrument keeps; a longer text is cut when it is set.
constexpr size_t MaxFormulaLength = 255;

// "Position %1: %2", translatable.
std::string FormulaPositionMsg(int pos, const std::string &message);
// A text longer than an instrument keeps.
std::string FormulaMsgTooLong();
// An output or channel-text formula that is more than one channel reference.
std::string FormulaMsgOneChannel();

// Frees the old tokens, empties `channelDeps` and `program`, tokenises `source` and,
// when that is complete, parses it. Memory functions in the text get new instances.
TCompileResult CompileFormula(std::string_view source, TTokenList &tokenList, TIntList &channelDeps,
                              TProgram &program);

// Compiles `source` by the rule of its input kind, as the compile pass does: formulas
// are tokenised and parsed, channel texts and outputs must be exactly one channel
// reference (tokenised only; `program` stays empty). ikNone compiles nothing.
TCompileResult CompileFormulaAs(TInputKind kind, std::string_view source, TTokenList &tokenList,
                                TIntList &channelDeps, TProgram &program);
