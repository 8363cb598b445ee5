// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scratch /dev and /sys for the serial device list, laid out as udev and the kernel
// lay out the real ones.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace porttest
{

namespace fs = std::filesystem;

// A /dev and /sys of its own, laid out as udev and the kernel lay out the real ones.
class FakeSystem
{
public:
    FakeSystem()
    {
        m_root = fs::path(::testing::TempDir()) / ("zd_devtree_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "dev");
        fs::create_directories(m_root / "sys" / "class" / "tty");
    }
    ~FakeSystem() { fs::remove_all(m_root); }
    FakeSystem(const FakeSystem &) = delete;
    FakeSystem &operator=(const FakeSystem &) = delete;

    std::string root() const { return m_root.string(); }

    // A device node in /dev.
    void node(const std::string &name) { std::ofstream(m_root / "dev" / name) << ""; }
    void removeNode(const std::string &name) { fs::remove(m_root / "dev" / name); }
    // A tty with hardware behind it; the UART type only for ttyS (0: a placeholder).
    void tty(const std::string &name, int uartType = -1)
    {
        const fs::path dir = m_root / "sys" / "class" / "tty" / name;
        fs::create_directories(dir / "device");
        if (uartType >= 0) std::ofstream(dir / "type") << uartType << "\n";
    }
    // A tty on a USB adapter: the class entry's "device" link leads below the USB
    // device, whose attributes say what it is (none given: the adapter says nothing).
    void usbTty(const std::string &name, int depth, const std::string &maker = {},
                const std::string &product = {}, const std::string &serial = {})
    {
        const fs::path usb = m_root / "sys" / "devices" / "pci0000:00" / "usb1" / ("1-" + name);
        fs::path port = usb / "1-1:1.0";
        if (depth == 2) port /= name;
        fs::create_directories(port);
        auto put = [&](const char *file, const std::string &text) {
            if (!text.empty()) std::ofstream(usb / file) << text << "\n";
        };
        put("manufacturer", maker);
        put("product", product);
        put("serial", serial);
        const fs::path entry = m_root / "sys" / "class" / "tty" / name;
        fs::create_directories(entry);
        fs::create_directory_symlink(fs::relative(port, entry), entry / "device");
    }
    // A stable name in /dev/serial/by-id, relative as udev makes it.
    void byId(const std::string &link, const std::string &device)
    {
        const fs::path dir = m_root / "dev" / "serial" / "by-id";
        fs::create_directories(dir);
        fs::create_symlink("../../" + device, dir / link);
    }
    void removeById(const std::string &link)
    {
        fs::remove(m_root / "dev" / "serial" / "by-id" / link);
    }

private:
    fs::path m_root;
};

} // namespace porttest
