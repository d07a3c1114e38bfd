// The print program on the session bus: its instance name, the automation
// object, the messages of org.kavren.PrintOA at /org/kavren/OA and the
// broadcasts of org.kavren.Broadcast.
#pragma once

#include "win/types.h"

namespace kmeprint {

inline constexpr const char* kBusProduct = "KMEPrint";

// Serves org.kavren.PrintOA (methods answered on the user-interface thread
// by the main frame's document); FALSE without a bus.
BOOL ServePrintMessages();
// 0: "KavrenPrintShowFolder", 1: "KavrenPrintEndJob": a bus signal for the
// other programs and the registered message posted to this process's
// top-level windows.
void BroadcastPrintMessage(int which);

} // namespace kmeprint
