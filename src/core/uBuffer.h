// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Double buffers between one producer thread and one consumer thread. The producer
// appends under a short lock; the consumer swaps the banks in one locked step and
// drains its bank without a lock. A full bank keeps its oldest items and drops the
// rest, so a stalled consumer costs no memory.
class TBufferBase
{
public:
    explicit TBufferBase(int capacity);
    virtual ~TBufferBase() = default;
    TBufferBase(const TBufferBase &) = delete;
    TBufferBase &operator=(const TBufferBase &) = delete;

    virtual void Clear();
    // Hands the filled bank to the reader; false (and nothing changes) when it is empty.
    virtual bool Swap();

    int Capacity() const { return m_capacity; }
    int CountA() const { return m_count[0].load(std::memory_order_relaxed); }
    int CountB() const { return m_count[1].load(std::memory_order_relaxed); }
    int ReadCount() const { return m_readCount; }

protected:
    // Under Lock, after an item was stored in slot writeCount() of writeBank().
    virtual void AdvanceWrite();
    // The reader's step to the next slot; false once the bank is drained.
    bool nextSlot();

    int writeBank() const { return m_writeToA ? 0 : 1; }
    int readBank() const { return m_writeToA ? 1 : 0; }
    int writeCount() const { return m_count[writeBank()].load(std::memory_order_relaxed); }
    void setCount(int bank, int n) { m_count[bank].store(n, std::memory_order_relaxed); }

    std::mutex Lock;
    int m_capacity;
    int m_readIndex = -1;
    int m_readCount = 0;

private:
    std::atomic<int> m_count[2] = {0, 0};
    bool m_writeToA = true; // flipped only by the reader, under Lock
};

// One item per slot, fixed banks.
template <class T>
class TSlotBuffer : public TBufferBase
{
public:
    explicit TSlotBuffer(int capacity) : TBufferBase(capacity)
    {
        for (auto &bank : m_slots)
            bank.resize(static_cast<size_t>(capacity < 1 ? 1 : capacity));
    }

protected:
    // Assigning into the slot keeps a string's storage: no allocation once warm.
    template <class Assign>
    void putWith(Assign assign)
    {
        std::lock_guard lock(Lock);
        assign(m_slots[writeBank()][static_cast<size_t>(writeCount())]);
        AdvanceWrite();
    }
    const T *getItem()
    {
        if (!nextSlot())
            return nullptr;
        return &m_slots[readBank()][static_cast<size_t>(m_readIndex)];
    }

private:
    std::vector<T> m_slots[2];
};

class TCharBuffer final : public TSlotBuffer<char>
{
public:
    using TSlotBuffer::TSlotBuffer;
    void Put(char c) { putWith([c](char &slot) { slot = c; }); }
    bool Get(char &c)
    {
        const char *p = getItem();
        if (p)
            c = *p;
        return p != nullptr;
    }
};

class TStringBuffer final : public TSlotBuffer<std::string>
{
public:
    using TSlotBuffer::TSlotBuffer;
    void Put(std::string_view s) { putWith([s](std::string &slot) { slot.assign(s); }); }
    bool Get(std::string &s)
    {
        const std::string *p = getItem();
        if (p)
            s = *p;
        return p != nullptr;
    }
};

struct TStringBool
{
    std::string Text;
    bool Flag = false;
};

class TStringBoolBuffer final : public TSlotBuffer<TStringBool>
{
public:
    using TSlotBuffer::TSlotBuffer;
    void Put(std::string_view s, bool flag)
    {
        putWith([s, flag](TStringBool &slot) {
            slot.Text.assign(s);
            slot.Flag = flag;
        });
    }
    bool Get(std::string &s, bool &flag)
    {
        const TStringBool *p = getItem();
        if (p) {
            s = p->Text;
            flag = p->Flag;
        }
        return p != nullptr;
    }
};

// Rows of Width doubles.
class TRealArrayBuffer : public TBufferBase
{
public:
    TRealArrayBuffer(int capacity, int width);
    int Width() const { return m_width; }
    void SetWidth(int w);
    // Copies the first Width values of row.
    void Put(const double *row);
    // The next row, copied into a row owned by the buffer.
    bool Get(const double *&row);

private:
    int m_width;
    std::vector<double> m_banks[2];
    std::vector<double> m_readRow;
};

class TDoubleArrayBuffer final : public TRealArrayBuffer
{
public:
    using TRealArrayBuffer::TRealArrayBuffer;
};

// Banks that grow by Capacity slots instead of dropping items.
class TExtendBufferBase : public TBufferBase
{
public:
    explicit TExtendBufferBase(int step);
    void Clear() override;
    bool Swap() override;
    int CapacityA() const { return m_bankCapacity[0]; }
    int CapacityB() const { return m_bankCapacity[1]; }

protected:
    void AdvanceWrite() override;
    virtual void SetCapacityA(int n) { m_bankCapacity[0] = n; }
    virtual void SetCapacityB(int n) { m_bankCapacity[1] = n; }
    void setBankCapacity(int bank, int n);

    int m_bankCapacity[2];
};

// Rows of Width doubles in banks that grow, so a slow reader loses no row: the
// charts' samples between two refresh ticks.
class TRealArrayExtendBuffer final : public TExtendBufferBase
{
public:
    TRealArrayExtendBuffer(int step, int width);
    int Width() const { return m_width; }
    // Drops the rows held so far.
    void SetWidth(int w);
    // Copies the first Width values of row.
    void Put(const double *row);
    // The next row of the swapped bank; valid until the next Get or Swap.
    bool Get(const double *&row);

protected:
    void SetCapacityA(int n) override;
    void SetCapacityB(int n) override;

private:
    void resizeBank(int bank, int slots);

    int m_width;
    std::vector<double> m_banks[2];
};

// Rows of Width cells, each a string or a number: the file recorder's rows.
class TKombiArrayExtendBuffer final : public TExtendBufferBase
{
public:
    explicit TKombiArrayExtendBuffer(int step);

    int Width() const { return m_width; }
    void SetWidth(int w);

    // Producer: BeginRow takes the lock, EndRow stores the row and releases it.
    void BeginRow();
    void PutString(int column, std::string_view s);
    void PutNumber(int column, double x);
    void EndRow();

    // Consumer: Next moves to the next row of the swapped bank.
    bool Next() { return nextSlot(); }
    bool IsNumber(int column) const;
    double GetNumber(int column) const;
    void GetString(int column, std::string &s) const;

protected:
    void SetCapacityA(int n) override;
    void SetCapacityB(int n) override;

private:
    struct TBank
    {
        std::vector<std::string> Strings;
        std::vector<double> Numbers;
        std::vector<char> IsNumber;
    };
    void resizeBank(int bank, int slots);
    size_t cell(int bank, int slot, int column) const;

    int m_width = 2;
    TBank m_banks[2];
};
