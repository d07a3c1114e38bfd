// IMorToolAddIn: a tool add-in, built into a serving library or a tool
// plug-in, that gives standard-shape creation tools and Tools-menu entries.
#pragma once

#include "win/unknwn.h"

struct IMorNotificationService;

struct IMorToolAddIn : IUnknown {
    // *decline nonzero: the add-in asks not to be kept.
    STDMETHOD(Init)(IMorNotificationService* service, int* outValue, int* decline) PURE;
    STDMETHOD(Done)(IMorNotificationService* service) PURE;
    STDMETHOD(SetShortcutTable)(IUnknown* table) PURE;
    // 1 when nothing was done.
    STDMETHOD(CreateTools)(IUnknown* host, int* outValue) PURE;
    STDMETHOD_(int, GetStdShapeToolCount)() PURE;
    STDMETHOD(GetStdShapeToolInfo)(int index, HBITMAP* bitmap, const char** name) PURE;
    // 0 when the add-in knows the shape.
    STDMETHOD(GetStdShapeIndex)(int* index, REFCLSID shape) PURE;
    STDMETHOD(StartStdShapeCreateTool)(IUnknown* host, int index, LONG_PTR b, LONG_PTR c, int* outValue) PURE;
    STDMETHOD_(int, GetToolsMenuCount)() PURE;
    STDMETHOD(GetToolsMenuInfo)(int index, const char** text, int* state) PURE;
    STDMETHOD(StartToolsMenu)(int index) PURE;
};
