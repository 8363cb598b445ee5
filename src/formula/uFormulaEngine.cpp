// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/uFormulaEngine.h"

#include "core/uResStrings.h"

// The trace switch is read before any table is built. The accessor results are discarded: each
// call is made only so that its table or the value stack exists before the first compile.
void InitFormulaEngine()
{
    InitFormulaTraceFromEnvironment();
    OperatorTable();
    FunctionTable();
    MemFunctionList();
    DynaFunctionList();
    UPNStack();
}

namespace
{
// The position just after the last non-blank character: where a token was missing.
int endPosition(std::string_view source)
{
    // Bytes below 33 (space and control characters) count as blank. The unsigned cast keeps bytes
    // of 128 and above as text. For "3+  " this trims to "3+" and returns 3.
    while (!source.empty() && static_cast<unsigned char>(source.back()) < 33)
        source.remove_suffix(1);
    return static_cast<int>(source.size()) + 1;
}

// True only when there is exactly one token and exactly one channel dependency. The kind of that
// token is not checked here.
bool isOneChannel(const TTokenList &tokens, const TIntList &deps)
{
    return tokens.Count() == 1 && deps.Count() == 1;
}
} // namespace

std::string TCompileResult::Message() const
{
    // No prefix is built when there is no message: an empty Error also gives an empty string.
    if (Ok || Empty || Error.empty())
        return {};
    return FormulaPositionMsg(ErrorPos, Error);
}

std::string FormulaPositionMsg(int pos, const std::string &message)
{
    std::string text = ResStr("uformulaengine.sposition", "Position %1: %2");
    const std::string number = std::to_string(pos);
    const size_t at1 = text.find("%1");
    const size_t at2 = text.find("%2");
    // A translation that lacks either mark falls back to "pos: message", for example "5: ...".
    if (at1 == std::string::npos || at2 == std::string::npos)
        return number + ": " + message;
    // The later mark goes first: the earlier one keeps its place, and a message that
    // holds "%1" is left as it is.
    if (at1 < at2) {
        // With "Position %1: %2", the text at 13 is replaced first, so the mark at 9 keeps its
        // offset. The result is "Position 5: message".
        text.replace(at2, 2, message);
        text.replace(at1, 2, number);
    } else {
        text.replace(at1, 2, number);
        text.replace(at2, 2, message);
    }
    return text;
}

std::string FormulaMsgTooLong()
{
    // The fallback text spells out the 255 of MaxFormulaLength, so the two must change together.
    return ResStr("uformulaengine.stoolong", "Formel zu lang, höchstens 255 Zeichen");
}

std::string FormulaMsgOneChannel()
{
    return ResStr("uformulaengine.sonechannel", "Nur ein einzelner Kanal erlaubt, z.B. #5");
}

namespace {
// Splits the source into tokens; false, with the lexer's message and position in
// `result`, when it cannot.
bool tokenise(std::string_view source, TTokenList &tokenList, TIntList &channelDeps,
              TCompileResult &result)
{
    const TTokeniseResult lexed = TLexer::Tokenise(source, tokenList, channelDeps);
    // Empty is copied even when the lexer succeeds, so a blank text reaches the caller as Empty.
    result.Empty = lexed.Empty;
    if (lexed.Complete)
        return true;
    result.Error = lexed.Error;
    result.ErrorPos = lexed.ErrorPos;
    return false;
}
} // namespace

TCompileResult CompileFormula(std::string_view source, TTokenList &tokenList, TIntList &channelDeps,
                              TProgram &program)
{
    TCompileResult result;
    // All three outputs are emptied before anything can fail. A failed compile therefore never
    // leaves a program that refers to freed tokens.
    TLexer::FreeTokens(tokenList);
    channelDeps.Clear();
    program.Clear();
    if (!tokenise(source, tokenList, channelDeps, result))
        return result;
    const TParseResult parsed = TParser::Parse(tokenList, program);
    result.Ok = parsed.ParseOk;
    result.Error = parsed.Error;
    // The position is 0 on success, otherwise the parser's own position. When the parser reports
    // none, it is the end of the text: for "3+" that is 3.
    result.ErrorPos = parsed.ParseOk ? 0 : parsed.ErrorPos > 0 ? parsed.ErrorPos : endPosition(source);
    return result;
}

TCompileResult CompileFormulaAs(TInputKind kind, std::string_view source, TTokenList &tokenList,
                                TIntList &channelDeps, TProgram &program)
{
    // The outputs are emptied even for ikNone, which returns with Ok and Empty both false and no
    // message.
    TLexer::FreeTokens(tokenList);
    channelDeps.Clear();
    program.Clear();
    TCompileResult result;
    if (kind == ikNone)
        return result;
    // The length is checked before the kind is looked at. ErrorPos 256 points just past the last
    // character an instrument keeps.
    if (source.size() > MaxFormulaLength) {
        result.Error = FormulaMsgTooLong();
        result.ErrorPos = static_cast<int>(MaxFormulaLength) + 1;
        return result;
    }
    if (kind == ikFormula || kind == ikFormulaText)
        return CompileFormula(source, tokenList, channelDeps, program);
    // Channel texts and outputs are only tokenised, so `program` stays empty for them.
    if (!tokenise(source, tokenList, channelDeps, result))
        return result;
    result.Ok = isOneChannel(tokenList, channelDeps);
    if (!result.Ok) {
        result.Error = FormulaMsgOneChannel();
        // The first token that is not the one channel reference.
        const bool firstIsChannel = tokenList.Count() > 0 && tokenList[0]->Kind == TToken::kChannel;
        // For "#5+1" this points at the token after "#5". For "2*#5" it points at the first token.
        // With no tokens it is 1, and a blank text still shows no message because Empty is set.
        result.ErrorPos = firstIsChannel && tokenList.Count() > 1 ? tokenList[1]->Pos
                          : tokenList.Count() > 0                  ? tokenList[0]->Pos
                                                                   : 1;
    }
    return result;
}
