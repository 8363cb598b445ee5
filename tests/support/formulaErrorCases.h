// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Formulas that do not compile, with the message and position the user is told;
// the formula layer and the property panel check the same table.

#include <string>
#include <vector>

#include "formula/uFormulaEngine.h"

// One formula that must fail. Kind selects the input type it is checked as, Source is the text,
// Error is the message without its position, and Pos is the position reported with it.
struct TFormulaErrorCase {
    TInputKind Kind;
    std::string Source;
    std::string Error;
    int Pos;
};

inline const std::vector<TFormulaErrorCase> &FormulaErrorCases()
{
    // The lambda runs once, on the first call. The static is initialised thread-safely, and the
    // returned reference stays valid until the program ends.
    static const std::vector<TFormulaErrorCase> cases = [] {
        const std::string incomplete = "Parser: Statement incomplete";
        const std::string operand = "Unclassifiable statement, expected operand";
        const std::string oper = "Unclassifiable statement, expected operator";
        const std::string unknown = "Lexer: Unclassifiable statement, ";
        // Repeats "#1+" until the text is longer than MaxFormulaLength, then appends "1". The
        // result is a valid chain of additions that fails only on its length, and its case expects
        // position 256.
        std::string tooLong;
        while (tooLong.size() < MaxFormulaLength + 1)
            tooLong += "#1+";
        tooLong += "1";
        // The two ikOutput cases expect the one-channel message both for a channel plus a constant
        // and for a bare number. Every other case is checked as ikFormula.
        return std::vector<TFormulaErrorCase>{
            {ikFormula, "#5+", incomplete, 4},
            {ikFormula, "  #1 +", incomplete, 7},
            {ikFormula, "(#1*2", "Closing bracket expected", 6},
            {ikFormula, "(2*(3)", "Closing bracket expected", 7},
            {ikFormula, "sin #1", "Parser: Expected '(' ", 5},
            {ikFormula, "#1 #2", oper, 4},
            {ikFormula, "2*-3", operand, 3},
            {ikFormula, "#1*'abc'", operand, 4},
            {ikFormula, "#1=#2", "Unclassifiable statement, missing or wrong operator", 3},
            {ikFormula, "1+pi(1)", "Parser: Wrong number of arguments!", 3},
            {ikFormula, "min(#1;", incomplete, 8},
            {ikFormula, "3..4", "Lexer: Number conversion failed, ", 1},
            {ikFormula, "#1+foo(2)", unknown, 4},
            {ikFormula, "#1*xyz", unknown, 4},
            {ikFormula, "#1+#1000", "Lexer: Highest allowed Channel number #999", 4},
            {ikFormula, "#1+#", "Lexer: Unclassifiable statement, Incomplete Source identifier, ", 4},
            {ikFormula, "#1+'abc", "Lexer: Character string started but not ended, ", 4},
            {ikFormula, tooLong, FormulaMsgTooLong(), 256},
            {ikOutput, "#5+1", FormulaMsgOneChannel(), 3},
            {ikOutput, "5", FormulaMsgOneChannel(), 1},
        };
    }();
    return cases;
}

// The text the user reads for a case.
inline std::string FormulaErrorText(const TFormulaErrorCase &c)
{
    // For example, Pos 4 with the incomplete message gives "Position 4: Parser: Statement
    // incomplete".
    return "Position " + std::to_string(c.Pos) + ": " + c.Error;
}
