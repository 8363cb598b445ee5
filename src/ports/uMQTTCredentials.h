#pragma once

#include <string>

// MQTT passwords live outside the project file, in the user's own configuration
// ($XDG_CONFIG_HOME/zandrel/mqtt-credentials, else ~/.config/...), readable by the
// user only (mode 0600), one entry per broker ("host:port") and user name. Projects
// can then be shared without handing out the login.

// The file the passwords are kept in.
std::string MQTTCredentialsPath();

// The stored password for the broker and user; empty when there is none.
std::string LoadMQTTPassword(const std::string &broker, const std::string &user);

// Stores (or, with an empty password, forgets) the password; false when the file
// could not be written. The file is replaced as a whole, never left half written.
bool SaveMQTTPassword(const std::string &broker, const std::string &user,
                      const std::string &password);
