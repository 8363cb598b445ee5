// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A register map row in one call, for the Modbus tests.

#include "ports/uModbusMap.h"

inline TModbusRow mapRow(int channel, TModbusArea area, int address, TModbusType type,
                         TModbusOrder order = TModbusOrder::ABCD, double scale = 1,
                         double offset = 0, bool writable = false)
{
    TModbusRow r;
    r.Channel = channel;
    r.Area = area;
    r.Address = address;
    r.Type = type;
    r.Order = order;
    r.Scale = scale;
    r.Offset = offset;
    r.Writable = writable;
    return r;
}
