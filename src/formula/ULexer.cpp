// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/ULexer.h"

#include <charconv>

#include "core/uResStrings.h"
#include "formula/udynamicfunctions.h"
#include "formula/uFormulaTrace.h"
#include "formula/uMemFunctions.h"

// ---- Token list -----------------------------------------------------------------

void TTokenList::MoveLastTo(int index)
{
    // An empty list or an out-of-range index moves nothing. Otherwise the last token is moved in
    // front of the one at index: A B C with index 0 becomes C A B.
    if (m_items.empty() || index < 0 || index >= Count()) return;
    TToken *last = m_items.back();
    m_items.pop_back();
    m_items.insert(m_items.begin() + index, last);
}

void TTokenList::Clear()
{
    // The list owns its tokens: each is deleted before its pointer is removed, and the spare
    // capacity is released afterwards.
    while (!m_items.empty()) {
        delete m_items.back();
        m_items.pop_back();
    }
    m_items.shrink_to_fit();
}

// ---- Operator table -------------------------------------------------------------

TOperatorTable::TOperatorTable()
{
    struct TDef {
        const char *Name;
        int32_t Priority;
        bool TwoOperand;
        TOperatorRoutine Routine;
    };
    // Order matters because oper takes the first entry whose name starts the text. "==" must
    // precede "=", and "/=", "<=" and ">=" must precede "/", "<" and ">", or "<=" would lex as "<"
    // followed by "=". Rows without a routine are punctuation.
    static constexpr TDef defs[] = {
        {"==", 6, true, oprt::Equal},    {"=", 4, false, nullptr},
        {"(", 3, false, nullptr},        {")", 3, false, nullptr},
        {",", 3, false, nullptr},        {";", 3, false, nullptr},
        {"/=", 6, true, oprt::NotEqual}, {"<=", 6, true, oprt::LessEqual},
        {"<", 6, true, oprt::Less},      {">=", 6, true, oprt::GreaterEqual},
        {">", 6, true, oprt::Greater},   {"+", 8, true, oprt::Add},
        {"-", 8, true, oprt::Subtract},  {"*", 9, true, oprt::Multiply},
        {"/", 9, true, oprt::Divide},    {"^", 10, true, oprt::Power},
    };
    // Numbers are 1-based and equal each entry's position. oper stops at the first entry with
    // Number 0, so the entries are filled without gaps.
    int32_t number = 1;
    for (const TDef &d : defs) {
        TOperatorEntry &e = m_entries[static_cast<size_t>(number - 1)];
        e.Number = number;
        e.Routine = d.Routine;
        e.Name = d.Name;
        e.Priority = d.Priority;
        e.TwoOperand = d.TwoOperand;
        ++number;
    }
}

const TOperatorTable &OperatorTable()
{
    static const TOperatorTable table;
    return table;
}

// ---- Messages -------------------------------------------------------------------

std::string LexerMsgIncompleteChannel()
{
    return ResStr("ulexer.sincompletesource",
                  "Lexer: Unclassifiable statement, Incomplete Source identifier, ");
}

std::string LexerMsgHighestChannel()
{
    return ResStr("ulexer.shighestchannel", "Lexer: Highest allowed Channel number #999");
}

std::string LexerMsgStringNotEnded()
{
    return ResStr("ulexer.sstringnotended", "Lexer: Character string started but not ended, ");
}

std::string LexerMsgUnclassifiable()
{
    return ResStr("ulexer.sunclassifiable", "Lexer: Unclassifiable statement, ");
}

std::string LexerMsgNumberConversion()
{
    return ResStr("ulexer.snumberconversion", "Lexer: Number conversion failed, ");
}

// ---- Lexer ----------------------------------------------------------------------

namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lowerAscii(char c)
{
    // Only A-Z are lowered; every other byte is compared unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '_';
}

// Whether `name` stands at `pos` of `text` (source letters lowered), wholly inside.
bool nameAt(std::string_view text, size_t pos, std::string_view name)
{
    // The lowered source is compared with name as it is, so names must be lower case. There is no
    // word-boundary check, so "sinx" matches "sin".
    if (name.empty() || pos + name.size() > text.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (lowerAscii(text[pos + i]) != name[i]) return false;
    return true;
}

// One tokenising pass over one formula. It appends tokens and channel dependencies to the caller's
// lists and collects the outcome in m_result.
class TTokeniser
{
public:
    TTokeniser(std::string_view text, TTokenList &tokens, TIntList &deps)
        : m_text(text), m_tokens(tokens), m_deps(deps)
    {
    }

    TTokeniseResult run();

private:
    // Each returns false after reporting an error; `last` is the token's last index.
    bool number(size_t start, size_t &last);
    bool channel(size_t start, size_t &last);
    bool string(size_t start, size_t &last);
    bool oper(size_t start, size_t &last);
    bool function(size_t start, size_t &last);
    bool fail(size_t start, std::string message);
    void traceToken(const char *what, const std::string &value);

    std::string_view m_text;
    TTokenList &m_tokens;
    TIntList &m_deps;
    TTokeniseResult m_result;
};

TTokeniseResult TTokeniser::run()
{
    // Trailing bytes below 33 (spaces, tabs, other control characters) are cut. A text with
    // nothing else is reported as Empty, not as an error.
    while (!m_text.empty() && static_cast<unsigned char>(m_text.back()) < 33)
        m_text.remove_suffix(1);
    if (m_text.empty()) {
        m_result.Empty = true;
        return m_result;
    }
    if (FormulaTraceOn()) FormulaTrace("## Tokenise " + std::string(m_text));

    size_t next = 0; // first index after the last character consumed
    for (;;) {
        size_t start = next;
        // Only spaces and tabs separate tokens. Another control character inside the text goes
        // through the dispatch below and ends as unclassifiable.
        while (start < m_text.size() && (m_text[start] == ' ' || m_text[start] == '\t'))
            ++start;
        if (start >= m_text.size()) break;
        const char c = m_text[start];
        size_t last = start;
        bool ok = false;
        const int before = m_tokens.Count();
        // Dispatch by the first character: digit, '#', quote, then operators before functions, so
        // a name is looked up only where no operator starts.
        if (isDigit(c))
            ok = number(start, last);
        else if (c == '#')
            ok = channel(start, last);
        else if (c == '\'' || c == '"')
            ok = string(start, last);
        else if (oper(start, last))
            ok = true;
        else
            ok = function(start, last);
        if (!ok) return m_result;
        // Pos is the 1-based column of the token's first character; the loop covers every token
        // this step added.
        for (int i = before; i < m_tokens.Count(); ++i)
            m_tokens[i]->Pos = static_cast<int32_t>(start) + 1;
        // last is the token's final index, so scanning resumes just after it.
        next = last + 1;
    }
    m_result.Complete = true;
    if (FormulaTraceOn()) FormulaTrace("## End Tokenise");
    return m_result;
}

bool TTokeniser::number(size_t start, size_t &last)
{
    // Takes the longest run of digits, dots and commas. A run of digits only becomes an int32
    // token; a run with any separator becomes a real.
    size_t end = start;
    bool digitsOnly = true;
    while (end < m_text.size()) {
        const char c = m_text[end];
        if (isDigit(c)) {
            ++end;
        } else if (c == '.' || c == ',') {
            digitsOnly = false;
            ++end;
        } else {
            break;
        }
    }
    last = end - 1;
    const std::string_view run = m_text.substr(start, end - start);
    if (digitsOnly) {
        int32_t value = 0;
        const auto [ptr, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
        // from_chars rejects values beyond int32, such as 3000000000, which become a conversion
        // error.
        if (ec != std::errc() || ptr != run.data() + run.size())
            return fail(start, LexerMsgNumberConversion());
        m_tokens.Add<TIntToken>(value);
        traceToken("Integer ", std::to_string(value));
        return true;
    }
    // The first separator is the decimal point; a second one makes the run invalid.
    std::string normal(run); // allocates only for runs longer than the short-string buffer
    // For example, "3,25" reads as 3.25 and "1,2.3" fails.
    bool replaced = false;
    for (char &c : normal) {
        if (c == ',' || c == '.') {
            if (replaced) return fail(start, LexerMsgNumberConversion());
            c = '.';
            replaced = true;
        }
    }
    double value = 0;
    const char *const stop = normal.data() + normal.size();
    const auto [ptr, ec] = std::from_chars(normal.data(), stop, value);
    // ptr must reach the end, so the whole run has to form one number.
    if (ec != std::errc() || ptr != stop) return fail(start, LexerMsgNumberConversion());
    m_tokens.Add<TRealToken>(value);
    traceToken("Float ", TraceNumber(value));
    return true;
}

bool TTokeniser::channel(size_t start, size_t &last)
{
    // '#' must be followed by at least one digit.
    if (start + 1 >= m_text.size() || !isDigit(m_text[start + 1]))
        return fail(start, LexerMsgIncompleteChannel());
    size_t end = start + 1;
    int64_t number = 0;
    // Digits are accumulated in 64 bits and clamped, so a very long number cannot overflow before
    // the range check.
    while (end < m_text.size() && isDigit(m_text[end])) {
        number = number * 10 + (m_text[end] - '0');
        if (number > INT32_MAX) // only "1000 or more" matters beyond this
            number = INT32_MAX;
        ++end;
    }
    last = end - 1;
    // The token is added before the range check, so a rejected channel still leaves its token in
    // the list.
    m_tokens.Add<TChannelToken>(static_cast<int32_t>(number));
    if (number >= ChannelCount) return fail(start, LexerMsgHighestChannel());
    // Each accepted channel is recorded as a dependency, once per occurrence.
    m_deps.Add(static_cast<int>(number));
    traceToken("Channel ", std::to_string(number));
    return true;
}

bool TTokeniser::string(size_t start, size_t &last)
{
    std::string text;
    size_t search = start + 1;
    for (;;) {
        // Either quote kind ends the string, whichever one opened it. A '/' right before a quote
        // escapes it: the '/' is dropped and the quote kept, so 'it/'s' gives it's.
        const size_t quote = m_text.find_first_of("'\"", search);
        if (quote == std::string_view::npos) return fail(start, LexerMsgStringNotEnded());
        if (quote > search && m_text[quote - 1] == '/') {
            text.append(m_text.substr(search, quote - 1 - search));
            text.push_back(m_text[quote]);
            search = quote + 1;
            continue;
        }
        text.append(m_text.substr(search, quote - search));
        // last is the closing quote, so the quote is consumed with the string.
        last = quote;
        break;
    }
    traceToken("String ", text);
    m_tokens.Add<TStringToken>(std::move(text));
    return true;
}

bool TTokeniser::oper(size_t start, size_t &last)
{
    const TOperatorTable &table = OperatorTable();
    // Entries are tried in table order and the first prefix match wins.
    for (int n = 1; n <= TOperatorTable::Entries; ++n) {
        const TOperatorEntry &e = table.Entry(n);
        if (e.Number == 0) break;
        if (m_text.substr(start).starts_with(e.Name)) {
            m_tokens.Add<TOperatorToken>(e.Number, e.Routine);
            last = start + e.Name.size() - 1;
            traceToken("Operator ", e.Name);
            return true;
        }
    }
    return false;
}

bool TTokeniser::function(size_t start, size_t &last)
{
    TFunctionDefins *found = nullptr;
    const TFunctionTable &table = FunctionTable();
    // Built-ins come first, with the scan stopping at the first empty slot, then memory functions,
    // then dynamic functions. Built-in and memory names match as prefixes, so "sinx" yields sin
    // and leaves "x"; dynamic names must also end before a non-word character.
    for (int n = 1; n <= TFunctionTable::Slots && found == nullptr; ++n) {
        TFunctionDefins *def = table.Slot(n);
        if (def == nullptr) break;
        if (nameAt(m_text, start, def->Name)) found = def;
    }
    if (found == nullptr) {
        for (TMemFunctionDefins *factory : MemFunctionList()) {
            if (nameAt(m_text, start, factory->Name)) {
                // Each occurrence of a memory function gets its own instance from the factory.
                found = factory->NewInstance();
                break;
            }
        }
    }
    if (found == nullptr) {
        for (TDynaFunctionDefins *def : DynaFunctionList().Items()) {
            const size_t after = start + def->Name.size();
            if (nameAt(m_text, start, def->Name) &&
                (after >= m_text.size() || !isWordChar(m_text[after]))) {
                found = def;
                break;
            }
        }
    }
    if (found == nullptr) return fail(start, LexerMsgUnclassifiable());
    m_tokens.Add<TFunctionToken>(found);
    // Uses the found name's length, so after a prefix match the rest of the word is lexed next.
    last = start + found->Name.size() - 1;
    if (FormulaTraceOn()) FormulaTrace("Function:" + found->Name + " ");
    return true;
}

bool TTokeniser::fail(size_t start, std::string message)
{
    // Records the message and a 1-based position. With tracing on, it prints the message and then
    // the text before and from the error. Returning false makes run stop with Complete false.
    if (FormulaTraceOn()) {
        FormulaTrace(message);
        FormulaTrace(m_text.substr(0, start));
        FormulaTrace(m_text.substr(start));
        FormulaTrace("");
    }
    m_result.Complete = false;
    m_result.Error = std::move(message);
    m_result.ErrorPos = static_cast<int>(start) + 1;
    return false;
}

void TTokeniser::traceToken(const char *what, const std::string &value)
{
    if (FormulaTraceOn()) FormulaTrace(what + value);
}

} // namespace

TTokeniseResult TLexer::Tokenise(std::string_view text, TTokenList &tokenList,
                                 TIntList &channelDeps)
{
    return TTokeniser(text, tokenList, channelDeps).run();
}

std::string TokenText(const TToken &token)
{
    // Renders a token as text. Strings are shown in single quotes without re-adding escapes,
    // functions as name/argument count, channels as #n, and unknown kinds as "?".
    switch (token.Kind) {
    case TToken::kInt:
        return std::to_string(static_cast<const TIntToken &>(token).Value);
    case TToken::kReal:
        return TraceNumber(static_cast<const TRealToken &>(token).Value);
    case TToken::kString: {
        std::string text(1, '\'');
        text += static_cast<const TStringToken &>(token).Text;
        text += '\'';
        return text;
    }
    case TToken::kOperator:
        return OperatorTable().Entry(static_cast<const TOperatorToken &>(token).Number).Name;
    case TToken::kFunction: {
        const auto &f = static_cast<const TFunctionToken &>(token);
        return f.Definition->Name + "/" + std::to_string(f.ArgCount);
    }
    case TToken::kChannel: {
        std::string text(1, '#');
        text += std::to_string(static_cast<const TChannelToken &>(token).Channel);
        return text;
    }
    default:
        return "?";
    }
}
