#pragma once

#include <string>
#include <string_view>

#include "UInterpreter.h"
#include "UParser.h"
#include "uFormulaTrace.h"
#include "uMemFunctions.h"
#include "udynamicfunctions.h"

// The formula engine as its users see it: compile a formula text once, evaluate the
// program on every received value.

// Builds the operator, function and memory-function tables and the value stack, and
// reads the trace switch. Called once at start-up (the tables also build themselves
// on first use).
void InitFormulaEngine();

// Outcome of compiling one formula.
struct TCompileResult
{
    bool Ok = false;      // tokenised and parsed: the program may be run
    bool Empty = false;   // the text was blank
    std::string Error;    // the lexer's or parser's message when neither Ok nor Empty
};

// Frees the old tokens, empties `channelDeps` and `program`, tokenises `source` and,
// when that is complete, parses it. Memory functions in the text get new instances.
TCompileResult CompileFormula(std::string_view source, TTokenList &tokenList,
                              TIntList &channelDeps, TProgram &program);
