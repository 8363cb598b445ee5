// SPDX-License-Identifier: GPL-3.0-or-later
// The examples of the user guide, run against the real frame scanner and formula
// engine: a stated result that the program does not give, or an example line this
// test cannot read, fails with the guide's line in the message.
//
// Formula lines:  EXPRESSION [with #C = V[, V...][, #D = V...]]  =>  RESULT[, RESULT...]
//   RESULT is a number, NaN, "no result" (an arithmetic fault) or "error" (does not
//   compile). Several results are successive computations; each step first stores the
//   channels' values with silent frames, as a device would, then computes once.
// Frame lines:    BYTES  =>  ignored | EFFECT[, EFFECT...]
//   EFFECT is: channel N = NUMBER | channel N = "TEXT" [(silent)] | console "TEXT"
//   BYTES are fed as one datagram; channels not named must stay untouched.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/uTerminal.h"
#include "formula/UCalculate.h"
#include "formula/uFormulaEngine.h"
#include "formula/uZDReceiver.h"

namespace {

// ---- reading the guide ----------------------------------------------------------

struct TExample
{
    int LineNo = 0;
    std::string Text;
};

struct TGuideExamples
{
    std::vector<TExample> Formulas;
    std::vector<TExample> Frames;
    bool Read = false;
};

// Removes spaces, tabs, CR and LF at both ends. A text made only of these gives an empty string,
// so " \t5 \r" gives "5" and "  " gives "".
std::string trim(std::string s)
{
    const char *blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// Reads the guide once, on the first call, inside a function-local static initializer; later calls
// return the same object. A trimmed line "```formula" or "```frames" opens a block whose lines are
// collected. Any other line starting with ``` opens a block whose lines are skipped. A bare ```
// closes whichever block is open. Blank lines inside a block are dropped, and lines outside blocks
// are ignored.
const TGuideExamples &guide()
{
    static const TGuideExamples examples = [] {
        TGuideExamples g;
        // If the file cannot be opened, the result is returned with Read still false and both
        // lists empty; the tests check Read first, so this is not mistaken for a guide without
        // examples.
        std::ifstream in(ZD_GUIDE_PATH);
        if (!in)
            return g;
        g.Read = true;
        std::string line;
        // Points at the list that receives lines while a formula or frames block is open. It is
        // null outside such blocks.
        std::vector<TExample> *block = nullptr;
        bool inOtherBlock = false;
        int no = 0;
        while (std::getline(in, line)) {
            ++no;
            const std::string t = trim(line);
            // Inside any fenced block only the closing fence matters, so a "```formula" line
            // inside another block does not start collecting.
            if (block || inOtherBlock) {
                if (t == "```") {
                    block = nullptr;
                    inOtherBlock = false;
                } else if (block && !t.empty()) {
                    // The number stored is the 1-based line of the guide file, which where() puts
                    // into failure messages.
                    block->push_back({no, t});
                }
                continue;
            }
            if (t == "```formula")
                block = &g.Formulas;
            else if (t == "```frames")
                block = &g.Frames;
            else if (t.rfind("```", 0) == 0)
                inOtherBlock = true;
        }
        return g;
    }();
    return examples;
}

std::string where(const TExample &e)
{
    return "guide line " + std::to_string(e.LineNo) + ": " + e.Text;
}

// Splits at ", " outside double quotes.
std::vector<std::string> splitList(const std::string &s)
{
    // A comma without a following space, or a comma between double quotes, stays in the current
    // part. For example, channel 1 = "a, b", console "x" gives two parts. Every part is trimmed,
    // and an empty input gives one empty part.
    std::vector<std::string> parts;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // The quote toggles before the comma test and is itself kept in the part, so the later
        // regexes still see the quoted text with its quotes.
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == ',' && i + 1 < s.size() && s[i + 1] == ' ') {
            parts.push_back(trim(cur));
            cur.clear();
            // Also skips the space that follows the comma.
            ++i;
            continue;
        }
        cur.push_back(c);
    }
    parts.push_back(trim(cur));
    return parts;
}

// ---- stated numbers ---------------------------------------------------------------

// A number as the guide writes it, with the tolerance its digits stand for: a whole
// number stands for itself; 3.14159 for anything that rounds to it.
struct TStated
{
    double Value = 0;
    double Tolerance = 0;
    bool Whole = false;
};

// Accepts an optional minus, digits, an optional fraction and an optional exponent. It rejects a
// leading plus, a comma decimal, ".5" and "5.". A written fraction or exponent gives a tolerance
// of half a unit in the last digit: "3.14159" gives 0.000005, and "1.5E-3" has one decimal and
// exponent -3, so it gives 0.5e-4 = 0.00005.
bool parseStated(const std::string &text, TStated &out)
{
    static const std::regex number(R"(^-?(\d+)(\.(\d+))?([eE]([-+]?\d+))?$)");
    std::smatch m;
    if (!std::regex_match(text, m, number))
        return false;
    // The regex has already fixed the form, so strtod reads the whole text with a dot decimal.
    out.Value = std::strtod(text.c_str(), nullptr);
    const int decimals = m[3].matched ? static_cast<int>(m[3].length()) : 0;
    const int exponent = m[5].matched ? std::stoi(m[5].str()) : 0;
    // Whole only when there is neither a fraction nor an exponent, so "3.0" and "3e0" are rounded
    // numbers, not exact ones.
    out.Whole = !m[2].matched && !m[4].matched;
    // A whole number gets a relative tolerance of 1e-9, and never less than 1e-9. "3" allows 3e-9,
    // so 2.9999999999999996 matches. "1024" allows about 1.02e-6, so 1024.3 does not. For "3.1415"
    // the tolerance is 0.00005, while pi is about 0.0000927 away, so it fails.
    out.Tolerance = out.Whole ? 1e-9 * std::max(1.0, std::fabs(out.Value))
                              : 0.5 * std::pow(10.0, exponent - decimals);
    return true;
}

// NaN and infinities never match. A whole number accepts a difference equal to its tolerance. A
// rounded number needs a strictly smaller difference, so a value exactly half a digit away is not
// counted as rounding to the stated digits.
bool matches(const TStated &s, double actual)
{
    if (!std::isfinite(actual))
        return false;
    const double diff = std::fabs(actual - s.Value);
    return s.Whole ? diff <= s.Tolerance : diff < s.Tolerance;
}

std::string show(double v)
{
    std::ostringstream o;
    // 17 significant digits let a failure message tell 2.9999999999999996 apart from 3.
    o.precision(17);
    o << v;
    return o.str();
}

// ---- formula lines ----------------------------------------------------------------

struct TResult
{
    // Number is compared through Stated. NaN needs a successful result that is NaN. NoResult needs
    // the evaluation to fail. Error needs the formula not to compile. Stated is filled only for
    // Number.
    enum TKind { Number, NaN, NoResult, Error } Kind = Number;
    TStated Stated;
};

struct TChannelSeries
{
    int Channel = 0;
    // Kept as written, not converted, so each value goes into a frame with exactly the guide's
    // digits.
    std::vector<std::string> Values; // frame value texts
};

struct TFormulaCase
{
    std::string Expression;
    std::vector<TChannelSeries> Channels;
    std::vector<TResult> Results;
    // Set to the number of results. Each channel series then has either one value, reused at every
    // step, or one value per step.
    size_t Steps = 1;
};

bool parseResult(const std::string &text, TResult &r)
{
    // The three keywords must match exactly. Anything else must parse as a stated number, and Kind
    // then stays Number.
    if (text == "NaN")
        r.Kind = TResult::NaN;
    else if (text == "no result")
        r.Kind = TResult::NoResult;
    else if (text == "error")
        r.Kind = TResult::Error;
    else
        return parseStated(text, r.Stated);
    return true;
}

bool parseFormulaLine(const std::string &line, TFormulaCase &c, std::string &why)
{
    // Splits at the first "=>", then the left side at the first " with " into the expression and
    // the assignments. An item "#N = v" starts a new channel series, and a bare item extends the
    // last one. For example, "#1+#2 with #1 = 1, 2, #2 = 3 => 4, 5" gives #1 {1, 2}, #2 {3} and
    // two steps. On failure, why names the problem and c may be partly filled.
    const size_t arrow = line.find("=>");
    if (arrow == std::string::npos) {
        why = "no \"=>\"";
        return false;
    }
    std::string left = trim(line.substr(0, arrow));
    const std::string right = trim(line.substr(arrow + 2));
    // The first " with " splits the line, so an expression cannot itself contain that word between
    // spaces.
    const size_t with = left.find(" with ");
    std::string assignments;
    if (with != std::string::npos) {
        assignments = trim(left.substr(with + 6));
        left = trim(left.substr(0, with));
    }
    c.Expression = left;
    if (c.Expression.empty()) {
        why = "no formula";
        return false;
    }
    if (!assignments.empty()) {
        // Channel numbers have one to three digits. The value after "= " is checked as a number
        // below.
        static const std::regex start(R"(^#(\d{1,3}) = (.+)$)");
        for (const std::string &item : splitList(assignments)) {
            std::smatch m;
            std::string value = item;
            if (std::regex_match(item, m, start)) {
                c.Channels.push_back({std::stoi(m[1].str()), {}});
                value = m[2].str();
            } else if (c.Channels.empty()) {
                why = "\"with\" must begin with #N = ";
                return false;
            }
            // Parsed only to validate it; the text itself is what gets stored.
            TStated dummy;
            if (!parseStated(value, dummy)) {
                why = "channel value '" + value + "' is not a number";
                return false;
            }
            c.Channels.back().Values.push_back(value);
        }
    }
    for (const std::string &item : splitList(right)) {
        TResult r;
        if (!parseResult(item, r)) {
            why = "result '" + item + "' is not a number, NaN, no result or error";
            return false;
        }
        c.Results.push_back(r);
    }
    c.Steps = c.Results.size();
    for (const TChannelSeries &s : c.Channels) {
        // A series of one value is reused at every step; any other length must equal the result
        // count.
        if (s.Values.size() != 1 && s.Values.size() != c.Steps) {
            why = "channel #" + std::to_string(s.Channel) + " has " +
                  std::to_string(s.Values.size()) + " values for " +
                  std::to_string(c.Steps) + " results";
            return false;
        }
    }
    // "error" means the formula does not compile, so there are no steps to sequence; it is
    // accepted only as the sole result.
    if (c.Results.size() > 1)
        for (const TResult &r : c.Results)
            if (r.Kind == TResult::Error) {
                why = "\"error\" stands alone";
                return false;
            }
    return true;
}

// The project of the sheet examples: three sheets, the first one shown.
class TThreeSheets final : public ISheetSwitcher
{
public:
    // Indices 0 to 2 switch the active sheet and any other index leaves it unchanged. The active
    // index is returned in both cases. check() sets Active back to 0 before each example.
    int ActivateSheet(long long index) override
    {
        if (index >= 0 && index < 3)
            Active = static_cast<int>(index);
        return Active;
    }
    int Active = 0;
};

class GuideFormulas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitFormulaEngine();
    }
    // Frees the memory-function instances and clears the channel values, so the next test starts
    // from a fresh hub.
    void TearDown() override
    {
        TMemFunction::FreeAll();
        Terminal().ResetValues();
    }

    // Reads the example and compiles it. For "error" it only checks that compilation fails without
    // being empty, so a blank expression cannot pass. Otherwise, at each step it sends every named
    // channel a frame through Terminal().ReceiveFrame, checks that the value arrived, then
    // interprets once and compares with that step's stated result. An ASSERT failure returns from
    // this call only, so the caller goes on with the next example.
    void check(const TExample &e)
    {
        SCOPED_TRACE(where(e));
        TFormulaCase c;
        std::string why;
        ASSERT_TRUE(parseFormulaLine(e.Text, c, why)) << "cannot read the example: " << why;

        // As a compile pass does it: fresh memory instances, reset after compiling.
        TMemFunction::FreeAll();
        TTokenList tokens;
        TIntList deps;
        TProgram program;
        const TCompileResult compiled = CompileFormula(c.Expression, tokens, deps, program);
        if (c.Results.front().Kind == TResult::Error) {
            EXPECT_FALSE(compiled.Ok) << "the formula compiles, the guide says error";
            EXPECT_FALSE(compiled.Empty);
            return;
        }
        ASSERT_TRUE(compiled.Ok) << "does not compile: " << compiled.Error;
        // Resetting after compiling starts the memory functions of this example from nothing, and
        // clearing values drops anything earlier examples left in the hub.
        TMemFunction::ResetAll();
        Terminal().ResetValues();
        m_sheets.Active = 0;

        double previous = 0; // the instrument's value, which ans() reads
        for (size_t step = 0; step < c.Steps; ++step) {
            for (const TChannelSeries &s : c.Channels) {
                const std::string &v = s.Values.size() == 1 ? s.Values[0] : s.Values[step];
                // For channel 3 with value 2.5 the frame is "#3F2.5;".
                const std::string frame = "#" + std::to_string(s.Channel) + "F" + v + ";";
                Terminal().ReceiveFrame(frame, nullptr, false);
                TStated stated;
                parseStated(v, stated);
                // Compared exactly: the stored value must equal what strtod gives for the same
                // text.
                ASSERT_EQ(Terminal().Channels[static_cast<size_t>(s.Channel)].Value,
                          stated.Value)
                    << "the frame " << frame << " did not store its value";
            }
            // previous is the last successful result. A failed step leaves it as it was, so ans()
            // in the next step reads the last good value, starting from 0.
            const TEvalResult r = TInterpreter::Interpret(program, previous, &m_sheets);
            if (r.Ok)
                previous = r.Value;
            const TResult &want = c.Results[step];
            const std::string at = "computation " + std::to_string(step + 1) + ": ";
            switch (want.Kind) {
            case TResult::NoResult:
                EXPECT_FALSE(r.Ok) << at << "gives " << show(r.Value) << ", not no result";
                break;
            case TResult::NaN:
                ASSERT_TRUE(r.Ok) << at << "no result, not NaN";
                EXPECT_TRUE(std::isnan(r.Value)) << at << "gives " << show(r.Value);
                break;
            case TResult::Number:
                ASSERT_TRUE(r.Ok) << at << "no result";
                EXPECT_TRUE(matches(want.Stated, r.Value))
                    << at << "gives " << show(r.Value) << ", the guide says "
                    << show(want.Stated.Value);
                break;
            case TResult::Error:
                // Error was handled before the loop, and parseFormulaLine refuses it inside a
                // sequence.
                break;
            }
        }
    }

    // Handed to the interpreter as the sheet switcher, so sheet() examples see three sheets.
    TThreeSheets m_sheets;
};

// All formula examples run in this one test, and each failure carries the guide line through the
// SCOPED_TRACE in check().
TEST_F(GuideFormulas, EveryStatedResultIsWhatTheEngineComputes)
{
    ASSERT_TRUE(guide().Read) << "cannot read " << ZD_GUIDE_PATH;
    ASSERT_FALSE(guide().Formulas.empty()) << "the guide has no formula examples";
    for (const TExample &e : guide().Formulas)
        check(e);
}

// Collects the names of the built-in functions, from slot 1 up to the first empty slot, plus every
// memory function. Each name must be called in at least one readable formula example.
TEST_F(GuideFormulas, EveryFunctionOfTheEngineHasAnExample)
{
    std::vector<std::string> names;
    const TFunctionTable &table = FunctionTable();
    for (int n = 1; n <= TFunctionTable::Slots && table.Slot(n); ++n)
        names.push_back(table.Slot(n)->Name);
    for (const TMemFunctionDefins *m : MemFunctionList())
        names.push_back(m->Name);
    ASSERT_FALSE(names.empty());
    for (const std::string &name : names) {
        // Case-insensitive, and the name must not follow a letter, digit or underscore. For "sin",
        // "arcsin(1)" does not count, while "2*SIN (x)" does.
        const std::regex call("(^|[^A-Za-z0-9_])" + name + R"(\s*\()", std::regex::icase);
        bool found = false;
        for (const TExample &e : guide().Formulas) {
            TFormulaCase c;
            std::string why;
            if (parseFormulaLine(e.Text, c, why) && std::regex_search(c.Expression, call)) {
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << "no formula example in the guide calls " << name << "()";
    }
}

// ---- frame lines ------------------------------------------------------------------

struct TEffect
{
    // kNumber uses Channel, Stated and Silent. kText uses Channel, Text and Silent. kConsole uses
    // only Text.
    enum TKind { kNumber, kText, kConsole } Kind = kNumber;
    int Channel = 0;
    TStated Stated;
    std::string Text;
    bool Silent = false;
};

bool parseFrameLine(const std::string &line, std::string &bytes, std::vector<TEffect> &effects,
                    std::string &why)
{
    // Splits at the last "=>", so the bytes sent may themselves contain "=>".
    const size_t arrow = line.rfind("=>");
    if (arrow == std::string::npos) {
        why = "no \"=>\"";
        return false;
    }
    bytes = trim(line.substr(0, arrow));
    const std::string right = trim(line.substr(arrow + 2));
    if (bytes.empty()) {
        why = "nothing sent";
        return false;
    }
    // "ignored" leaves effects empty: every channel must stay untouched and the console must stay
    // empty.
    if (right == "ignored")
        return true;
    // The character class is loose; parseStated then rejects forms such as "1.2.3".
    static const std::regex number(R"re(^channel (\d{1,3}) = ([-0-9.eE+]+)( \(silent\))?$)re");
    static const std::regex text(R"re(^channel (\d{1,3}) = "([^"]*)"( \(silent\))?$)re");
    static const std::regex console(R"re(^console "([^"]*)"$)re");
    for (const std::string &item : splitList(right)) {
        std::smatch m;
        TEffect e;
        if (std::regex_match(item, m, number)) {
            e.Kind = TEffect::kNumber;
            e.Channel = std::stoi(m[1].str());
            e.Silent = m[3].matched;
            if (!parseStated(m[2].str(), e.Stated)) {
                why = "'" + m[2].str() + "' is not a number";
                return false;
            }
        } else if (std::regex_match(item, m, text)) {
            e.Kind = TEffect::kText;
            e.Channel = std::stoi(m[1].str());
            e.Text = m[2].str();
            e.Silent = m[3].matched;
        } else if (std::regex_match(item, m, console)) {
            e.Kind = TEffect::kConsole;
            e.Text = m[1].str();
        } else {
            why = "cannot read '" + item + "'";
            return false;
        }
        // Channel effects must name 1 to ChannelCount-1. Channel 0 can only appear as a console
        // effect.
        if (e.Kind != TEffect::kConsole && (e.Channel < 1 || e.Channel >= ChannelCount)) {
            why = "channel out of range";
            return false;
        }
        effects.push_back(e);
    }
    return true;
}

// The console as the hub sees it: it takes every text of channel 0.
class TConsoleTexts final : public IHubConsole
{
public:
    // Stores each text handed over and reports it as accepted.
    bool Receive(std::string_view text) override
    {
        Texts.emplace_back(text);
        return true;
    }
    bool ActiveOrRecording() override { return true; }
    void Flush() override {}
    void HubConnected() override {}
    void HubDisconnected() override {}
    std::vector<std::string> Texts;
};

// Gives the formula manager the receivers built by GuideFrames::check for one example. The list is
// emptied once that example is done.
class TReceiverList final : public IZDReceivers
{
public:
    std::vector<TZDReceiver *> AllReceivers() override { return List; }
    void CompileDone() override {}
    std::vector<TZDReceiver *> List;
};

// Written into every channel's value, and kUntouchedText into every text, before the bytes are
// fed. A channel still holding both afterwards counts as unchanged.
constexpr double kUntouched = -987654.25;
const std::string kUntouchedText = "untouched";

class GuideFrames : public ::testing::Test
{
protected:
    // Links the hub to the formula manager and to the test console, gives the manager the receiver
    // list, and saves the decimal separator that the test changes. TearDown undoes these steps and
    // clears the hub.
    void SetUp() override
    {
        InitFormulaEngine();
        TTerminal::TLinks links;
        links.Formulas = &DynaFunctionManager();
        links.Console = &m_console;
        Terminal().SetLinks(links);
        DynaFunctionManager().SetReceivers(&m_receivers);
        m_separator = DecimalSeparator();
    }
    void TearDown() override
    {
        SetDecimalSeparator(m_separator);
        DynaFunctionManager().SetReceivers(nullptr);
        Terminal().SetLinks({});
        Terminal().ClearDependants();
        Terminal().ClearOutputs();
        Terminal().ResetChannels();
    }

    // Builds one receiver per channel effect, reading "#N" as formula text, and compiles them. It
    // marks every channel untouched, clears the receivers' state, and feeds the bytes as one chunk
    // to a new scanner. It then checks each stated effect, checks that every other channel is
    // unchanged, and checks the console texts in order.
    void check(const TExample &e)
    {
        SCOPED_TRACE(where(e));
        std::string bytes;
        std::vector<TEffect> effects;
        std::string why;
        ASSERT_TRUE(parseFrameLine(e.Text, bytes, effects, why))
            << "cannot read the example: " << why;

        // An instrument showing each named channel as it is, numbers and texts alike,
        // so that a silent frame shows by not reaching it.
        std::vector<std::unique_ptr<TZDReceiver>> own;
        m_receivers.List.clear();
        for (const TEffect &f : effects) {
            if (f.Kind == TEffect::kConsole)
                continue;
            auto r = std::make_unique<TZDReceiver>();
            r->InputKind = ikFormulaText;
            r->Source = "#" + std::to_string(f.Channel);
            m_receivers.List.push_back(r.get());
            own.push_back(std::move(r));
        }
        // Compiled after the list is filled, so the receivers are bound to their channels before
        // any frame arrives.
        DynaFunctionManager().CompileAll();

        for (TKanal &k : Terminal().Channels) {
            k.Value = kUntouched;
            k.Text = kUntouchedText;
        }
        m_console.Texts.clear();
        // Takes whatever each receiver holds before the frame, so a Changed reading afterwards
        // comes from the fed bytes.
        for (auto &r : own)
            r->TakeValue();

        // A new scanner per example, so no partial frame carries over from the previous one.
        TFrameScanner scanner(Terminal(), nullptr);
        scanner.FeedChunk(bytes.data(), bytes.size());

        std::vector<bool> named(ChannelCount, false);
        std::vector<std::string> consoleWanted;
        size_t receiver = 0;
        for (const TEffect &f : effects) {
            if (f.Kind == TEffect::kConsole) {
                consoleWanted.push_back(f.Text);
                continue;
            }
            named[static_cast<size_t>(f.Channel)] = true;
            const TKanal &k = Terminal().Channels[static_cast<size_t>(f.Channel)];
            // own holds one receiver per channel effect, in effect order and skipping console
            // effects, so this counter pairs each effect with its receiver.
            TZDReceiver &shown = *own[receiver++];
            const std::string ch = "channel " + std::to_string(f.Channel) + ": ";
            if (f.Kind == TEffect::kNumber) {
                EXPECT_TRUE(matches(f.Stated, k.Value))
                    << ch << "holds " << show(k.Value) << ", the guide says "
                    << show(f.Stated.Value);
                // A number frame must leave the channel's text as it was, and a text frame must
                // leave its number as it was.
                EXPECT_EQ(k.Text, kUntouchedText) << ch << "a number frame changed the text";
            } else {
                EXPECT_EQ(k.Text, f.Text) << ch << "text";
                EXPECT_EQ(k.Value, kUntouched) << ch << "a text frame changed the number";
            }
            const TZDValueState v = shown.TakeValue();
            // A silent frame stores the value, but the receiver reading that channel must not
            // report a change.
            if (f.Silent) {
                EXPECT_FALSE(v.Changed) << ch << "a silent frame made an instrument compute";
            } else if (f.Kind == TEffect::kNumber) {
                EXPECT_TRUE(v.Changed && v.IsNumeric && matches(f.Stated, v.Value))
                    << ch << "the instrument reading it shows " << show(v.Value);
            } else {
                EXPECT_TRUE(v.Changed && !v.IsNumeric && v.TextValue == f.Text)
                    << ch << "the instrument reading it shows '" << v.TextValue << "'";
            }
        }
        // Starts at 1: channel 0 never holds an effect, and its texts are checked on the console
        // below.
        for (int c = 1; c < ChannelCount; ++c) {
            if (named[static_cast<size_t>(c)])
                continue;
            const TKanal &k = Terminal().Channels[static_cast<size_t>(c)];
            EXPECT_TRUE(k.Value == kUntouched && k.Text == kUntouchedText)
                << "channel " << c << " changed, the guide does not say so";
        }
        // The console shows what follows the type letter.
        std::vector<std::string> shownOnConsole;
        // Each console text must start with the type letter S or F; the guide states only what
        // follows it.
        for (const std::string &t : m_console.Texts) {
            ASSERT_FALSE(t.empty());
            EXPECT_TRUE(t[0] == 'S' || t[0] == 'F') << "console text " << t;
            shownOnConsole.push_back(t.substr(1));
        }
        EXPECT_EQ(shownOnConsole, consoleWanted) << "console";

        // Recompiling without receivers before own is destroyed at the end of this call, so the
        // manager is not left compiled against them; then the list is restored for the next
        // example.
        DynaFunctionManager().SetReceivers(nullptr);
        DynaFunctionManager().CompileAll();
        DynaFunctionManager().SetReceivers(&m_receivers);
        m_receivers.List.clear();
    }

    TConsoleTexts m_console;
    TReceiverList m_receivers;
    char m_separator = ',';
};

TEST_F(GuideFrames, EveryStatedEffectIsWhatTheScannerAndHubDo)
{
    ASSERT_TRUE(guide().Read) << "cannot read " << ZD_GUIDE_PATH;
    ASSERT_FALSE(guide().Frames.empty()) << "the guide has no frame examples";
    // The guide promises both separators whatever the desktop's language.
    for (char separator : {',', '.'}) {
        SCOPED_TRACE(std::string("desktop decimal separator '") + separator + "'");
        SetDecimalSeparator(separator);
        for (const TExample &e : guide().Frames)
            check(e);
    }
}

// The line readers themselves: a wrong or unreadable line must not pass unnoticed.
TEST(GuideExampleReader, RejectsLinesItCannotRead)
{
    TFormulaCase c;
    std::string why;
    // Each line must be refused, for the reason noted beside it.
    const char *badFormulas[] = {
        "2+3",                                 // no arrow
        "=>  5",                               // no formula
        "2+3  =>  five",                       // not a number
        "#1  with #1 = 1, 2  =>  1, 2, 3",     // counts differ
        "#1  with 5  =>  5",                   // no channel
        "#1  with #1 = x  =>  1",              // value not a number
        "2+  =>  error, error",                // error with a sequence
    };
    for (const char *line : badFormulas) {
        TFormulaCase fc;
        EXPECT_FALSE(parseFormulaLine(line, fc, why)) << line;
    }
    // #1 has two values and #2 has one, reused, giving two steps for the two results.
    ASSERT_TRUE(parseFormulaLine("#1+#2  with #1 = 1, 2, #2 = 3  =>  4, 5", c, why)) << why;
    ASSERT_EQ(c.Channels.size(), 2u);
    EXPECT_EQ(c.Channels[0].Values.size(), 2u);
    EXPECT_EQ(c.Steps, 2u);

    std::string bytes;
    std::vector<TEffect> effects;
    const char *badFrames[] = {
        "#5F1;",                       // no arrow
        "=>  ignored",                 // nothing sent
        "#5F1;  =>  channel 5 is 1",   // unreadable effect
        "#5F1;  =>  channel 1000 = 1", // channel out of range
    };
    for (const char *line : badFrames) {
        effects.clear();
        EXPECT_FALSE(parseFrameLine(line, bytes, effects, why)) << line;
    }
}

TEST(GuideExampleReader, StatedNumbersStandForTheirDigits)
{
    struct TCase
    {
        const char *Stated;
        double Actual;
        bool Match;
    };
    // For "3.1416" the tolerance is 0.00005, and pi is about 0.0000073 away, so it matches. For
    // "0" (whole) the tolerance is 1e-9, so 1.2e-16 matches and 0.001 does not.
    const TCase cases[] = {
        {"3", 3.0, true},           {"3", 3.5, false},        {"3", 2.9999999999999996, true},
        {"3.14159", M_PI, true},    {"3.1416", M_PI, true},   {"3.1415", M_PI, false},
        {"0.25", 0.25, true},       {"-4.5", -4.5, true},     {"0", 1.2e-16, true},
        {"0", 0.001, false},        {"1.5E-3", 0.0015, true}, {"1024", 1024.3, false},
    };
    for (const TCase &c : cases) {
        TStated s;
        ASSERT_TRUE(parseStated(c.Stated, s)) << c.Stated;
        EXPECT_EQ(matches(s, c.Actual), c.Match) << c.Stated << " vs " << show(c.Actual);
    }
    TStated s;
    // A comma decimal is refused in stated results, and so is an empty text.
    EXPECT_FALSE(parseStated("1,5", s));
    EXPECT_FALSE(parseStated("", s));
    // NaN never matches, even though a tolerance is set.
    EXPECT_FALSE(matches(TStated{0, 1e-9, true}, NAN));
}

} // namespace
