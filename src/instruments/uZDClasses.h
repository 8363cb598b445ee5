// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "instruments/uZDKit.h"

// The instrument classes in registration order: start-up builds their listings and
// record sets in this order, and the menus create instruments through them.
const std::vector<TZDClassInfo> &ZDClasses();
// The same classes in the order the instrument menus list them.
std::vector<const TZDClassInfo *> ZDClassesInMenuOrder();
