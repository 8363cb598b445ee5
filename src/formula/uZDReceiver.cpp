// SPDX-License-Identifier: GPL-3.0-or-later
#include "formula/uZDReceiver.h"

#include <algorithm>

#include "core/uTerminal.h"

TZDReceiver::~TZDReceiver()
{
    // The flag lets a receiver that already unlinked itself skip taking HubLock and scanning every
    // channel again here.
    if (!m_unlinked)
        UnlinkFromChannels();
}

void TZDReceiver::UnlinkFromChannels()
{
    // The flag is set first, and the destructor reads it to skip a second scan.
    m_unlinked = true;
    TTerminal &hub = Terminal();
    std::lock_guard lock(hub.HubLock);
    // The removal compares against this as an IHubInstrument pointer. std::erase drops every
    // occurrence, so if a channel lists the instrument twice, both entries go.
    IHubInstrument *self = this;
    for (TKanal &k : hub.Channels) {
        std::erase(k.Dependants.Items, self);
        std::erase(k.Outputs.Items, self);
    }
}

void TZDReceiver::ResetValue()
{
    // StoreValue writes the base value without going through a subclass override. The virtual
    // SetValue then lets a subclass see 0 and marks the value numeric and changed, and Refresh
    // finally shows it.
    StoreValue(0);
    SetValue(0);
    Refresh();
}

void TZDReceiver::SetValue(double number)
{
    std::lock_guard lock(m_valueLock);
    m_value = number;
    m_isNumeric = true;
    m_changed = true;
}

void TZDReceiver::SetText(const std::string &text)
{
    std::lock_guard lock(m_valueLock);
    m_textValue = text;
    m_isNumeric = false;
    m_changed = true;
}

void TZDReceiver::Refresh()
{
    SetChanged(false);
}

double TZDReceiver::Value() const
{
    std::lock_guard lock(m_valueLock);
    return m_value;
}

std::string TZDReceiver::TextValue() const
{
    std::lock_guard lock(m_valueLock);
    return m_textValue;
}

bool TZDReceiver::IsNumeric() const
{
    std::lock_guard lock(m_valueLock);
    return m_isNumeric;
}

bool TZDReceiver::Changed() const
{
    std::lock_guard lock(m_valueLock);
    return m_changed;
}

TZDValueState TZDReceiver::TakeValue()
{
    std::lock_guard lock(m_valueLock);
    // The copy and the clear happen under one hold of the lock. A SetValue on another thread
    // therefore lands either before the snapshot, and is returned, or after the clear, and stays
    // marked Changed.
    TZDValueState s{m_value, m_textValue, m_isNumeric, m_changed};
    m_changed = false;
    return s;
}

void TZDReceiver::StoreValue(double number)
{
    std::lock_guard lock(m_valueLock);
    m_value = number;
}

void TZDReceiver::StoreText(const std::string &text)
{
    std::lock_guard lock(m_valueLock);
    m_textValue = text;
}

void TZDReceiver::SetChanged(bool changed)
{
    std::lock_guard lock(m_valueLock);
    m_changed = changed;
}

std::string TZDReceiver::CompileMessage() const
{
    std::lock_guard lock(m_valueLock);
    return m_compileMessage;
}

void TZDReceiver::SetCompileMessage(std::string message)
{
    std::lock_guard lock(m_valueLock);
    m_compileMessage = std::move(message);
}
