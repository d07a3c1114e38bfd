// The OLE clipboard and drag-and-drop (libkvole.so, loaded as "ole32.dll"
// together with the object model it builds on).
//
// The OLE clipboard puts a data object on the window layer's clipboard: each
// of its formats is promised there and rendered from the object when a
// program (this one or another, through the desktop's MIME types of
// win/clipboard_mime.h) asks for it. OleFlushClipboard renders every format
// and lets the object go, so that the data outlives it.
//
// Drag-and-drop runs over the desktop's drag-and-drop: DoDragDrop offers a
// data object's formats as MIME types made on request (a drawing or style
// file described by "FileGroupDescriptor" and "FileContents" is also offered
// as text/uri-list, the file written into a private folder when the target
// asks); RegisterDragDrop makes a window's drop target receive the drags
// that pass over it, with the dragged data as a data object. Drags and
// drops happen on the GUI thread.
#pragma once

#include "win/data_object.h"
#include "win/types.h"

#ifndef KV_OLE_API
#define KV_OLE_API KV_EXPORT
#endif

// The Alt key in the key state of a drag.
#define MK_ALT 0x0020

KV_EXTERN_C
{
    // data null: takes this process's object off the clipboard. Otherwise
    // the object (one reference kept) replaces what the clipboard held.
    // CLIPBRD_E_CANT_OPEN when the clipboard is open elsewhere,
    // CLIPBRD_E_CANT_SET when a format cannot be promised.
    KV_OLE_API HRESULT WINAPI OleSetClipboard(IDataObject * data);
    // A data object over what the clipboard holds now (whoever put it
    // there); its data are copies the receiver owns.
    KV_OLE_API HRESULT WINAPI OleGetClipboard(IDataObject * *out);
    // Renders every format of the object set here and releases it; S_OK
    // also when there is none.
    KV_OLE_API HRESULT WINAPI OleFlushClipboard();
    // S_OK when data is the object the clipboard holds, else S_FALSE.
    KV_OLE_API HRESULT WINAPI OleIsCurrentClipboard(IDataObject * data);
    // A copy of a clipboard handle of that format (a global block, a
    // METAFILEPICT block with its metafile, an enhanced metafile, a bitmap);
    // null when it cannot be made. flags are the GlobalAlloc flags of a new
    // block (0: movable).
    KV_OLE_API HANDLE WINAPI OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT flags);

    // Drags data until the source's user drops or cancels: DRAGDROP_S_DROP
    // with the target's effect, or DRAGDROP_S_CANCEL with DROPEFFECT_NONE.
    // E_UNEXPECTED away from the GUI thread.
    KV_OLE_API HRESULT WINAPI DoDragDrop(IDataObject * data, IDropSource * source, DWORD allowed, DWORD * effect);
    KV_OLE_API HRESULT WINAPI RegisterDragDrop(HWND window, IDropTarget * target);
    KV_OLE_API HRESULT WINAPI RevokeDragDrop(HWND window);
}
