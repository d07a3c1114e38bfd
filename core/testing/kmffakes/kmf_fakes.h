// What the tests read and steer of the stand-in serving library
// "KmfFakes.dll": the classes that tests name it for through the class
// override (font service and system font provider, document; it also serves
// a unit collection, glyph cache, notification service and a tools add-in
// that declines to be kept) and a probe class
// that no table row names. Tests load it by its full path (KMF_FAKES_PATH).
#pragma once

#include "win/unknwn.h"

// Served by the library only, through plug-in lists or the registry.
KV_GUID(CLSID_KmfFakeProbe, 0x6E1F2A40, 0x3B5C, 0x4D7E, 0x9A, 0x01, 0x5C, 0x2B, 0x7D, 0x11, 0x40, 0x01);
KV_GUID(IID_IKmfFakeProbe, 0x6E1F2A41, 0x3B5C, 0x4D7E, 0x9A, 0x01, 0x5C, 0x2B, 0x7D, 0x11, 0x40, 0x01);

constexpr int kKmfFakeMaxEvents = 64;

struct KmfFakeEvent {
    IUnknown* document;
    int event;
    DWORD threadId;
};

constexpr int kKmfFakeMaxLent = 8;

// A class object that a test lends the library's class table through this
// module: the test names the module for the CLSID with KmfSetClassOverride,
// and the module's DllGetClassObject hands out the lent class object first.
struct KmfLentClass {
    CLSID clsid;
    IClassFactory* factory; // the test's; no reference
};

struct KmfFakeState {
    LONG liveObjects;    // objects and factories of the library alive now
    LONG serverLocks;    // LockServer count
    int refuseUnload;    // DllCanUnloadNow answers S_FALSE while set
    int initializeCalls; // IMorInitialize::Initialize calls
    int providersAdded;  // IMorFontService::AddProvider calls
    int unitInits;       // IMorUnitCollection::Init calls
    int selectionMode3;  // selections switched into state 3
    int documentsCreated;
    int documentsDestroyed;
    int lastRedrawQuality;
    int eventCount;
    KmfFakeEvent events[kKmfFakeMaxEvents];
    int failDocuments; // documents cannot be made while set
    int fontServicesMade;
    int createCalls;     // class factory CreateInstance calls
    IUnknown* lastOuter; // outer object of the last CreateInstance
    IID lastIid;         // interface asked by the last CreateInstance
    int lentCount;
    KmfLentClass lent[kKmfFakeMaxLent];
};

// Exported by KmfFakes.dll (look it up with GetProcAddress).
using KmfFakesStateProc = KmfFakeState* (*)();
#define KMF_FAKES_STATE_PROC "KmfFakesGetState"
