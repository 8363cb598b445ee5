// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "formula/uFormulaCode.h"
#include "formula/ULexer.h"

// The postfix form of one formula: references to tokens of its TTokenList (owning
// none), plus the prepared form the interpreter runs, built once per compile.
class TProgram final
{
public:
    TProgram() = default;
    TProgram(const TProgram &) = delete;
    TProgram &operator=(const TProgram &) = delete;

    void Add(TToken *token)
    {
        m_items.push_back(token);
        m_code.Mode = TFormulaCode::NotPrepared;
    }
    void Clear()
    {
        m_items.clear();
        m_code.Mode = TFormulaCode::NotPrepared;
    }
    int Count() const { return static_cast<int>(m_items.size()); }
    TToken *operator[](int i) const { return m_items[static_cast<size_t>(i)]; }
    const std::vector<TToken *> &Items() const { return m_items; }

    // Prepares the form the interpreter runs; Parse does it, Interpret does it if needed.
    void Prepare() const;
    const TFormulaCode &Code() const { return m_code; }

private:
    std::vector<TToken *> m_items;
    mutable TFormulaCode m_code;
};

// The parser's messages (built-in texts, translatable by key).
std::string ParserMsgIncomplete();       // "Parser: Statement incomplete"
std::string ParserMsgExpectedOperator(); // "Unclassifiable statement, expected operator"
std::string ParserMsgWrongOperator();    // "Unclassifiable statement, missing or wrong operator"
std::string ParserMsgExpectedOperand();  // "Unclassifiable statement, expected operand"
std::string ParserMsgClosingBracket();   // "Closing bracket expected"
std::string ParserMsgExpectedBracket();  // "Parser: Expected '(' "
std::string ParserMsgWrongArgCount();    // "Parser: Wrong number of arguments!"
std::string ParserMsgTooDeep();          // brackets nested beyond any 255-character formula

// Outcome of one Parse.
struct TParseResult {
    bool ParseOk = false;
    std::string Error; // the first failure's message
    // 1-based position in the formula text of the token the failure points at; 0
    // when the tokens ended where one more was needed.
    int ErrorPos = 0;
};

// Checks a token list against the formula grammar and writes it in postfix order.
class TParser final
{
public:
    // `program` has been emptied by the caller. A leading minus rewrites its token
    // into "*" and adds a -1 token to `tokenList`.
    static TParseResult Parse(TTokenList &tokenList, TProgram &program);
};

// The program as text, tokens separated by blanks: "#1 #2 3 * +", functions as
// name/argument count ("min/3").
std::string ProgramText(const TProgram &program);
