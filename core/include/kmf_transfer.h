// What the notification service uses of a document's layers and data
// exchange: the layer interface and the opening and running of an import job
// (a file opened as a document). The owning parts extend these interfaces
// after the operations listed, in their slot order.
#pragma once

#include "kmf_guids.h"
#include "win/unknwn.h"

KV_GUID(IID_IMorVirtualLayers, 0x99CB262C, 0x0709, 0x11D0, 0x94, 0x6A, 0x00, 0x00, 0x44, 0x05, 0x0E, 0x60);

struct IMorVirtualLayers : IUnknown {
    STDMETHOD(GetActiveLayer)(int* layer) PURE;
    // write 0 reads, 1 writes; codes 1 visible, 3 locked.
    STDMETHOD(LayerParams)(int write, int layer, const int* codes, LONG_PTR* values, int count) PURE;
    STDMETHOD(SetActiveLayer)(int layer) PURE;
};

// An import job (the load record of a file opened as a document): a
// caller-owned record, cleared by the opening.
struct tagMorImportJob {
    IUnknown* filter;
    IUnknown* progress;
    void* source[2];
    void* filterContext;
    DWORD stateWord;  // 0x100 keep the position, 0x20000 no placement
    int layer;        // the insertion fields, from here to filterValues
    int page;
    int multiPage;
    int value;
    LONG_PTR filterValues[2];
    int positioned;
    RECT placement;
    int noPoint;
    RECT area;
    int scale[2];
};

#define IMPORT_STATE_KEEP_POSITION 0x100u
#define IMPORT_STATE_NO_PLACEMENT 0x20000u
#define IMPORT_OPEN_AS_DOCUMENT 1u

// Slots 3-10 belong to the record transfer and are listed without types.
struct IMorDataTransfer : IUnknown {
    STDMETHOD(TransferRecord)(void* record, LONG_PTR value, void* context) PURE;
    STDMETHOD(CreateTransferContext)(IUnknown* receiver, IUnknown* styles, void** context, int keepMap,
                                     int fetchStyles, int renumber, int builtIn) PURE;
    STDMETHOD(CreateContextToDocument)(void** context) PURE;
    STDMETHOD(CreateContextFromDocument)(IUnknown* receiver, void** context) PURE;
    STDMETHOD(CreateMappedContextToDocument)(void** context) PURE;
    STDMETHOD(FreeTransferContext)(void* context) PURE;
    STDMETHOD(SetTransferParameter)(void* context, int code, LONG_PTR value) PURE;
    STDMETHOD(GetCurrentRecord)(void* context, void** record) PURE;
    // Opens a file for reading (flags bit 0: as a document).
    STDMETHOD(OpenImportFile)(const void* description, const char* path, IUnknown* progress, tagMorImportJob* job,
                              DWORD flags) PURE;
    STDMETHOD(OpenImportDataObject)(const void* description, IUnknown* dataObject, IUnknown* progress,
                                    tagMorImportJob* job, void* format) PURE;
    // Inserts what the job reads into the document; closes the job.
    STDMETHOD(RunImport)(tagMorImportJob* job, IUnknown* receiver, LONG_PTR a, LONG_PTR b, LONG_PTR c) PURE;
    // Closes a job that was not run.
    STDMETHOD(CloseImport)(tagMorImportJob* job) PURE;
};
