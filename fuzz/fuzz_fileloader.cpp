// SPDX-License-Identifier: GPL-3.0-or-later
// Project texts through the loader, into record sets defined here on plain structs so
// that no widgets are needed: every value kind, indexed entries, a tag that begins
// another one and a record whose objects are skipped.
//
// Besides the sanitizers it checks that what is saved loads back without skips and
// that a second save writes the same text as the first save of reloaded objects
// (values the file cannot hold settle in one round).

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "core/uFileLoader.h"

namespace
{

struct TThing {
    int Count = 3;
    double Scale = 1.5;
    bool Visible = true;
    uint32_t Color = 0x0000FF;
    TIntXY Pos{10, 20};
    std::string Name = "Anzeige";
    TFontDesc Font;
    int Kind = 1;
    std::array<uint32_t, 10> LedColors{};
};

struct TLoaded {
    const TFLSet *Set;
    TThing Thing;
};

// Enough for any realistic project; more records are skipped.
constexpr size_t MaxObjects = 200;
std::deque<TLoaded> g_loaded;

TFLSet::TargetProvider provider(const TFLSet *const &set)
{
    return [&set]() -> void * {
        if (g_loaded.size() >= MaxObjects)
            return nullptr;
        g_loaded.push_back({set, {}});
        return &g_loaded.back().Thing;
    };
}

void defineEveryKind(TFLSet &s)
{
    s.Integer<TThing>(
        "count", [](const TThing &t) { return t.Count; }, [](TThing &t, int v) { t.Count = v; });
    s.Real<TThing>(
        "scale", [](const TThing &t) { return t.Scale; },
        [](TThing &t, double v) { t.Scale = v; });
    s.Bool<TThing>(
        "visible", [](const TThing &t) { return t.Visible; },
        [](TThing &t, bool v) { t.Visible = v; });
    s.Color<TThing>(
        "color", [](const TThing &t) { return t.Color; },
        [](TThing &t, uint32_t v) { t.Color = v; });
    s.IntXY<TThing>(
        "pos", [](const TThing &t) { return t.Pos; }, [](TThing &t, TIntXY v) { t.Pos = v; });
    s.String<TThing>(
        "name", [](const TThing &t) { return t.Name; },
        [](TThing &t, const std::string &v) { t.Name = v; });
    s.Font<TThing>(
        "font", [](const TThing &t) { return t.Font; },
        [](TThing &t, const TFontDesc &v) { t.Font = v; });
    s.Enum<TThing>(
        "kind", {"Linear", "Logarithmic", "Round"}, [](const TThing &t) { return t.Kind; },
        [](TThing &t, int v) { t.Kind = v; });
    for (int i = 0; i < 10; ++i)
        s.Color<TThing>(
            "ledColor" + std::to_string(i),
            [i](const TThing &t) { return t.LedColors[static_cast<size_t>(i)]; },
            [i](TThing &t, uint32_t v) { t.LedColors[static_cast<size_t>(i)] = v; }, i);
}

// Defined once, in this order: the tag "ZDFZ" begins the others and is matched last.
struct TSets {
    const TFLSet *PanelSet = nullptr;
    const TFLSet *SheetSet = nullptr;
    const TFLSet *AnySet = nullptr;
    TFLSet Panel{"ZDFZPANEL", provider(PanelSet)};
    TFLSet Sheet{"ZDFZSHEET", provider(SheetSet)};
    TFLSet Skipped{"ZDFZSKIP", [] { return nullptr; }};
    TFLSet Any{"ZDFZ", provider(AnySet)};

    TSets()
    {
        PanelSet = &Panel;
        SheetSet = &Sheet;
        AnySet = &Any;
        defineEveryKind(Panel);
        Sheet.String<TThing>(
            "caption", [](const TThing &t) { return t.Name; },
            [](TThing &t, const std::string &v) { t.Name = v; });
        Sheet.Color<TThing>(
            "bgcolor", [](const TThing &t) { return t.Color; },
            [](TThing &t, uint32_t v) { t.Color = v; });
        Sheet.Bool<TThing>(
            "grid", [](const TThing &t) { return t.Visible; },
            [](TThing &t, bool v) { t.Visible = v; });
        Skipped.Integer<TThing>(
            "count", [](const TThing &t) { return t.Count; },
            [](TThing &t, int v) { t.Count = v; });
        Any.Real<TThing>(
            "scale", [](const TThing &t) { return t.Scale; },
            [](TThing &t, double v) { t.Scale = v; });
        Any.Font<TThing>(
            "font", [](const TThing &t) { return t.Font; },
            [](TThing &t, const TFontDesc &v) { t.Font = v; });
    }
};

std::string saveAll()
{
    std::string text;
    for (const TLoaded &l : g_loaded)
        text += l.Set->WriteRecord(&l.Thing);
    return text;
}

// Loads text into fresh objects and saves them again.
std::string reload(std::string_view text)
{
    g_loaded.clear();
    if (!LoadProjectText(text).empty())
        __builtin_trap(); // a saved project has nothing the sets do not know
    return saveAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static TSets sets;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    g_loaded.clear();
    LoadProjectText(text);
    if (Loading())
        __builtin_trap();
    const std::string first = saveAll();
    const std::string second = reload(first);
    const std::string third = reload(second);
    if (second != third)
        __builtin_trap();
    g_loaded.clear();
    return 0;
}
