#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// What the workstation tells about itself. The plant's workstations run Windows, where
// USERNAME and COMPUTERNAME are always set; elsewhere the login and host names stand in.
namespace velmora::platform {

// Value of an environment variable; empty when it is not set.
QString environmentValue(const char* name);
// "USERNAME", or the login name where that variable is not set.
QString userName();
// "COMPUTERNAME", or the host name where that variable is not set.
QString computerName();
// Full path of the running program file.
QString programFilePath();
// The version the running program file carries in its version resource (Windows), or
// nothing where program files carry none.
std::optional<std::array<std::uint16_t, 4>> programFileVersion();
// The system's own words for an error number (errno; GetLastError() on Windows, in the
// language of the user's Windows); without a number, for the last failed call's.
QString systemErrorText(unsigned long code);
QString systemErrorText();
// Where a save dialog proposes a file of the user's: `name` in the documents folder.
QString documentsFile(const QString& name);

} // namespace velmora::platform
