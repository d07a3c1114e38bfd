// Shared between the framework's sources.
#pragma once

#include "mfc/bars.h"

#include <string>
#include <vector>

class QDialog;

namespace kvfx {

// Lays the visible bars along the sides of rc in order and leaves in rc what is left.
void layoutBars(const std::vector<CControlBar*>& bars, CRect& rc);

// An update that only records whether the command is enabled (a command
// from a menu or an accelerator is checked before it runs).
class TestCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override
    {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(const char*) override {}
    BOOL m_bEnabled = TRUE;
};

// Starts a program by argv (no shell) and waits for it; TRUE when it ran
// and succeeded. Tests replace it (kvSetSpawnHook).
BOOL spawnProgram(const std::vector<std::string>& argv);

// Runs a toolkit dialog (through the test answerer while one is set); TRUE when accepted.
bool runCommonDialog(QDialog& dlg);

// The modal dialog that idle messages go to.
void kickIdle(LONG count);

} // namespace kvfx
