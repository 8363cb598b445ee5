// SPDX-License-Identifier: GPL-3.0-or-later
#include "ports/uPortRecords.h"

#include <cassert>
#include <mutex>

#include "core/uFileLoader.h"
#include "ports/uComPort.h"
#include "ports/uMQTTCredentials.h"
#include "ports/uMQTTPort.h"
#include "ports/uModbusMap.h"
#include "ports/uModbusPort.h"
#include "ports/uReplayPort.h"
#include "ports/uUDPPort.h"
#include "ports/uURLPort.h"

namespace
{

// One record set per port kind. DefinePortRecords sets them and PortRecordSet reads them, so each
// stays nullptr until that call.
TFLSet *g_comSet = nullptr;
TFLSet *g_udpSet = nullptr;
TFLSet *g_urlSet = nullptr;
TFLSet *g_mqttSet = nullptr;
TFLSet *g_modbusSet = nullptr;
TFLSet *g_replaySet = nullptr;

// Casts the TZDPort that the set's accessors receive to the record's port class. The assert checks
// the dynamic type only in builds without NDEBUG; otherwise only the static_cast remains.
template <class P> P &as(TZDPort &port)
{
    assert(dynamic_cast<P *>(&port));
    return static_cast<P &>(port);
}

// The same cast for getters, which see the port read-only while a record is written.
template <class P> const P &as(const TZDPort &port)
{
    assert(dynamic_cast<const P *>(&port));
    return static_cast<const P &>(port);
}

// The loader reads each port record into a new port at the end of the port list.
TFLSet::TargetProvider newPortOf(TPortKind kind)
{
    // Each call makes one port, so a file with three ZDUDPPORT records yields three UDP ports in
    // file order. NewPort returns nullptr while the terminal is connected, and the loader then
    // gets nullptr as its target.
    return [kind]() -> void * {
        TZDPort *port = PortList().NewPort(kind);
        return port; // a TZDPort *, as the accessors expect
    };
}

// "filterActive" and "filterBounds" close every port record.
void defineFilterKeys(TFLSet &set)
{
    // These keys read and write the port's settings fields, not the receive-side filter copy that
    // prepareReceive takes at connect.
    set.Bool<TZDPort>(
        "filterActive", [](const TZDPort &p) { return p.FilterActive; },
        [](TZDPort &p, bool v) { p.FilterActive = v; });
    // Both bounds travel as one XY pair: X is FilterLow and Y is FilterHigh.
    set.IntXY<TZDPort>(
        "filterBounds",
        [](const TZDPort &p) {
            return TIntXY{p.FilterLow, p.FilterHigh};
        },
        [](TZDPort &p, TIntXY v) {
            p.FilterLow = v.X;
            p.FilterHigh = v.Y;
        });
}

// The serial line's keys in record order, the device under its kind's key. The
// parity is one letter in the file; a longer text such as "Even" counts by its
// first letter.
template <class TPort>
void defineLineKeys(TFLSet &set, const char *deviceKey)
{
    // Shared by the serial and Modbus records. TPort must have a Line of TSerialSettings.
    set.String<TZDPort>(
        deviceKey, [](const TZDPort &p) { return as<TPort>(p).Line.DeviceName; },
        [](TZDPort &p, const std::string &v) { as<TPort>(p).Line.DeviceName = v; });
    // Adds one integer key bound to a TSerialSettings field through a member pointer. For example,
    // integer("baudrate", &TSerialSettings::BaudRate) reads and writes Line.BaudRate of the cast
    // port.
    auto integer = [&set](const char *key, int TSerialSettings::*field) {
        set.Integer<TZDPort>(
            key, [field](const TZDPort &p) { return as<TPort>(p).Line.*field; },
            [field](TZDPort &p, int v) { as<TPort>(p).Line.*field = v; });
    };
    integer("baudrate", &TSerialSettings::BaudRate);
    integer("databit", &TSerialSettings::DataBits);
    // The parity is written as a one-character string. On read, an empty value leaves the parity
    // unchanged; otherwise only the first character is kept, so "Even" stores 'E'.
    set.String<TZDPort>(
        "parity", [](const TZDPort &p) { return std::string(1, as<TPort>(p).Line.Parity); },
        [](TZDPort &p, const std::string &v) {
            if (!v.empty()) as<TPort>(p).Line.Parity = v.front();
        });
    integer("stopbit", &TSerialSettings::StopBits);
}

void defineComRecord(TFLSet &set)
{
    // The key order here is the record's line order: device, line settings, then the filter keys.
    defineLineKeys<TComPort>(set, "port");
    defineFilterKeys(set);
}

void defineUDPRecord(TFLSet &set)
{
    // All four address fields, the port numbers included, are kept as text exactly as read.
    set.String<TZDPort>(
        "ip", [](const TZDPort &p) { return as<TUDPPort>(p).LocalIP; },
        [](TZDPort &p, const std::string &v) { as<TUDPPort>(p).LocalIP = v; });
    set.String<TZDPort>(
        "port", [](const TZDPort &p) { return as<TUDPPort>(p).LocalPort; },
        [](TZDPort &p, const std::string &v) { as<TUDPPort>(p).LocalPort = v; });
    set.String<TZDPort>(
        "clientIp", [](const TZDPort &p) { return as<TUDPPort>(p).ClientIP; },
        [](TZDPort &p, const std::string &v) { as<TUDPPort>(p).ClientIP = v; });
    set.String<TZDPort>(
        "clientPort", [](const TZDPort &p) { return as<TUDPPort>(p).ClientPort; },
        [](TZDPort &p, const std::string &v) { as<TUDPPort>(p).ClientPort = v; });
    defineFilterKeys(set);
}

void defineURLRecord(TFLSet &set)
{
    set.String<TZDPort>(
        "url", [](const TZDPort &p) { return as<TURLPort>(p).URL; },
        [](TZDPort &p, const std::string &v) { as<TURLPort>(p).URL = v; });
    set.Integer<TZDPort>(
        "timeout", [](const TZDPort &p) { return as<TURLPort>(p).Timeout; },
        [](TZDPort &p, int v) { as<TURLPort>(p).Timeout = v; });
    set.String<TZDPort>(
        "username", [](const TZDPort &p) { return as<TURLPort>(p).UserName; },
        [](TZDPort &p, const std::string &v) { as<TURLPort>(p).UserName = v; });
    // Read from older files only: the password is kept in the user's credential file
    // and moved there when such a project is saved (StorePortPasswords).
    set.String<TZDPort>(
        "passwort", [](const TZDPort &) { return std::string(); },
        [](TZDPort &p, const std::string &v) { as<TURLPort>(p).Password = v; })
        .ActiveFor = [](const void *) { return false; };
    defineFilterKeys(set);
}

// No password: it stays in the user's own configuration (uMQTTCredentials).
void defineMQTTRecord(TFLSet &set)
{
    // Adds a string key bound to a TMQTTPort string field through a member pointer. It is used for
    // every plain text field below.
    auto text = [&set](const char *key, std::string TMQTTPort::*field) {
        set.String<TZDPort>(
            key, [field](const TZDPort &p) { return as<TMQTTPort>(p).*field; },
            [field](TZDPort &p, const std::string &v) { as<TMQTTPort>(p).*field = v; });
    };
    text("host", &TMQTTPort::Host);
    // The broker port is an integer here, unlike the UDP record's port text.
    set.Integer<TZDPort>(
        "port", [](const TZDPort &p) { return as<TMQTTPort>(p).BrokerPort; },
        [](TZDPort &p, int v) { as<TMQTTPort>(p).BrokerPort = v; });
    set.String<TZDPort>(
        "mapping",
        [](const TZDPort &p) {
            return std::string(as<TMQTTPort>(p).Mapping == TMQTTMapping::Channels ? "channels"
                                                                                 : "frames");
        },
        [](TZDPort &p, const std::string &v) {
            // Any text other than exactly "channels", including an empty or misspelt one, reads as
            // Frames.
            as<TMQTTPort>(p).Mapping =
                v == "channels" ? TMQTTMapping::Channels : TMQTTMapping::Frames;
        });
    text("receiveTopic", &TMQTTPort::ReceiveTopic);
    text("sendTopic", &TMQTTPort::SendTopic);
    text("prefix", &TMQTTPort::Prefix);
    set.Integer<TZDPort>(
        "qos", [](const TZDPort &p) { return as<TMQTTPort>(p).QoS; },
        [](TZDPort &p, int v) { as<TMQTTPort>(p).QoS = v == 1 ? 1 : 0; });
    text("username", &TMQTTPort::UserName);
    set.Bool<TZDPort>(
        "tls", [](const TZDPort &p) { return as<TMQTTPort>(p).UseTLS; },
        [](TZDPort &p, bool v) { as<TMQTTPort>(p).UseTLS = v; });
    text("caFile", &TMQTTPort::CAFile);
    defineFilterKeys(set);
}

// The map is one text of rows (uModbusMap); rows that do not read back are left out.
void defineModbusRecord(TFLSet &set)
{
    set.String<TZDPort>(
        "transport",
        [](const TZDPort &p) {
            return std::string(as<TModbusPort>(p).Transport == TModbusTransport::RTU ? "rtu"
                                                                                     : "tcp");
        },
        [](TZDPort &p, const std::string &v) {
            // Anything other than exactly "rtu" reads as TCP.
            as<TModbusPort>(p).Transport =
                v == "rtu" ? TModbusTransport::RTU : TModbusTransport::TCP;
        });
    set.String<TZDPort>(
        "host", [](const TZDPort &p) { return as<TModbusPort>(p).Host; },
        [](TZDPort &p, const std::string &v) { as<TModbusPort>(p).Host = v; });
    auto integer = [&set](const char *key, int TModbusPort::*field) {
        set.Integer<TZDPort>(
            key, [field](const TZDPort &p) { return as<TModbusPort>(p).*field; },
            [field](TZDPort &p, int v) { as<TModbusPort>(p).*field = v; });
    };
    // The record holds both transports' settings at once: the TCP port here and the serial line
    // keys under "device". Both are written whichever transport is chosen.
    integer("port", &TModbusPort::TcpPort);
    defineLineKeys<TModbusPort>(set, "device");
    integer("unit", &TModbusPort::UnitId);
    integer("poll", &TModbusPort::PollMs);
    integer("timeout", &TModbusPort::TimeoutMs);
    // The map is saved through MapToText and loaded through MapFromText, so after loading the port
    // holds whatever MapFromText makes of the saved text.
    set.String<TZDPort>(
        "map", [](const TZDPort &p) { return MapToText(as<TModbusPort>(p).Map); },
        [](TZDPort &p, const std::string &v) { as<TModbusPort>(p).Map = MapFromText(v); });
    defineFilterKeys(set);
}

void defineReplayRecord(TFLSet &set)
{
    set.String<TZDPort>(
        "file", [](const TZDPort &p) { return as<TReplayPort>(p).FileName; },
        [](TZDPort &p, const std::string &v) { as<TReplayPort>(p).FileName = v; });
    set.Real<TZDPort>(
        "speed", [](const TZDPort &p) { return as<TReplayPort>(p).PlaySpeed; },
        [](TZDPort &p, double v) { as<TReplayPort>(p).PlaySpeed = v; });
    set.Bool<TZDPort>(
        "loop", [](const TZDPort &p) { return as<TReplayPort>(p).Loop; },
        [](TZDPort &p, bool v) { as<TReplayPort>(p).Loop = v; });
    // Unlike the Modbus map, the replay map is kept as raw text with no parsing.
    set.String<TZDPort>(
        "map", [](const TZDPort &p) { return as<TReplayPort>(p).Map; },
        [](TZDPort &p, const std::string &v) { as<TReplayPort>(p).Map = v; });
    defineFilterKeys(set);
}

} // namespace

void DefinePortRecords()
{
    static std::once_flag once;
    // call_once lets only the first call build the sets. Concurrent calls wait for it, and later
    // calls do nothing.
    std::call_once(once, [] {
        // Function statics: created after the framework's global set list, so they
        // leave it again before it goes away at exit.
        static TFLSet com("ZDCOMPORT", newPortOf(TPortKind::Com));
        defineComRecord(com);
        static TFLSet udp("ZDUDPPORT", newPortOf(TPortKind::UDP));
        defineUDPRecord(udp);
        static TFLSet url("ZDURLPORT", newPortOf(TPortKind::URL));
        defineURLRecord(url);
        // Each global pointer is assigned only after its set's keys have been defined.
        g_comSet = &com;
        g_udpSet = &udp;
        static TFLSet mqtt("ZDMQTTPORT", newPortOf(TPortKind::MQTT));
        defineMQTTRecord(mqtt);
        g_urlSet = &url;
        g_mqttSet = &mqtt;
        static TFLSet modbus("ZDMODBUSPORT", newPortOf(TPortKind::Modbus));
        defineModbusRecord(modbus);
        g_modbusSet = &modbus;
        static TFLSet replay("ZDREPLAYPORT", newPortOf(TPortKind::Replay));
        defineReplayRecord(replay);
        g_replaySet = &replay;
    });
}

TFLSet *PortRecordSet(TPortKind kind)
{
    // A kind outside the six cases falls through to nullptr.
    switch (kind) {
    case TPortKind::Com:
        return g_comSet;
    case TPortKind::UDP:
        return g_udpSet;
    case TPortKind::URL:
        return g_urlSet;
    case TPortKind::MQTT:
        return g_mqttSet;
    case TPortKind::Modbus:
        return g_modbusSet;
    case TPortKind::Replay:
        return g_replaySet;
    }
    return nullptr;
}

TFLSet *PortRecordSet(const TZDPort &port)
{
    return PortRecordSet(port.Kind());
}

std::string PortRecordText(const TZDPort &port)
{
    const TFLSet *set = PortRecordSet(port);
    // Empty text when the kind has no set, for example before DefinePortRecords. The cast hands
    // over a TZDPort pointer, the type every accessor casts back from.
    return set ? set->WriteRecord(static_cast<const TZDPort *>(&port)) : std::string();
}

bool StorePortPasswords(const TPortList &ports)
{
    // Skips non-URL ports and those with no user or no password. A password already stored under
    // the same key and user is not written again.
    bool ok = true;
    for (int i = 0; i < ports.Count(); ++i) {
        const auto *url = dynamic_cast<const TURLPort *>(ports.Items(i));
        if (!url || url->UserName.empty() || url->Password.empty()) continue;
        const std::string key = url->PasswordKey();
        if (LoadPortPassword(key, url->UserName) == url->Password) continue;
        // The call comes before && ok, so one failed save does not stop later saves; any failure
        // still leaves the result false.
        ok = SavePortPassword(key, url->UserName, url->Password) && ok;
    }
    return ok;
}
