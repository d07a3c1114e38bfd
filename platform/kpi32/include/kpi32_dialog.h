// The parameter dialog that KPIRunFilter shows over a real owner window for
// a filter with parameters: its caption is the filter's name, OK runs the
// filter with the values set, Cancel answers KPI_CANCELLED. The ids below
// let callers' tests drive it.
#pragma once

#define IDD_KPI_PARAMETERS 3600

#define IDC_KPI_PREVIEW 3601    // the preview picture
#define IDC_KPI_PREVIEW_ON 3602 // check box: preview on or off
#define IDC_KPI_RESET 3603      // back to the defaults
#define IDC_KPI_ROWS 3604       // where the parameter rows go (hidden)

// Parameter n has its label at FIRST + 4n, its control (slider, check box,
// list, colour button, text) at + 1, its value field (numbers) or colour
// swatch at + 2.
#define IDC_KPI_PARAMETER_FIRST 3700
#ifndef RC_INVOKED
constexpr int KPI_PARAMETER_LABEL(int n)
{
    return IDC_KPI_PARAMETER_FIRST + 4 * n;
}
constexpr int KPI_PARAMETER_CONTROL(int n)
{
    return IDC_KPI_PARAMETER_FIRST + 4 * n + 1;
}
constexpr int KPI_PARAMETER_VALUE(int n)
{
    return IDC_KPI_PARAMETER_FIRST + 4 * n + 2;
}
#endif

// The preview is brought up to date this long after the last change.
#define KPI_PREVIEW_DELAY_MS 150
#define KPI_PREVIEW_TIMER 1
