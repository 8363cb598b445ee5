// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/UParser.h"

#include "core/uResStrings.h"
#include "formula/uFormulaTrace.h"

// Each message is looked up by its key; the second argument is the built-in text the key stands
// for.
std::string ParserMsgIncomplete()
{
    return ResStr("uparser.sincomplete", "Parser: Statement incomplete");
}

std::string ParserMsgExpectedOperator()
{
    return ResStr("uparser.sexpectedoperator", "Unclassifiable statement, expected operator");
}

std::string ParserMsgWrongOperator()
{
    return ResStr("uparser.swrongoperator", "Unclassifiable statement, missing or wrong operator");
}

std::string ParserMsgExpectedOperand()
{
    return ResStr("uparser.sexpectedoperand", "Unclassifiable statement, expected operand");
}

std::string ParserMsgClosingBracket()
{
    return ResStr("uparser.sclosingbracket", "Closing bracket expected");
}

std::string ParserMsgExpectedBracket()
{
    return ResStr("uparser.sexpectedbracket", "Parser: Expected '(' ");
}

std::string ParserMsgWrongArgCount()
{
    return ResStr("uparser.swrongargcount", "Parser: Wrong number of arguments!");
}

std::string ParserMsgTooDeep()
{
    return ResStr("uparser.stoodeep", "Parser: Formula nested too deeply");
}

// Prepare is const yet rebuilds m_code, which is mutable, from the current postfix items; Add and
// Clear mark it NotPrepared again.
void TProgram::Prepare() const
{
    BuildFormulaCode(m_items, m_code);
}

namespace
{

// Recursive descent with precedence climbing over the operator priorities.
class TParse
{
public:
    TParse(TTokenList &tokens, TProgram &program) : m_tokens(tokens), m_program(program) {}

    // The whole list is parsed as one expression; m_result keeps only the first failure, and
    // emitted tokens stay in the program even when parsing fails.
    TParseResult run()
    {
        trace("## Parsing");
        expression();
        trace("## End Parsing");
        return m_result;
    }

private:
    bool atEnd() const { return m_index >= m_tokens.Count(); }

    // The token at the current index, or nullptr after reporting the end.
    TToken *fetch()
    {
        // Callers must test for nullptr, except inside loops that have already checked atEnd();
        // those fetches cannot return nullptr.
        if (atEnd()) {
            if (FormulaTraceOn()) FormulaTrace("Token:" + std::to_string(m_index));
            fail(ParserMsgIncomplete());
            return nullptr;
        }
        return m_tokens[m_index];
    }

    static int operatorNumber(const TToken *t)
    {
        return t->Kind == TToken::kOperator ? static_cast<const TOperatorToken *>(t)->Number : 0;
    }

    void emit(TToken *t) { m_program.Add(t); }

    // The failure points at the token under the index unless told otherwise.
    void fail(std::string message) { fail(std::move(message), atEnd() ? 0 : m_tokens[m_index]->Pos); }

    void fail(std::string message, int pos)
    {
        // Recursive calls keep unwinding after a failure, so later failures are ignored and the
        // message and position stay those of the root cause.
        if (!m_result.ParseOk) return;
        FormulaTrace(message);
        m_result.ParseOk = false;
        m_result.Error = std::move(message);
        m_result.ErrorPos = pos;
    }

    void trace(const char *line)
    {
        if (FormulaTraceOn()) FormulaTrace(line);
    }

    void expression();
    void oper();
    void operand();
    void bracket();
    void functionCall();
    void leadingMinus();

    TTokenList &m_tokens;
    TProgram &m_program;
    static constexpr int MaxNesting = 500;
    int m_index = 0;
    int m_depth = 0;
    TParseResult m_result{true, {}};
};

void TParse::expression()
{
    trace("Expression ");
    // Texts far longer than a formula could otherwise nest deep enough to exhaust
    // the thread's stack.
    if (m_depth >= MaxNesting) {
        fail(ParserMsgTooDeep());
        return;
    }
    struct TDepth {
        int &depth;
        explicit TDepth(int &d) : depth(d) { ++depth; }
        ~TDepth() { --depth; }
    } nesting(m_depth);
    // An expression is an optional leading minus, then an operand, then any number of binary
    // operators, each parsed with its right side by oper().
    TToken *t = fetch();
    if (t == nullptr) return;
    if (operatorNumber(t) == opMinus)
        leadingMinus();
    else
        operand();
    while (m_result.ParseOk && !atEnd()) {
        t = fetch();
        if (t->Kind != TToken::kOperator) {
            fail(ParserMsgExpectedOperator());
            return;
        }
        const int number = operatorNumber(t);
        // ")" and ";" end the expression without being consumed; bracket() and functionCall() read
        // them.
        if (number == opBracketClose || number == opSemicolon) return;
        oper();
    }
}

// Precedence climbing: the right operand absorbs every following operator of strictly higher
// priority before this one is emitted. With "*" above "+", "#1+#2*3" gives #1 #2 3 * +, while
// "a-b-c" breaks on equal priority and gives a b - c -.
void TParse::oper()
{
    trace("Operator ");
    auto *op = static_cast<TOperatorToken *>(m_tokens[m_index]);
    const TOperatorEntry &entry = OperatorTable().Entry(op->Number);
    // Operators the table marks as not taking two operands cannot follow an operand here.
    if (!entry.TwoOperand) {
        fail(ParserMsgWrongOperator());
        return;
    }
    const int priority = entry.Priority;
    ++m_index;
    operand();
    while (m_result.ParseOk && !atEnd()) {
        TToken *t = fetch();
        if (t->Kind != TToken::kOperator) {
            fail(ParserMsgExpectedOperator());
            return;
        }
        if (OperatorTable().Entry(operatorNumber(t)).Priority <= priority) break;
        oper();
    }
    // The operator comes after both of its operands, which is what makes the program postfix.
    if (m_result.ParseOk) emit(op);
}

void TParse::operand()
{
    trace("Operand ");
    TToken *t = fetch();
    if (t == nullptr) return;
    // Literals and channels go straight into the program; functions and brackets parse their own
    // contents.
    switch (t->Kind) {
    case TToken::kInt:
    case TToken::kReal:
    case TToken::kChannel:
        emit(t);
        ++m_index;
        return;
    case TToken::kFunction:
        functionCall();
        return;
    case TToken::kOperator:
        if (operatorNumber(t) == opBracketOpen) {
            bracket();
            return;
        }
        break;
    default:
        break;
    }
    fail(ParserMsgExpectedOperand());
}

void TParse::bracket()
{
    trace("BracketL ");
    ++m_index;
    expression();
    if (!m_result.ParseOk) return;
    // The inner expression has stopped in front of ")" or at the end; a ";" left here means no
    // closing bracket.
    if (!atEnd() && operatorNumber(m_tokens[m_index]) == opBracketClose) {
        trace("BraR ");
        ++m_index;
        return;
    }
    fail(ParserMsgClosingBracket());
}

void TParse::functionCall()
{
    trace("Function ");
    auto *fn = static_cast<TFunctionToken *>(m_tokens[m_index]);
    ++m_index;
    // n counts arguments separated by ";": "f()" gives 0 and "min(#1;#2;3)" gives 3, emitting #1
    // #2 3 and then the function token.
    int n = 0;
    TToken *t = fetch();
    if (t == nullptr) return;
    if (operatorNumber(t) != opBracketOpen) {
        fail(ParserMsgExpectedBracket());
        return;
    }
    ++m_index;
    t = fetch();
    if (t == nullptr) return;
    if (operatorNumber(t) != opBracketClose) {
        expression();
        n = 1;
        for (;;) {
            if (!m_result.ParseOk) return;
            t = fetch();
            if (t == nullptr) return;
            const int number = operatorNumber(t);
            if (number == opBracketClose) break;
            if (number == opSemicolon) {
                ++m_index;
                expression();
                ++n;
                continue;
            }
            // Expression stops only in front of ")" or ";" or at the end.
            fail(ParserMsgExpectedOperator());
            return;
        }
    }
    ++m_index; // the ")"
    // The count is checked only after the whole argument list is parsed, and the message points at
    // the function name, not at ")".
    if (!fn->Definition->AcceptsArgCount(n)) {
        fail(ParserMsgWrongArgCount(), fn->Pos);
        return;
    }
    fn->ArgCount = n;
    emit(fn);
}

void TParse::leadingMinus()
{
    // "-x" becomes "-1 x *" in place. The minus binds only to the first operand, so "-2^2" yields
    // -1 2 * 2 ^, which is (-2)^2.
    auto *minus = static_cast<TOperatorToken *>(m_tokens[m_index]);
    minus->Number = opMultiply;
    minus->Routine = OperatorTable().Entry(opMultiply).Routine;
    // The new -1 token is appended and then moved in front of the minus, so the list stays in
    // source order and owns it; m_index += 2 skips both.
    TIntToken *one = m_tokens.Add<TIntToken>(-1);
    one->Pos = minus->Pos;
    m_tokens.MoveLastTo(m_index);
    emit(one);
    m_index += 2;
    operand();
    if (m_result.ParseOk) emit(minus);
}

} // namespace

TParseResult TParser::Parse(TTokenList &tokenList, TProgram &program)
{
    TParseResult result = TParse(tokenList, program).run();
    // Only a successful parse is prepared for the interpreter.
    if (result.ParseOk) program.Prepare();
    return result;
}

std::string ProgramText(const TProgram &program)
{
    std::string text;
    for (const TToken *t : program.Items()) {
        if (!text.empty()) text += ' ';
        text += TokenText(*t);
    }
    return text;
}
