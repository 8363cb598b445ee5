// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/uLists.h"
#include "formula/UFunctions.h"

// ---- Tokens -------------------------------------------------------------------

// Base of all tokens; code tells the kinds apart by Kind.
class TToken
{
public:
    static constexpr int32_t kInt = 1;
    static constexpr int32_t kReal = 2;
    static constexpr int32_t kString = 3;
    static constexpr int32_t kOperator = 4;
    static constexpr int32_t kFunction = 5;
    static constexpr int32_t kChannel = 7;

    TToken(const TToken &) = delete;
    TToken &operator=(const TToken &) = delete;
    virtual ~TToken() = default;

    const int32_t Kind;
    // 1-based position of the token's first character in the formula text; the
    // parser's messages point there.
    int32_t Pos = 0;

protected:
    explicit TToken(int32_t kind) : Kind(kind) {}
};

// An integer literal.
class TIntToken final : public TToken
{
public:
    explicit TIntToken(int32_t value) : TToken(kInt), Value(value) {}
    int32_t Value;
};

// A real literal ("," or "." as separator).
class TRealToken final : public TToken
{
public:
    explicit TRealToken(double value) : TToken(kReal), Value(value) {}
    double Value;
};

// A quoted string (read, but part of no valid formula).
class TStringToken final : public TToken
{
public:
    explicit TStringToken(std::string text) : TToken(kString), Text(std::move(text)) {}
    std::string Text;
};

// An operator: its number in the operator table and its routine (none for punctuation).
class TOperatorToken final : public TToken
{
public:
    TOperatorToken(int32_t number, TOperatorRoutine routine)
        : TToken(kOperator), Number(number), Routine(routine)
    {
    }
    int32_t Number;
    TOperatorRoutine Routine;
};

// A function call: its definition (built-in, memory-function instance or dynamic),
// the routine copied from it and the argument count the parser found.
class TFunctionToken final : public TToken
{
public:
    explicit TFunctionToken(TFunctionDefins *definition)
        : TToken(kFunction), Definition(definition), Eval(definition->Eval)
    {
    }
    TFunctionDefins *Definition;
    TFunctionEval Eval;
    int32_t ArgCount = 0;
};

// A channel reference #0..#999.
class TChannelToken final : public TToken
{
public:
    explicit TChannelToken(int32_t channel) : TToken(kChannel), Channel(channel) {}
    int32_t Channel;
};

// The tokens of one formula, in source order; owns them. A program refers to them.
class TTokenList final
{
public:
    TTokenList() = default;
    TTokenList(const TTokenList &) = delete;
    TTokenList &operator=(const TTokenList &) = delete;
    ~TTokenList() { Clear(); }

    // Creates a token and appends it.
    template <class T, class... Args> T *Add(Args &&...args)
    {
        if (m_items.size() == m_items.capacity()) // so that push_back cannot throw
            m_items.reserve(m_items.empty() ? 16 : 2 * m_items.size());
        T *token = new T(std::forward<Args>(args)...);
        m_items.push_back(token);
        return token;
    }
    int Count() const { return static_cast<int>(m_items.size()); }
    TToken *operator[](int i) const { return m_items[static_cast<size_t>(i)]; }
    const std::vector<TToken *> &Items() const { return m_items; }
    // Moves the last token to position `index` (the parser's leading minus).
    void MoveLastTo(int index);
    // Frees the tokens from the last to the first and empties the list.
    void Clear();

private:
    std::vector<TToken *> m_items;
};

// ---- Operator table -------------------------------------------------------------

// Operator numbers the parser and the interpreter refer to.
enum TOperatorNumber : int32_t {
    opEqual = 1,
    opAssign = 2,
    opBracketOpen = 3,
    opBracketClose = 4,
    opComma = 5,
    opSemicolon = 6,
    opNotEqual = 7,
    opLessEqual = 8,
    opLess = 9,
    opGreaterEqual = 10,
    opGreater = 11,
    opPlus = 12,
    opMinus = 13,
    opMultiply = 14,
    opDivide = 15,
    opPower = 16,
};

// One entry of the operator table; Number 0 marks the end of the used part.
struct TOperatorEntry {
    int32_t Number = 0;
    TOperatorRoutine Routine = nullptr;
    std::string Name;
    int32_t Priority = 0;
    bool TwoOperand = false;
};

// The fixed table of 100 operator entries, numbered 1..100.
class TOperatorTable final
{
public:
    static constexpr int Entries = 100;

    TOperatorTable();
    const TOperatorEntry &Entry(int number) const
    {
        return m_entries[static_cast<size_t>(number - 1)];
    }

private:
    std::array<TOperatorEntry, Entries> m_entries;
};

// The table of this program run, filled on first use.
const TOperatorTable &OperatorTable();

// ---- Lexer ----------------------------------------------------------------------

// The lexer's messages (built-in texts, translatable by key).
std::string LexerMsgIncompleteChannel(); // "Lexer: Unclassifiable statement, Incomplete ..."
std::string LexerMsgHighestChannel();    // "Lexer: Highest allowed Channel number #999"
std::string LexerMsgStringNotEnded();    // "Lexer: Character string started but not ended, "
std::string LexerMsgUnclassifiable();    // "Lexer: Unclassifiable statement, "
std::string LexerMsgNumberConversion();  // a number run such as 1.2.3 that does not convert

// Outcome of one Tokenise.
struct TTokeniseResult {
    bool Complete = false; // the whole text was tokenised without error
    bool Empty = false;    // the text is blank
    std::string Error;     // the message when neither Complete nor Empty
    int ErrorPos = 0;      // 1-based position of the offending token
};

// Turns the text of one formula into tokens and the list of channels it reads.
class TLexer final
{
public:
    // Appends to `tokenList` and `channelDeps`, which the caller has emptied.
    // Tokens created before an error stay in the list (FreeTokens frees them).
    static TTokeniseResult Tokenise(std::string_view text, TTokenList &tokenList,
                                    TIntList &channelDeps);
    static void FreeTokens(TTokenList &tokenList) { tokenList.Clear(); }
};

// Text of a token for traces and tests: 12, 1.5, #3, 'abc', +, min/2 (name/args).
std::string TokenText(const TToken &token);
