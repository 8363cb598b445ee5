// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/uBuffer.h"

#include <algorithm>

// The capacity is kept at least 1. With capacity 1, AdvanceWrite always sets the count back to 0,
// so Swap always returns false.
TBufferBase::TBufferBase(int capacity) : m_capacity(capacity < 1 ? 1 : capacity) {}

void TBufferBase::Clear()
{
    std::lock_guard lock(Lock);
    setCount(0, 0);
    setCount(1, 0);
}

void TBufferBase::AdvanceWrite()
{
    // The last slot is overwritten by every further item and never read: the
    // oldest Capacity - 1 items survive an overflow.
    const int n = writeCount() + 1;
    // Example with capacity 4: the counts run 1, 2, 3, and then n = 4 gives 3 again. Every further
    // item then lands in slot 3, which stays unread.
    setCount(writeBank(), n >= m_capacity ? m_capacity - 1 : n);
}

bool TBufferBase::Swap()
{
    // The count is atomic, so an empty bank returns early without taking the lock.
    if (writeCount() == 0)
        return false;
    std::lock_guard lock(Lock);
    m_readCount = writeCount();
    // The read count is taken under the lock before the flip, so the producer's next Put already
    // goes to the other bank. A read index of -1 makes the first nextSlot land on slot 0.
    m_writeToA = !m_writeToA;
    m_readIndex = -1;
    return true;
}

bool TBufferBase::nextSlot()
{
    ++m_readIndex;
    if (m_readIndex >= m_readCount) {
        // Once the bank is drained its count is zeroed, so it starts empty when the next Swap
        // makes it the write bank.
        setCount(readBank(), 0);
        m_readCount = 0;
        m_readIndex = -1;
        return false;
    }
    return true;
}

TRealArrayBuffer::TRealArrayBuffer(int capacity, int width)
    : TBufferBase(capacity), m_width(width < 1 ? 1 : width)
{
    for (auto &bank : m_banks)
        bank.assign(static_cast<size_t>(m_capacity) * static_cast<size_t>(m_width), 0.0);
    m_readRow.assign(static_cast<size_t>(m_width), 0.0);
}

void TRealArrayBuffer::SetWidth(int w)
{
    if (w < 1 || w == m_width)
        return;
    // Clear is called before taking the lock because it locks Lock itself, and std::mutex is not
    // recursive.
    Clear();
    std::lock_guard lock(Lock);
    m_width = w;
    for (auto &bank : m_banks)
        bank.assign(static_cast<size_t>(m_capacity) * static_cast<size_t>(m_width), 0.0);
    m_readRow.assign(static_cast<size_t>(m_width), 0.0);
}

void TRealArrayBuffer::Put(const double *row)
{
    std::lock_guard lock(Lock);
    const size_t at = static_cast<size_t>(writeCount()) * static_cast<size_t>(m_width);
    // The caller's row must hold at least Width values.
    std::copy(row, row + m_width, m_banks[writeBank()].begin() + static_cast<ptrdiff_t>(at));
    AdvanceWrite();
}

bool TRealArrayBuffer::Get(const double *&row)
{
    if (!nextSlot())
        return false;
    const auto at = static_cast<ptrdiff_t>(m_readIndex) * m_width;
    const auto &bank = m_banks[readBank()];
    std::copy(bank.begin() + at, bank.begin() + at + m_width, m_readRow.begin());
    // The returned pointer points into m_readRow, so the next Get overwrites what it shows.
    row = m_readRow.data();
    return true;
}

TExtendBufferBase::TExtendBufferBase(int step) : TBufferBase(step)
{
    // m_capacity works here as the growth step: both banks start with that many slots.
    m_bankCapacity[0] = m_bankCapacity[1] = m_capacity;
}

void TExtendBufferBase::setBankCapacity(int bank, int n)
{
    // The virtual setters let each derived buffer resize its own storage together with the
    // capacity.
    if (bank == 0)
        SetCapacityA(n);
    else
        SetCapacityB(n);
}

void TExtendBufferBase::AdvanceWrite()
{
    const int bank = writeBank();
    const int n = writeCount() + 1;
    setCount(bank, n);
    // The bank grows as soon as it is full, so slot writeCount() always exists for the next item.
    // Example with step 100: the 100th item raises the capacity to 200.
    if (n >= m_bankCapacity[bank])
        setBankCapacity(bank, m_bankCapacity[bank] + m_capacity);
}

bool TExtendBufferBase::Swap()
{
    if (!TBufferBase::Swap())
        return false;
    std::lock_guard lock(Lock);
    // The producer may already have filled the new write bank between the flip and
    // this lock; it gives its memory back only if its rows still fit.
    const int bank = writeBank();
    // Example with step 100: a bank grown to 300 shrinks back to 100 only if it holds fewer than
    // 100 rows by now.
    if (m_bankCapacity[bank] > m_capacity && writeCount() < m_capacity)
        setBankCapacity(bank, m_capacity);
    return true;
}

void TExtendBufferBase::Clear()
{
    TBufferBase::Clear();
    std::lock_guard lock(Lock);
    // After the base Clear the counts are 0, unless the producer added rows between the two locks.
    // A bank holding that many rows keeps its size.
    for (int bank = 0; bank < 2; ++bank)
        if (m_bankCapacity[bank] != m_capacity && (bank == 0 ? CountA() : CountB()) < m_capacity)
            setBankCapacity(bank, m_capacity);
}

TRealArrayExtendBuffer::TRealArrayExtendBuffer(int step, int width)
    : TExtendBufferBase(step), m_width(width < 1 ? 1 : width)
{
    // The storage is sized here, not in the base constructor, because virtual calls made from the
    // base constructor do not reach these overrides.
    resizeBank(0, m_capacity);
    resizeBank(1, m_capacity);
}

void TRealArrayExtendBuffer::resizeBank(int bank, int slots)
{
    // Growing keeps the rows already stored. Shrinking only happens once no row past the new size
    // is held.
    m_banks[bank].resize(static_cast<size_t>(slots) * static_cast<size_t>(m_width));
    // A bank that once held a burst gives its memory back when it shrinks again.
    if (slots == m_capacity)
        m_banks[bank].shrink_to_fit();
}

void TRealArrayExtendBuffer::SetCapacityA(int n)
{
    m_bankCapacity[0] = n;
    resizeBank(0, n);
}

void TRealArrayExtendBuffer::SetCapacityB(int n)
{
    m_bankCapacity[1] = n;
    resizeBank(1, n);
}

void TRealArrayExtendBuffer::SetWidth(int w)
{
    if (w < 1 || w == m_width)
        return;
    Clear();
    std::lock_guard lock(Lock);
    m_width = w;
    for (int bank = 0; bank < 2; ++bank) {
        // The bank is emptied first, so the resize fills it with zeros instead of reading old rows
        // with the new width.
        m_banks[bank].clear();
        resizeBank(bank, m_bankCapacity[bank]);
    }
}

void TRealArrayExtendBuffer::Put(const double *row)
{
    std::lock_guard lock(Lock);
    const size_t at = static_cast<size_t>(writeCount()) * static_cast<size_t>(m_width);
    std::copy(row, row + m_width, m_banks[writeBank()].begin() + static_cast<ptrdiff_t>(at));
    AdvanceWrite();
}

bool TRealArrayExtendBuffer::Get(const double *&row)
{
    if (!nextSlot())
        return false;
    const size_t at = static_cast<size_t>(m_readIndex) * static_cast<size_t>(m_width);
    // No copy is made: the pointer aims straight into the read bank, which only Clear and SetWidth
    // resize.
    row = m_banks[readBank()].data() + at;
    return true;
}

TKombiArrayExtendBuffer::TKombiArrayExtendBuffer(int step) : TExtendBufferBase(step)
{
    resizeBank(0, m_capacity);
    resizeBank(1, m_capacity);
}

void TKombiArrayExtendBuffer::resizeBank(int bank, int slots)
{
    // The three vectors run in parallel, each indexed by cell().
    const size_t cells = static_cast<size_t>(slots) * static_cast<size_t>(m_width);
    TBank &b = m_banks[bank];
    b.Strings.resize(cells);
    b.Numbers.resize(cells);
    b.IsNumber.resize(cells);
    // Growing keeps the vectors' own doubling, so a bank filled with n rows between two
    // swaps costs O(n) copies, not O(n^2 / step); the memory goes back at the swap.
    if (slots <= m_capacity) {
        b.Strings.shrink_to_fit();
        b.Numbers.shrink_to_fit();
        b.IsNumber.shrink_to_fit();
    }
}

void TKombiArrayExtendBuffer::SetCapacityA(int n)
{
    m_bankCapacity[0] = n;
    resizeBank(0, n);
}

void TKombiArrayExtendBuffer::SetCapacityB(int n)
{
    m_bankCapacity[1] = n;
    resizeBank(1, n);
}

void TKombiArrayExtendBuffer::SetWidth(int w)
{
    if (w < 1 || w == m_width)
        return;
    Clear();
    std::lock_guard lock(Lock);
    m_width = w;
    for (int bank = 0; bank < 2; ++bank) {
        // A fresh TBank also frees the strings' own storage.
        m_banks[bank] = TBank{};
        resizeBank(bank, m_bankCapacity[bank]);
    }
}

size_t TKombiArrayExtendBuffer::cell(int bank, int slot, int column) const
{
    (void)bank;
    // Both banks use the same layout. Example with width 3: slot 2, column 1 gives 7.
    return static_cast<size_t>(slot) * static_cast<size_t>(m_width) + static_cast<size_t>(column);
}

void TKombiArrayExtendBuffer::BeginRow()
{
    // The lock is held until EndRow, so each BeginRow must be followed by EndRow on the same
    // thread.
    Lock.lock();
    // A reused slot must not show the cells of an earlier row.
    TBank &b = m_banks[writeBank()];
    const size_t first = cell(writeBank(), writeCount(), 0);
    for (int c = 0; c < m_width; ++c) {
        b.Strings[first + static_cast<size_t>(c)].clear();
        b.IsNumber[first + static_cast<size_t>(c)] = 0;
    }
}

void TKombiArrayExtendBuffer::PutString(int column, std::string_view s)
{
    // Columns out of range are ignored. A column left unwritten reads back as an empty string that
    // is not a number.
    if (column < 0 || column >= m_width)
        return;
    m_banks[writeBank()].Strings[cell(writeBank(), writeCount(), column)].assign(s);
}

void TKombiArrayExtendBuffer::PutNumber(int column, double x)
{
    if (column < 0 || column >= m_width)
        return;
    const size_t at = cell(writeBank(), writeCount(), column);
    m_banks[writeBank()].Numbers[at] = x;
    m_banks[writeBank()].IsNumber[at] = 1;
}

void TKombiArrayExtendBuffer::EndRow()
{
    // AdvanceWrite runs while the BeginRow lock is still held, as its contract requires.
    AdvanceWrite();
    Lock.unlock();
}

bool TKombiArrayExtendBuffer::IsNumber(int column) const
{
    if (column < 0 || column >= m_width)
        return false;
    // The cell is found from m_readIndex, so reads are meaningful only after Next returned true.
    return m_banks[readBank()].IsNumber[cell(readBank(), m_readIndex, column)] != 0;
}

double TKombiArrayExtendBuffer::GetNumber(int column) const
{
    if (column < 0 || column >= m_width)
        return 0;
    return m_banks[readBank()].Numbers[cell(readBank(), m_readIndex, column)];
}

void TKombiArrayExtendBuffer::GetString(int column, std::string &s) const
{
    if (column < 0 || column >= m_width) {
        s.clear();
        return;
    }
    // The string is copied out, so s stays valid after the next Next.
    s = m_banks[readBank()].Strings[cell(readBank(), m_readIndex, column)];
}
