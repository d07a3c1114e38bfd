// A document with the real undo manager installed through the document's
// links, and a record that logs its calls.
#pragma once

#include "doc_links.h"
#include "kmf/document/doc_page.h"
#include "object_holder.h"
#include "real_documents.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/internal/document/link_installers.h"
#include "undo_manager.h"
#include "undo_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace undo_test {

// Gives the undo tests a ready document, its manager and model, and a log of what happens to
// records. SetUp installs the links before it creates the document, because the manager it asks
// for comes through them. Tests drive the history through undo, count its groups through manager
// and read log for the order of calls. Records only borrow the log, so TearDown releases manager
// and document while the log still exists.
class LogRecord final : public kmf::undo::CUndoRecord {
public:
    LogRecord(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    ~LogRecord() override { m_log->push_back("free " + m_name); }
    STDMETHODIMP Undo(RECT*, IUnknown*) override
    {
        m_log->push_back("undo " + m_name);
        return S_OK;
    }
    STDMETHODIMP Redo(RECT*, IUnknown*) override
    {
        m_log->push_back("redo " + m_name);
        return S_OK;
    }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

class UndoFixture : public testing::Test {
protected:
    void SetUp() override
    {
        kmf::undo::InstallUndoLinks();
        doc = test_docs::NewDocument(pageCount);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetUndoManager(&undo), S_OK);
        // Borrows the reference held by undo; TearDown releases only that one.
        manager = dynamic_cast<kmf::undo::CUndoManager*>(undo);
        ASSERT_NE(manager, nullptr);
        model = test_docs::ModelOf(doc);
        // A later IsDirty of 1 then comes from the test's own steps.
        model->SetDirty(0);
    }
    void TearDown() override
    {
        if (undo) undo->Release();
        if (doc) {
            // Release returns the count left, so 0 shows that nothing still holds the document.
            EXPECT_EQ(doc->Release(), 0u);
        }
        kmf::InstallDocLinks(nullptr);
    }
    HRESULT Add(const std::string& name)
    {
        LogRecord* record = new LogRecord(&log, name);
        // Held across the call: a record the manager refuses or drops is freed by the Release
        // below, which logs its "free" line.
        record->AddRef();
        const HRESULT hr = undo->AddRecord(record);
        record->Release();
        return hr;
    }
    // One closed step of the given records.
    void Step(const char* name, std::initializer_list<std::string> records)
    {
        ASSERT_EQ(undo->StartTracking(name), S_OK);
        for (const std::string& r : records) ASSERT_EQ(Add(r), S_OK);
        ASSERT_EQ(undo->StopTracking(), S_OK);
    }
    std::string UndoName()
    {
        char* name = nullptr;
        if (undo->GetUndoName(&name) != S_OK) return "<none>";
        return name ? name : "<null>";
    }
    std::string RedoName()
    {
        char* name = nullptr;
        if (undo->GetRedoName(&name) != S_OK) return "<none>";
        return name ? name : "<null>";
    }

    ULONG pageCount = 3;
    IMorDocument* doc = nullptr;
    IMorUndoManager* undo = nullptr;
    kmf::undo::CUndoManager* manager = nullptr;
    CKWDoc* model = nullptr;
    std::vector<std::string> log;
};

} // namespace undo_test
