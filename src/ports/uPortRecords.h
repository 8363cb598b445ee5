#pragma once

#include <string>

#include "ports/uPorts.h"

class TFLSet;

// The project-file records of the four port kinds: ZDCOMPORT, ZDUDPPORT, ZDURLPORT and
// ZDMQTTPORT. Their object is always a TZDPort (the pointer handed to the set's accessors is a
// TZDPort *, never a pointer to the derived class); each set's target provider appends
// a new port of its kind to PortList() and returns it, or nothing while connected.
//
// The URL record keeps the password under the key "passwort" as plain text, as the
// file format has it; it is never traced. The MQTT record has no password at all.

// Defines the four sets once, in the order ZDCOMPORT, ZDUDPPORT, ZDURLPORT, ZDMQTTPORT.
// Call it at start-up after the sets that come before them; later calls do nothing.
void DefinePortRecords();

// The record set of a port kind; nullptr before DefinePortRecords.
TFLSet *PortRecordSet(TPortKind kind);
TFLSet *PortRecordSet(const TZDPort &port);

// The port's record (tag line and key lines, each ending in "\n"); empty before
// DefinePortRecords. This is what the project saver writes for each port.
std::string PortRecordText(const TZDPort &port);
