// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "ports/uPorts.h"

class TFLSet;

// The project-file records of the six port kinds: ZDCOMPORT, ZDUDPPORT, ZDURLPORT,
// ZDMQTTPORT, ZDMODBUSPORT and ZDREPLAYPORT. Their object is always a TZDPort (the pointer handed to the set's accessors is a
// TZDPort *, never a pointer to the derived class); each set's target provider appends
// a new port of its kind to PortList() and returns it, or nothing while connected.
//
// No record carries a password: the URL record still reads "passwort" from older files
// but never writes it, and the MQTT record has none at all. Passwords live in the
// user's credential file (uMQTTCredentials).

// Defines the six sets once, in the order ZDCOMPORT, ZDUDPPORT, ZDURLPORT, ZDMQTTPORT,
// ZDMODBUSPORT, ZDREPLAYPORT.
// Call it at start-up after the sets that come before them; later calls do nothing.
void DefinePortRecords();

// The record set of a port kind; nullptr before DefinePortRecords.
TFLSet *PortRecordSet(TPortKind kind);
TFLSet *PortRecordSet(const TZDPort &port);

// The port's record (tag line and key lines, each ending in "\n"); empty before
// DefinePortRecords. This is what the project saver writes for each port.
std::string PortRecordText(const TZDPort &port);

// Puts the passwords the URL ports hold (typed, or read from an older project file)
// into the user's credential file, keyed by URL and user, so that a project saved
// without them still connects. Call it before saving; false when one could not be stored.
bool StorePortPasswords(const TPortList &ports);
