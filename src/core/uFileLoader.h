// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The project file framework: every saved class describes itself once as a record
// set (a tag and an ordered list of typed entries bound to get/set operations).
// Writing, reading and copying objects all walk these descriptions. It sits in the
// core so that ports, instruments and sheets can describe themselves with it.

struct TFontDesc
{
    std::string Name = "Sans";
    int Size = 10;
    uint32_t Color = 0; // 0x00BBGGRR
    bool Bold = false;
    bool Italic = false;
    bool StrikeOut = false;
    bool Underline = false;
    bool operator==(const TFontDesc &) const = default;
};

struct TIntXY
{
    int X = 0;
    int Y = 0;
    bool operator==(const TIntXY &) const = default;
};

class TFLSet;

// One key of a record. Accessors get the object as an untyped pointer; the typed
// helpers of TFLSet below bind them to a class.
class TFLEintrag
{
public:
    TFLEintrag(std::string key, int index) : Key(std::move(key)), Index(index) {}
    virtual ~TFLEintrag() = default;

    // The value text of obj's value.
    virtual std::string Save(const void *obj) const = 0;
    // Writes the value into obj if the text is well formed; false otherwise.
    virtual bool Load(void *obj, std::string_view value) const = 0;
    virtual void ValueCopy(const void *source, void *target) const = 0;

    const std::string Key;
    const int Index;
    // When set, the entry is written only for objects it holds for (entries that
    // only some states of the object use, decided for each object on its own).
    std::function<bool(const void *obj)> ActiveFor;
    // A value the user changes by operating the object in run mode (a typed text):
    // saved and loaded like any other, but no change to the project's design.
    bool Operating = false;
};

// A value kind: its text form and its accessors.
template <class T>
class TFLEValue : public TFLEintrag
{
public:
    using Getter = std::function<T(const void *obj)>;
    using Setter = std::function<void(void *obj, const T &value)>;

    TFLEValue(std::string key, int index, Getter get, Setter set)
        : TFLEintrag(std::move(key), index), Get(std::move(get)), Set(std::move(set))
    {
    }
    void ValueCopy(const void *source, void *target) const override { Set(target, Get(source)); }

    const Getter Get;
    const Setter Set;
};

class TFLEInteger final : public TFLEValue<int>
{
public:
    using TFLEValue::TFLEValue;
    std::string Save(const void *obj) const override;
    bool Load(void *obj, std::string_view value) const override;
};

class TFLEReal final : public TFLEValue<double>
{
public:
    using TFLEValue::TFLEValue;
    std::string Save(const void *obj) const override;
    bool Load(void *obj, std::string_view value) const override;
};

class TFLEBool final : public TFLEValue<bool>
{
public:
    using TFLEValue::TFLEValue;
    std::string Save(const void *obj) const override;
    bool Load(void *obj, std::string_view value) const override;
};

class TFLEColor final : public TFLEValue<uint32_t>
{
public:
    using TFLEValue::TFLEValue;
    std::string Save(const void *obj) const override;
    bool Load(void *obj, std::string_view value) const override;
};

class TFLEIntXY final : public TFLEValue<TIntXY>
{
public:
    using TFLEValue::TFLEValue;
    std::string Save(const void *obj) const override;
    bool Load(void *obj, std::string_view value) const override;
};

class TFLEString final : public TFLEValue<std::string>
{
public:
    using TFLEValue::TFLEValue;
    std::string Save(const void *obj) const override;
    bool Load(void *obj, std::string_view value) const override;
};

class TFLEFont final : public TFLEValue<TFontDesc>
{
public:
    using TFLEValue::TFLEValue;
    std::string Save(const void *obj) const override;
    bool Load(void *obj, std::string_view value) const override;
};

class TFLEEnum final : public TFLEValue<int>
{
public:
    TFLEEnum(std::string key, int index, Getter get, Setter set, std::vector<std::string> names)
        : TFLEValue(std::move(key), index, std::move(get), std::move(set)), Names(std::move(names))
    {
    }
    std::string Save(const void *obj) const override;
    bool Load(void *obj, std::string_view value) const override;

    const std::vector<std::string> Names;
};

// A record description. Sets register themselves in the global list in the order
// they are created (start-up order), which is the order tags are matched on load.
class TFLSet
{
public:
    // Gives the object a record being loaded is read into (may create it); nullptr skips.
    using TargetProvider = std::function<void *()>;

    TFLSet(std::string tag, TargetProvider provider);
    ~TFLSet();
    TFLSet(const TFLSet &) = delete;
    TFLSet &operator=(const TFLSet &) = delete;

    // Typed entry helpers for a class C; they append in writing order.
    template <class C>
    TFLEInteger &Integer(std::string key, std::function<int(const C &)> get,
                         std::function<void(C &, int)> set, int index = 0)
    {
        return add<TFLEInteger, C, int>(std::move(key), index, std::move(get), std::move(set));
    }
    template <class C>
    TFLEReal &Real(std::string key, std::function<double(const C &)> get,
                   std::function<void(C &, double)> set, int index = 0)
    {
        return add<TFLEReal, C, double>(std::move(key), index, std::move(get), std::move(set));
    }
    template <class C>
    TFLEBool &Bool(std::string key, std::function<bool(const C &)> get,
                   std::function<void(C &, bool)> set, int index = 0)
    {
        return add<TFLEBool, C, bool>(std::move(key), index, std::move(get), std::move(set));
    }
    template <class C>
    TFLEColor &Color(std::string key, std::function<uint32_t(const C &)> get,
                     std::function<void(C &, uint32_t)> set, int index = 0)
    {
        return add<TFLEColor, C, uint32_t>(std::move(key), index, std::move(get), std::move(set));
    }
    template <class C>
    TFLEIntXY &IntXY(std::string key, std::function<TIntXY(const C &)> get,
                     std::function<void(C &, TIntXY)> set, int index = 0)
    {
        return add<TFLEIntXY, C, TIntXY>(std::move(key), index, std::move(get), std::move(set));
    }
    template <class C>
    TFLEString &String(std::string key, std::function<std::string(const C &)> get,
                       std::function<void(C &, const std::string &)> set, int index = 0)
    {
        return add<TFLEString, C, std::string>(std::move(key), index, std::move(get),
                                               std::move(set));
    }
    template <class C>
    TFLEFont &Font(std::string key, std::function<TFontDesc(const C &)> get,
                   std::function<void(C &, const TFontDesc &)> set, int index = 0)
    {
        return add<TFLEFont, C, TFontDesc>(std::move(key), index, std::move(get), std::move(set));
    }
    template <class C>
    TFLEEnum &Enum(std::string key, std::vector<std::string> names,
                   std::function<int(const C &)> get, std::function<void(C &, int)> set,
                   int index = 0)
    {
        auto e = std::make_unique<TFLEEnum>(
            std::move(key), index, [get](const void *o) { return get(*static_cast<const C *>(o)); },
            [set](void *o, const int &v) { set(*static_cast<C *>(o), v); }, std::move(names));
        TFLEEnum &ref = *e;
        Entries.push_back(std::move(e));
        return ref;
    }

    // The record of obj: the tag line and one line per active entry, each ending in "\n".
    // Without `withOperating`, the entries that hold operating values are left out.
    std::string WriteRecord(const void *obj, bool withOperating = true) const;
    // Copies every entry's value from source to target, in order.
    void ValueCopy(const void *source, void *target) const;

    const std::string Tag;
    const TargetProvider Target;
    std::vector<std::unique_ptr<TFLEintrag>> Entries;

private:
    template <class E, class C, class T, class G, class S>
    E &add(std::string key, int index, G get, S set)
    {
        auto e = std::make_unique<E>(
            std::move(key), index, [get](const void *o) { return get(*static_cast<const C *>(o)); },
            [set](void *o, const T &v) { set(*static_cast<C *>(o), v); });
        E &ref = *e;
        Entries.push_back(std::move(e));
        return ref;
    }
};

// All sets in definition order.
const std::vector<TFLSet *> &FLSets();

// Reads a project text into the objects the sets provide, by the loading rules:
// records start at lines beginning with a known tag; keys are matched in order
// first, then searched; malformed values and unknown lines are ignored.
// Lines may end in LF or CR LF.
// Returns what was skipped and would be lost by saving again, each once in file
// order: the tag of a record no set knows ("ZDGAUGE"), and the tag and key of a
// key line no entry of a known record takes ("ZDSHEET farbe").
std::vector<std::string> LoadProjectText(std::string_view text);

// Reads one record written by set.WriteRecord into an existing object, by the same
// rules (a leading tag line is skipped); entries the record lacks keep their values.
void LoadRecordInto(const TFLSet &set, void *obj, std::string_view record);

// A project file is a regular file of at most this size; anything else (a FIFO, a
// device, a directory, a huge file) would hang or exhaust memory when read.
constexpr size_t MaxProjectFileSize = 64 * 1024 * 1024;
// Reads such a file into text; false when it is missing, unreadable or not such a file.
bool ReadProjectFile(const std::string &path, std::string &text);

// True while a project is being loaded; instruments may consult it.
bool Loading();

// Writes text to path through a temporary file in the same directory that is
// renamed over the target, so a failed save never destroys the old file. A symbolic
// link is followed (the file it names is replaced, the link stays); an existing file
// that is not a regular file or that the user may not write is left alone (false).
bool WriteFileAtomically(const std::string &path, std::string_view text);
