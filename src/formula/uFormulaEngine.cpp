// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/uFormulaEngine.h"

void InitFormulaEngine()
{
    InitFormulaTraceFromEnvironment();
    OperatorTable();
    FunctionTable();
    MemFunctionList();
    DynaFunctionList();
    UPNStack();
}

TCompileResult CompileFormula(std::string_view source, TTokenList &tokenList, TIntList &channelDeps,
                              TProgram &program)
{
    TCompileResult result;
    TLexer::FreeTokens(tokenList);
    channelDeps.Clear();
    program.Clear();
    const TTokeniseResult lexed = TLexer::Tokenise(source, tokenList, channelDeps);
    result.Empty = lexed.Empty;
    if (!lexed.Complete) {
        result.Error = lexed.Error;
        return result;
    }
    const TParseResult parsed = TParser::Parse(tokenList, program);
    result.Ok = parsed.ParseOk;
    result.Error = parsed.Error;
    return result;
}
