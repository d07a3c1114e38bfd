// What the start-up reads of its command line and settings before it builds
// anything: the registration switches, a start for a client of embedding or
// automation, and the redraw quality the core starts with.
#pragma once

#include <string>
#include <vector>

namespace kdraw {

enum class RegistrationSwitch { none, registerServer, unregisterServer };

// The first argument that, after its leading '-' or '/' and lower-cased,
// reads "regserver" or "unregserver". Arguments longer than a switch can be
// are compared whole and so match nothing.
RegistrationSwitch FindRegistrationSwitch(const std::vector<std::string>& args);

// An argument /Embedding or /Automation (either leading character, any case).
bool IsClientStart(const std::vector<std::string>& args);
inline constexpr const char* kNoClientsText = "kdraw: embedding and automation are not available on this system";
inline constexpr int kNoClientsStatus = 2;

// "Settings", "RedrawQuality" limited to 5..6 (5 when missing), handed to
// the core; the quality set.
int StartRedrawQuality();

} // namespace kdraw
