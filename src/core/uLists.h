// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

// Small growable lists shared by the channels and the instruments.
// Readers index Items directly up to Count(); there are no checked accessors.

class TIntList
{
public:
    TIntList() = default;
    explicit TIntList(int n) : Items(static_cast<size_t>(n), 0) {}

    void Add(int x) { Items.push_back(x); }
    void Clear() { Items.clear(); Items.shrink_to_fit(); }
    int Count() const { return static_cast<int>(Items.size()); }

    std::vector<int> Items;
};

// A list of references; it never owns what it points to.
template <class T>
class TPtrList
{
public:
    void Add(T *x) { Items.push_back(x); }
    void Clear() { Items.clear(); Items.shrink_to_fit(); }
    int Count() const { return static_cast<int>(Items.size()); }
    bool Contains(const T *x) const
    {
        for (T *p : Items)
            if (p == x)
                return true;
        return false;
    }

    std::vector<T *> Items;
};

// Grows in steps of Delta elements so that large tables are not resized per element.
class TRealList
{
public:
    explicit TRealList(int delta) : Delta(delta > 0 ? delta : 1) {}

    void Add(double x)
    {
        if (static_cast<int>(Items.size()) <= m_count)
            Items.resize(static_cast<size_t>(m_count + Delta));
        Items[static_cast<size_t>(m_count)] = x;
        ++m_count;
    }
    void Trim() { Items.resize(static_cast<size_t>(m_count)); Items.shrink_to_fit(); }
    void Clear() { m_count = 0; Items.clear(); Items.shrink_to_fit(); }
    int Count() const { return m_count; }
    int Capacity() const { return static_cast<int>(Items.size()); }

    std::vector<double> Items;
    const int Delta;

private:
    int m_count = 0;
};
