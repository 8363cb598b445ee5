// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/uHubInterfaces.h"
#include "core/uLists.h"
#include "formula/ULexer.h"
#include "formula/UParser.h"

// How an instrument's Source is compiled and how values reach it (stored as int32).
enum TInputKind : int32_t {
    ikNone = 0,
    ikFormula = 1,
    ikChannelText = 2,
    ikOutput = 3,
    ikFormulaText = 4,
};

// The type number of the lookup table class: the formula manager finds tables by it.
constexpr int32_t LUTTypeNumber = 18;

// A consistent view of an instrument's received value.
struct TZDValueState
{
    double Value = 0;
    std::string TextValue;
    bool IsNumeric = false;
    bool Changed = false;
};

// The receive side of an instrument: its formula with the compiled form and channel
// links, and the value that receive threads store and the GUI thread draws. Plain
// C++, so the hub and the formula manager handle instruments without widgets.
class TZDReceiver : public IHubInstrument
{
public:
    TZDReceiver() = default;
    ~TZDReceiver() override;
    TZDReceiver(const TZDReceiver &) = delete;
    TZDReceiver &operator=(const TZDReceiver &) = delete;

    // Called under HubLock on whichever thread delivered the frame: store only.
    virtual void SetValue(double number);
    virtual void SetText(const std::string &text);
    // Draws the stored value (GUI thread); here only the flag is cleared.
    void Refresh() override;
    virtual void BeforeCompile() {}
    // "Werte löschen": the value a new receiver has, shown.
    virtual void ResetValue();

    // The received value (any thread; a short lock makes the reads consistent).
    double Value() const;
    std::string TextValue() const;
    bool IsNumeric() const;
    bool Changed() const;
    bool IsChanged() const override { return Changed(); }
    // Reads the value and clears Changed in one step, so nothing arriving between
    // the read and the clear is lost.
    TZDValueState TakeValue();

    // Removes the instrument from every channel's dependants and outputs, so no
    // receive thread reaches it any more. For a receiver on its way out: the
    // destructor does it unless it was done.
    void UnlinkFromChannels();

    // Why the formula did not compile at the last compile pass ("Position 5: ..."),
    // empty when it compiled or is empty. Set by the compile pass on the GUI thread;
    // readable from any thread.
    std::string CompileMessage() const;
    void SetCompileMessage(std::string message);

    int32_t TypeNumber = 0;
    std::string TypeString;
    std::string Denom;
    std::string Source;
    TInputKind InputKind = ikNone;
    bool CyclicRefresh = false;
    bool Listens = true;
    bool SourceOk = false;
    bool SourceEmpty = false;
    int32_t OutChannel = 0;
    bool NotPlainChannel = false;
    TIntList ChannelDeps;
    TTokenList TokenList;
    TProgram Program;

protected:
    // Store without the virtual SetValue/SetText of a subclass.
    void StoreValue(double number);
    void StoreText(const std::string &text);
    void SetChanged(bool changed);

private:
    mutable std::mutex m_valueLock;
    double m_value = 0;
    std::string m_textValue;
    bool m_isNumeric = false;
    bool m_changed = false;
    bool m_unlinked = false;
    std::string m_compileMessage;
};
