// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The instrument and the formula manager as the hub sees them, reduced to a changed
// flag: what the benchmarks that feed frames into a hub put behind its channels.

#include "core/uHubInterfaces.h"

namespace zdbench {

class Instrument : public IHubInstrument
{
public:
    bool IsChanged() const override { return changed; }
    void Refresh() override { changed = false; }
    bool changed = false;
};

// Stands in for the formula manager: marks the instrument as changed.
class Formulas : public IHubFormulas
{
public:
    void Calculate(IHubInstrument *el) override { static_cast<Instrument *>(el)->changed = true; }
    void StringUpdate(IHubInstrument *el) override { static_cast<Instrument *>(el)->changed = true; }
};

} // namespace zdbench
