// The handle table of the graphics objects and the thread's last error.
#pragma once

#include <utility>

#include "win/gdi.h"

#include <cstdint>
#include <memory>

#ifndef ERROR_CAN_NOT_COMPLETE
#define ERROR_CAN_NOT_COMPLETE 1003
#endif

namespace kvgdi {

void setLastError(DWORD code);

enum class Kind { Pen, Brush, Bitmap, Region, Font, Palette, Dc, MetaFile, EnhMetaFile };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    uintptr_t handle = 0;
    bool stock = false;
    // Selections holding the object (current and saved DC states). An object
    // deleted while selected stays alive until its last selection goes.
    int uses = 0;
    bool deletePending = false;
};
using ObjectPtr = std::shared_ptr<Object>;

// Adds an object to the table and gives it a fresh handle value (never reused).
uintptr_t addObject(const ObjectPtr& obj);
// The live object of a handle, or null (last error set) when the handle is
// unknown or of another kind.
ObjectPtr lookup(const void* h);
template <class T>
std::shared_ptr<T> lookupAs(const void* h, Kind k)
{
    ObjectPtr o = lookup(h);
    if (!o || o->kind != k) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(std::move(o));
}
// Removes a handle from the table now or, when selected, once deselected.
bool deleteObject(const void* h, bool allowStock);
void retain(const ObjectPtr& obj);
void release(const ObjectPtr& obj);
// Two handles looked up under one lock of the table (null for a handle that
// is none), and retain(in) with release(out) under one: SelectObject's pair,
// called for every object drawn in many drawings.
std::pair<ObjectPtr, ObjectPtr> lookupTwo(const void* a, const void* b);
void retainReleasing(const ObjectPtr& in, const ObjectPtr& out);
int handleCount();

} // namespace kvgdi
