// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uSerialDevices.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace
{

constexpr size_t MaxDevices = 100;

// "ttyUSB10" -> ("ttyUSB", 10), so that ttyS2 sorts before ttyS10.
std::pair<std::string, long> deviceSortKey(const std::string &name)
{
    size_t i = name.size();
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9')
        --i;
    const long number = i < name.size() ? std::strtol(name.c_str() + i, nullptr, 10) : -1;
    return {name.substr(0, i), number};
}

bool naturalLess(const std::string &a, const std::string &b)
{
    return deviceSortKey(a) < deviceSortKey(b);
}

std::string trimmed(const std::string &s)
{
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The first line of a sysfs attribute, empty when it cannot be read.
std::string attribute(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return trimmed(line);
}

std::string joined(const std::string &maker, const std::string &product, const std::string &serial)
{
    std::string text = maker;
    if (!product.empty()) text += (text.empty() ? "" : " ") + product;
    if (!serial.empty()) text += (text.empty() ? "" : " ") + ("(" + serial + ")");
    return text;
}

// What the USB device above a tty says it is. The tty's "device" link leads to the
// USB interface (ttyACM) or to the port of a USB serial driver below it (ttyUSB); the
// maker and product sit on the USB device one or two levels up.
std::string sysfsDescription(const fs::path &sysClassTty, const std::string &name,
                             const fs::path &sysRoot)
{
    std::error_code ec;
    fs::path dir = fs::canonical(sysClassTty / name / "device", ec);
    if (ec) return {};
    const fs::path boundary = fs::canonical(sysRoot, ec);
    for (int level = 0; level < 4 && !dir.empty() && dir != boundary; ++level) {
        const std::string product = attribute(dir / "product");
        const std::string maker = attribute(dir / "manufacturer");
        if (!product.empty() || !maker.empty())
            return joined(maker, product, attribute(dir / "serial"));
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    return {};
}

// udev's by-id name "usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0" read as
// "FTDI FT232R USB UART A9XYZ": bus, interface and port dropped, "\x2f" escapes and
// the underscores that stand for blanks undone.
std::string byIdDescription(const std::string &linkName)
{
    std::string s = linkName;
    const size_t dash = s.find('-');
    if (dash != std::string::npos && s.compare(0, dash, "usb") == 0) s.erase(0, dash + 1);
    const size_t iface = s.rfind("-if");
    if (iface != std::string::npos && iface + 3 < s.size() &&
        std::isdigit(static_cast<unsigned char>(s[iface + 3])))
        s.erase(iface);
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            out += static_cast<char>(std::strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else if (s[i] == '_') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += s[i];
        }
    }
    return trimmed(out);
}

} // namespace

std::vector<std::string> SerialTtyNames(const std::string &sysClassTty, const std::string &devDir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(sysClassTty, ec)) {
        const std::string name = e.path().filename().string();
        const bool legacy = name.rfind("ttyS", 0) == 0;
        if (!legacy && name.rfind("ttyUSB", 0) != 0 && name.rfind("ttyACM", 0) != 0) continue;
        if (!fs::exists(e.path() / "device", ec)) continue;
        // The 8250 driver registers placeholder ttyS ports; their UART type is 0.
        if (legacy) {
            std::ifstream type(e.path() / "type");
            int t = 0;
            if (!(type >> t) || t == 0) continue;
        }
        if (!fs::exists(fs::path(devDir) / name, ec)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), naturalLess);
    return names;
}

std::vector<TSerialDevice> ListSerialDevices(const std::string &root)
{
    const fs::path base(root.empty() ? "/" : root);
    const fs::path dev = base / "dev";
    const fs::path byId = dev / "serial" / "by-id";
    const fs::path sys = base / "sys";
    const fs::path sysClassTty = sys / "class" / "tty";

    // Keyed by the node's name, so a device listed by both ways appears once.
    std::map<std::string, TSerialDevice> found;
    std::error_code ec;
    std::vector<fs::path> links;
    for (const fs::directory_entry &e : fs::directory_iterator(byId, ec))
        links.push_back(e.path());
    std::sort(links.begin(), links.end());
    for (const fs::path &link : links) {
        // A link left behind by a device that is gone leads nowhere.
        const fs::path target = fs::canonical(link, ec);
        if (ec || !fs::exists(target, ec)) continue;
        const std::string name = target.filename().string();
        if (found.count(name)) continue;
        TSerialDevice d;
        d.Path = (target.parent_path() == fs::canonical(dev, ec) ? dev / name : target).string();
        d.ByIdPath = link.string();
        d.Description = sysfsDescription(sysClassTty, name, sys);
        if (d.Description.empty()) d.Description = byIdDescription(link.filename().string());
        found.emplace(name, std::move(d));
    }
    for (const std::string &name : SerialTtyNames(sysClassTty.string(), dev.string())) {
        if (found.count(name)) continue;
        TSerialDevice d;
        d.Path = (dev / name).string();
        d.Description = sysfsDescription(sysClassTty, name, sys);
        found.emplace(name, std::move(d));
    }

    std::vector<std::string> names;
    for (const auto &[name, d] : found)
        names.push_back(name);
    std::sort(names.begin(), names.end(), naturalLess);
    std::vector<TSerialDevice> list;
    for (const std::string &name : names) {
        if (list.size() == MaxDevices) break;
        list.push_back(found[name]);
    }
    return list;
}
