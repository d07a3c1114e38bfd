// The toolkit's application state and input locale as messages
// (app_state.cpp).
#pragma once

#include "win/user.h"

class QLocale;
class QObject;

namespace kvuser {

// Connected once the GUI thread's pump exists.
void connectApplicationState(QObject* context);
void applicationActivated(bool active);
void inputLanguageChanged(const QLocale& locale);

} // namespace kvuser
