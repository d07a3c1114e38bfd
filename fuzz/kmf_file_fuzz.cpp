// Native drawing files come from disks, mail and other users: any bytes
// must be refused with one of the reader's errors or read into the
// document. The input is tried as it is, and once more with its checksum
// made right, so that the records behind the checksum are reached too. A
// drawing that was read writes a record stream that reads back to the same
// stream.
// The reader runs over the document's own objects with the classes it needs
// installed, as the core library installs them, and nothing else of it
// (the tests' real documents, core/testing/documents).
#include "iekmf40.h"
#include "kmf/document/record_stream.h"
#include "kmf/interfaces/document.h"
#include "real_documents.h"
#include "test_records.h"
#include "win/com.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

[[noreturn]] void Fail(const char* why, HRESULT hr = S_OK)
{
    std::fprintf(stderr, "kmf_file: %s (%08x)\n", why, static_cast<unsigned>(hr));
    std::abort();
}

IMorDocument* NewDocument()
{
    static const bool installed = test_docs::InstallDocumentClasses();
    if (!installed) Fail("the classes were refused");
    IMorDocument* doc = test_docs::NewDocument(0);
    if (!doc) Fail("no document");
    return doc;
}

bool KnownResult(HRESULT hr)
{
    return hr == S_OK || hr == KMFFILE_E_NOT_NATIVE || hr == KMFFILE_E_VERSION || hr == KMFFILE_E_TRUNCATED ||
           hr == KMFFILE_E_CHECKSUM || hr == KMFFILE_E_RECORD || hr == KMFFILE_E_CONTENT || hr == KMFFILE_E_TOO_LARGE ||
           hr == E_OUTOFMEMORY;
}

void Try(const unsigned char* data, size_t size)
{
    IMorDocument* doc = NewDocument();
    const HRESULT hr = KmfFileLoadBytes(doc, data, size);
    if (!KnownResult(hr)) Fail("a result of no meaning", hr);
    // A refusal of the container comes before the document is touched.
    if (KmfFileCheck(data, size) != (hr == KMFFILE_E_CONTENT || hr == E_OUTOFMEMORY ? S_OK : hr))
        Fail("the check and the load disagree", hr);
    if (hr == S_OK) {
        test_docs::CollectingSink first;
        const HRESULT written = ExportDocumentRecords(&first, nullptr, doc);
        if (FAILED(written)) Fail("a drawing that was read cannot be written", written);
        IMorDocument* again = NewDocument();
        IMorRecordSink* reader = nullptr;
        if (FAILED(KmfCreateRecordReader(again, RECORDREADER_WHOLE_DOCUMENT, &reader))) Fail("no reader");
        for (const test_docs::Record& r : first.records) {
            const HRESULT read = KmfReadRecord(reader, r.data(), r.size);
            if (FAILED(read)) Fail("a written record cannot be read", read);
        }
        if (FAILED(KmfFinishRecordReader(reader))) Fail("the reader did not finish");
        test_docs::CollectingSink second;
        if (FAILED(ExportDocumentRecords(&second, nullptr, again))) Fail("the second drawing cannot be written");
        if (second.records != first.records) Fail("the stream changed on its way through a document");
        again->Release();
    }
    doc->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) return 0;
    Try(data, size);
    if (size >= kKmfHeaderSize + kKmfTrailerSize) {
        std::vector<unsigned char> fixed(data, data + size);
        const auto crc = static_cast<std::uint32_t>(crc32_z(0, fixed.data(), size - 4));
        for (int i = 0; i < 4; ++i) fixed[size - 4 + i] = static_cast<unsigned char>(crc >> (8 * i));
        Try(fixed.data(), fixed.size());
    }
    return 0;
}
