// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

class TToken;
class TFunctionDefins;
class TUPNStack;

// The prepared form of a postfix program: a flat instruction array with operands
// folded into the instructions, run by the interpreter's fast path. Built once per
// compile from the program's tokens; its results equal the token-by-token run.
namespace formulacode
{

enum class TOp : uint8_t;

struct TInstr {
    TOp Op{};
    int32_t N = 0;     // argument count, or the window of a constant floatavg
    uint32_t Ch = 0;   // byte offset of the (left) channel operand in the channel array
    uint32_t Ch2 = 0;  // byte offset of a right channel operand
    double K = 0;      // constant operand
    double K2 = 0;     // second constant operand
    void *P = nullptr; // function definition or memory-function instance
    void (*Fn)(TFunctionDefins &, TUPNStack &, int) = nullptr; // routine of a plain call
    void (*OpFn)(TUPNStack &) = nullptr;                       // routine of a plain operator
};

} // namespace formulacode

struct TFormulaCode {
    // How the interpreter runs the program; the plain and scaled channel, most
    // instruments' formula, run without dispatch.
    enum TMode : uint8_t {
        NotPrepared,   // built from tokens that have changed since
        Reference,     // token by token (malformed, or deeper than the fast stack)
        General,       // the instruction array
        Channel,       // one channel reference
        ChannelMulAdd, // #n*a+b
    };

    std::vector<formulacode::TInstr> Instr;
    TMode Mode = NotPrepared;

    bool Valid() const { return Mode != NotPrepared; }
    bool UseReference() const { return Mode == Reference; }
};

// Builds `code` from a postfix program.
void BuildFormulaCode(const std::vector<TToken *> &program, TFormulaCode &code);
