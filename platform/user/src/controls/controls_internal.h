// What the control classes share: their window procedures (registered in
// classes.cpp) and helpers of the dialog manager and the icon table.
#pragma once

#include "win/commctrl.h"

#include <QImage>

#include <vector>

namespace kvuser {

LRESULT CALLBACK buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK comboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK scrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK treeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK headerProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK trackBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK progressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK upDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK tabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK toolTipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK statusBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK toolBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK dialogClassProc(HWND, UINT, WPARAM, LPARAM);

// The controls of ctl's group in a dialog (from the WS_GROUP control that
// starts it to the one before the next WS_GROUP), in z-order.
std::vector<HWND> radioGroupOf(HWND ctl);

// An image of an image list (null for a stale handle or index), its size,
// and a new list that holds one image.
QImage imageListImage(HIMAGELIST list, int index);
QSize imageListSize(HIMAGELIST list);
HIMAGELIST imageListOf(const QImage& image);

// The image of an icon or cursor handle (null for a stale handle).
QImage iconImage(HICON icon);
// A module's icon or bitmap named by a resource text ("#12", a name).
HICON loadIconResource(HINSTANCE inst, LPCSTR name, int cx, int cy);

} // namespace kvuser
