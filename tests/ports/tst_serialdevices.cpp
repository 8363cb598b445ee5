// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>

#include "ports/uSerialDevices.h"
#include "serialDeviceTree.h"

using porttest::FakeSystem;

namespace
{

struct Expected {
    std::string Path;     // below the root
    std::string ByIdPath; // below the root, or empty
    std::string Description;
};

struct Case {
    const char *Name;
    std::function<void(FakeSystem &)> Setup;
    std::vector<Expected> Devices;
};

const char *const Ftdi = "usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0";
const char *const Arduino = "usb-Arduino__www.arduino.cc__0043_75735323-if00";
const char *const Prolific =
    "usb-Prolific\\x20Technology\\x20Inc._USB-Serial_Controller-if00-port0";

} // namespace

TEST(SerialDevices, ListFromAFakeSystem)
{
    const Case cases[] = {
        {"nothing present", [](FakeSystem &) {}, {}},
        {"plain lines only, in natural order; placeholders and consoles left out",
         [](FakeSystem &s) {
             for (const char *n : {"ttyS0", "ttyS2", "ttyS10", "ttyUSB0", "tty5", "ttyACM1"})
                 s.node(n);
             s.tty("ttyS0", 0);
             s.tty("ttyS2", 4);
             s.tty("ttyS10", 4);
             s.tty("ttyUSB0");
             s.tty("tty5");
             s.tty("ttyUSB3"); // no node in /dev
         },
         {{"dev/ttyS2", "", ""}, {"dev/ttyS10", "", ""}, {"dev/ttyUSB0", "", ""}}},
        {"a USB serial adapter: stable name and what the USB device says",
         [](FakeSystem &s) {
             s.node("ttyUSB1");
             s.usbTty("ttyUSB1", 2, "FTDI", "FT232R USB UART", "A9XYZ");
             s.byId(Ftdi, "ttyUSB1");
         },
         {{"dev/ttyUSB1", std::string("dev/serial/by-id/") + Ftdi,
           "FTDI FT232R USB UART (A9XYZ)"}}},
        {"a CDC device (attributes one level up) without a serial number",
         [](FakeSystem &s) {
             s.node("ttyACM0");
             s.usbTty("ttyACM0", 1, "Arduino (www.arduino.cc)", "Uno");
             s.byId(Arduino, "ttyACM0");
         },
         {{"dev/ttyACM0", std::string("dev/serial/by-id/") + Arduino,
           "Arduino (www.arduino.cc) Uno"}}},
        {"attributes not readable: the description comes from the stable name",
         [](FakeSystem &s) {
             s.node("ttyACM0");
             s.node("ttyUSB4");
             s.usbTty("ttyACM0", 1);
             s.byId(Arduino, "ttyACM0");
             s.byId(Prolific, "ttyUSB4"); // no class entry at all
         },
         {{"dev/ttyACM0", std::string("dev/serial/by-id/") + Arduino,
           "Arduino www.arduino.cc 0043 75735323"},
          {"dev/ttyUSB4", std::string("dev/serial/by-id/") + Prolific,
           "Prolific Technology Inc. USB-Serial Controller"}}},
        {"a stable name left behind by an unplugged adapter is not listed",
         [](FakeSystem &s) {
             s.node("ttyUSB0");
             s.tty("ttyUSB0");
             s.byId(Ftdi, "ttyUSB7");
         },
         {{"dev/ttyUSB0", "", ""}}},
        {"a stable name to a line of another driver is listed as well",
         [](FakeSystem &s) {
             s.node("ttyXRUSB0");
             s.byId(Ftdi, "ttyXRUSB0");
         },
         {{"dev/ttyXRUSB0", std::string("dev/serial/by-id/") + Ftdi,
           "FTDI FT232R USB UART A9XYZ"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        FakeSystem system;
        c.Setup(system);
        const std::string root = system.root() + "/";
        std::vector<std::string> got, expected;
        for (const TSerialDevice &d : ListSerialDevices(system.root()))
            got.push_back(d.Path + " | " + d.ByIdPath + " | " + d.Description);
        for (const Expected &e : c.Devices)
            expected.push_back(root + e.Path + " | " +
                               (e.ByIdPath.empty() ? "" : root + e.ByIdPath) + " | " +
                               e.Description);
        EXPECT_EQ(got, expected);
    }
}

TEST(SerialDevices, AtMostAHundredAndTheStableNameIsPreferred)
{
    FakeSystem system;
    for (int i = 0; i < 120; ++i) {
        const std::string name = "ttyUSB" + std::to_string(i);
        system.node(name);
        system.tty(name);
    }
    system.byId(Ftdi, "ttyUSB1");
    const std::vector<TSerialDevice> list = ListSerialDevices(system.root());
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[0].PreferredPath(), system.root() + "/dev/ttyUSB0");
    EXPECT_EQ(list[1].PreferredPath(), system.root() + "/dev/serial/by-id/" + Ftdi);
    EXPECT_EQ(list[99].Path, system.root() + "/dev/ttyUSB99");
}
