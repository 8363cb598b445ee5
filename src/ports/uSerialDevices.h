// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// One serial device present: its node, the stable name udev gives a USB adapter and
// what the adapter says it is.
struct TSerialDevice {
    std::string Path;        // the device node, e.g. /dev/ttyUSB0
    std::string ByIdPath;    // /dev/serial/by-id/..., empty when the device has none
    std::string Description; // maker, product and serial number; empty when unknown

    // The name a port should keep: the stable one, which follows the adapter to
    // whichever ttyUSBn the kernel gives it after a re-plug.
    const std::string &PreferredPath() const { return ByIdPath.empty() ? Path : ByIdPath; }
};

// The serial devices present, in natural order of their nodes (ttyS2 before ttyS10), at
// most 100: every /dev/serial/by-id link that leads to a device node, and every ttyUSB,
// ttyACM and ttyS with hardware behind it. `root` is "/" for this system; a test lays
// out root/dev, root/dev/serial/by-id and root/sys/class/tty of its own.
std::vector<TSerialDevice> ListSerialDevices(const std::string &root = "/");

// The names (ttyUSB0, ...) under sysClassTty of the ttyUSB, ttyACM and ttyS lines with
// hardware behind them and a node in devDir, in natural order.
std::vector<std::string> SerialTtyNames(const std::string &sysClassTty, const std::string &devDir);
