// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "formula/uFormulaCode.h"

// Instruction set of the prepared form. Binary operators come in six operand modes:
//   _S  both operands on the stack        _K  stack op constant
//   _C  stack op channel                  _CK push(channel op constant)
//   _CC push(channel op channel)          _KC push(constant op channel)

#define ZD_BIN_MODES(X, NAME)                                                                      \
    X(NAME##_S) X(NAME##_K) X(NAME##_C) X(NAME##_CK) X(NAME##_CC) X(NAME##_KC)

#define ZD_BIN_OPS(X, M)                                                                           \
    M(X, EQ)                                                                                       \
    M(X, NE) M(X, LE) M(X, LT) M(X, GE) M(X, GT) M(X, ADD) M(X, SUB) M(X, MUL) M(X, DIV) M(X, POW)

#define ZD_OPCODES(X)                                                                              \
    X(END)                                                                                         \
    X(NOP) X(PUSH_K) X(PUSH_C) X(ANS) ZD_BIN_OPS(X, ZD_BIN_MODES) X(SQR) X(C_SQR) X(MULADD)        \
        X(C_MULADD) X(SIN) X(COS) X(TAN) X(ASIN) X(ACOS) X(ATAN) X(DEG) X(RAD) X(SQRT) X(LOG)      \
            X(LN) X(ABS) X(NROOT) X(IF2) X(IF3) X(IF_KK) X(MIN) X(MAX) X(NULLN) X(MEM_LAST)        \
                X(MEM_SEQMIN) X(MEM_SEQMAX) X(MEM_COUNT) X(MEM_FLOATAVG) X(MEM_FLOATAVG_K) X(DYNA) \
                    X(CALL) X(CALLOP)

namespace formulacode
{

#define ZD_ENUM_ITEM(name) name,
enum class TOp : uint8_t { ZD_OPCODES(ZD_ENUM_ITEM) Count };
#undef ZD_ENUM_ITEM

} // namespace formulacode
