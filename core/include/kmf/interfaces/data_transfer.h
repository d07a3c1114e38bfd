// What the notification service uses of a document's data exchange: the
// opening and running of an import job (a file opened as a document). The
// data exchange extends the interface after the operations listed, in its
// slot order.
#pragma once

#include "kmf/records/import_job.h"
#include "win/unknwn.h"

// Slots 3-10 belong to the record transfer and are listed without types.
struct IMorDataTransfer : IUnknown {
    STDMETHOD(TransferRecord)(void* record, LONG_PTR value, void* context) PURE;
    STDMETHOD(CreateTransferContext)
    (IUnknown* receiver, IUnknown* styles, void** context, int keepMap, int fetchStyles, int renumber,
     int builtIn) PURE;
    STDMETHOD(CreateContextToDocument)(void** context) PURE;
    STDMETHOD(CreateContextFromDocument)(IUnknown* receiver, void** context) PURE;
    STDMETHOD(CreateMappedContextToDocument)(void** context) PURE;
    STDMETHOD(FreeTransferContext)(void* context) PURE;
    STDMETHOD(SetTransferParameter)(void* context, int code, LONG_PTR value) PURE;
    STDMETHOD(GetCurrentRecord)(void* context, void** record) PURE;
    // Opens a file for reading (flags bit 0: as a document).
    STDMETHOD(OpenImportFile)
    (const void* description, const char* path, IUnknown* progress, tagMorImportJob* job, DWORD flags) PURE;
    STDMETHOD(OpenImportDataObject)
    (const void* description, IUnknown* dataObject, IUnknown* progress, tagMorImportJob* job, void* format) PURE;
    // Inserts what the job reads into the document; closes the job.
    STDMETHOD(RunImport)(tagMorImportJob* job, IUnknown* receiver, LONG_PTR a, LONG_PTR b, LONG_PTR c) PURE;
    // Closes a job that was not run.
    STDMETHOD(CloseImport)(tagMorImportJob* job) PURE;
};
