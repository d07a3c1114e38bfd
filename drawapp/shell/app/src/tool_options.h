// The application's settings group in the core's global UI manager: the
// tools store a dialog's values in its items, run the dialog's item and read
// the result and the edited values back; the core reads the preferences
// through items 34-51, reports substituted fonts through 55 and asks for the
// metafile export options through 60-63.
#pragma once

#include "kmf/interfaces/ui_manager.h"

class CAppPreferences;

inline constexpr int kToolOptionItems = 67;

class CToolOptionsCallback final : public IMorUIItemHandler {
public:
    explicit CToolOptionsCallback(const CAppPreferences& prefs) : m_prefs(prefs) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    // The object lives inside the application object: the count never deletes it.
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_cRef); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_cRef); }
    STDMETHODIMP OnItemState(int row, int item, DWORD value) override;
    // Stores a value, or runs a dialog's item.
    STDMETHODIMP OnItemExecute(int row, int item, LONG_PTR argument) override;
    // *reinterpret_cast<LONG*>(argument) gets the item's value, 32 bits as the
    // core and the tools read them.
    STDMETHODIMP OnItemQuery(int row, int item, LONG_PTR argument) override;

    int RefCount() const { return m_cRef; }
    // The value an item answers, or false for an item that answers none.
    bool Value(int item, LONG* value) const;

    // The stored values, in the order of the items (floats as their bit patterns).
    struct Values {
        int rectangleResult = 2, rectangleWidth = 0, rectangleHeight = 0, rectangleRounding = 0, rectangleCorner = 0;
        int ellipseResult = 2, ellipseWidth = 0, ellipseHeight = 0;
        float ellipseStart = 0, ellipseEnd = 0;
        int ellipseArc = 0;
        int starSizeResult = 2, starWidth = 0, starHeight = 0, starSizePeaks = 5;
        float starSizeSharpness = 0.5f;
        int starRadiusResult = 2, starRadius = 0;
        float starAngle = 0;
        int starRadiusPeaks = 5;
        float starRadiusSharpness = 0.5f;
        int tableResult = 2, tableWidth = 100000, tableHeight = 100000, tableRows = 7, tableColumns = 9;
        int cellSizeResult = 2, rowHeight = 0, columnWidth = 0;
        int addCellsResult = 2, rowPosition = 0, columnPosition = 0, rowsToAdd = 0, columnsToAdd = 0;
        int textResult = 2, textWidth = 0, textHeight = 0;
        int fontSubstitutionResult = 2;
        int transparencyResult = 2;
        short transparencySource = 0, transparencyResultImage = 0;
        int exportOptionsResult = 2, placeable = 1, textAsCurves = 0, alternativePen = 0;
        int enhanceResult = 2;
        short enhanceSource = 0, enhanceResultImage = 0;
    } m_values;

private:
    // The object and table cell dialogs of items 0, 5, 11, 16, 21, 26, 29
    // and 52; false for another item.
    bool runObjectDialog(int item, LONG_PTR argument);
    int m_cRef = 0;
    const CAppPreferences& m_prefs;
};
