// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Passwords of the ports live outside the project file, in the user's own configuration
// ($XDG_CONFIG_HOME/zandrel/mqtt-credentials, else ~/.config/...), readable by the
// user only (mode 0600), one entry per place (an MQTT broker's "host:port", a URL
// port's URL) and user name. Projects can then be shared without handing out the login.

// The file the passwords are kept in.
std::string MQTTCredentialsPath();

// The stored password for the place and user; empty when there is none.
std::string LoadPortPassword(const std::string &place, const std::string &user);

// Stores (or, with an empty password, forgets) the password; false when the file
// could not be written. The file is replaced as a whole, never left half written.
bool SavePortPassword(const std::string &place, const std::string &user,
                      const std::string &password);

inline std::string LoadMQTTPassword(const std::string &broker, const std::string &user)
{
    return LoadPortPassword(broker, user);
}

inline bool SaveMQTTPassword(const std::string &broker, const std::string &user,
                             const std::string &password)
{
    return SavePortPassword(broker, user, password);
}
