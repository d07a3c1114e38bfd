// What the float spin button and the fill preview need of a numeric edit:
// the edit window, the reason of its pending text change, and its value.
// The application's numeric edit derives from it and owns its spin button.
#pragma once

#include "mfc/controls.h"

// Why the text of a numeric edit changes (reset to none after the change).
enum : int {
    SPINREASON_NONE = 0,
    SPINREASON_DRAG = 1,
    SPINREASON_STEP = 2,
    SPINREASON_ENTER = 3,
    SPINREASON_TAB = 4,
    SPINREASON_FORMAT = 5,
    SPINREASON_RELEASE = 6,
    SPINREASON_ESCAPE = 7,
};

class CSpinBuddyEdit : public CEdit {
public:
    void SetChangeReason(int reason) { m_nChangeReason = reason; }
    int GetChangeReason() const { return m_nChangeReason; }
    // Shows the value through the edit's spin button.
    virtual void SetValue(float value) = 0;
    virtual float GetValue() = 0;

private:
    int m_nChangeReason = SPINREASON_NONE;
};
