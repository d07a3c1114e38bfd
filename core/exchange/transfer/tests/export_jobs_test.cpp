// Export jobs over a scripted working filter: the order of the filter's
// steps, the target written beside the old file and replacing it only when
// the job ended well, the release of everything a failed opening made.
#include <gtest/gtest.h>
#include "kv_test_scratch.h"

#include "fake_working_filter.h"
#include "kmf/guids.h"
#include "kmf/records/objects.h"
#include "lend_class.h"
#include "stream_test_util.h"
#include "transfer_test_util.h"

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace stream_test;

namespace {

// Runs export jobs from opening to closing against a scripted filter, lent to the library under
// this class id. The factory and the test share one script: a test sets the results it wants
// before opening the job, then reads back the calls made, the records received and the objects
// still alive. The scratch folder starts with one file holding "old", so the file's content and
// the number of files show whether the target was replaced and whether anything was left beside
// it.
KV_GUID(CLSID_TestExportFilter, 0x3D1C7A10, 0x77A2, 0x4E61, 0x8B, 0x11, 0x20, 0x31, 0x42, 0x53, 0x64, 0x75);
// Differs from the id above in the first field and is lent by no test, so creating it must fail.
KV_GUID(CLSID_Nobody, 0x3D1C7A11, 0x77A2, 0x4E61, 0x8B, 0x11, 0x20, 0x31, 0x42, 0x53, 0x64, 0x75);

std::string ReadFile(const std::string& path)
{
    // Binary, so the bytes compare exactly; a missing file reads as an empty string, which cannot
    // pass for "old".
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Skips the entries "." and ".." but counts a hidden name such as ".tmp", so a temporary file of
// that kind beside the target would raise the 1 the tests expect. A folder that cannot be opened
// counts 0.
int FilesIn(const std::string& folder)
{
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.')) ++n;
        closedir(d);
    }
    return n;
}

class ExportJobs : public transfer_test::TransferFixture {
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        // Has to be paired with the KmfReturnClass in TearDown, since the factory lent here dies
        // with the fixture.
        ASSERT_TRUE(KmfLendClass(KMF_LEND_CLASS_PATH, CLSID_TestExportFilter, &factory));
        std::string pattern = (KvTestScratch() / "kexport-jobs-XXXXXX").string();
        // mkdtemp writes the real name over the X characters, so it needs the string's own buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        target = folder + "/picture.kmf";
        // The unnamed stream closes at the end of the statement, so "old" is on disk before the
        // test begins.
        std::ofstream(target) << "old";
    }
    void TearDown() override
    {
        KmfReturnClass(KMF_LEND_CLASS_PATH, CLSID_TestExportFilter);
        ::unlink(target.c_str());
        ::rmdir(folder.c_str());
        // The leak check for each test of this fixture, made after the job was closed or failed to
        // open.
        EXPECT_EQ(script.live, 0);
        TransferFixture::TearDown();
    }
    HRESULT Open(tagMorExportJob* job, BOOL untranslated = FALSE)
    {
        // 7 and the two addresses are markers that the first test looks for in the script. The
        // null progress makes OpenExport create its own control.
        return transfer->OpenExportFile(CLSID_TestExportFilter, &filterData, target.c_str(), nullptr, job, 7, &data,
                                        untranslated);
    }

    FakeFilterScript script;
    // Built on the script's address, so a test that wants a fresh script assigns to it in place.
    FakeFilterFactory factory{&script};
    int filterData = 0;
    int data = 0;
    std::string folder;
    std::string target;
};

TEST_F(ExportJobs, AJobFeedsTheFilterAndReplacesTheTargetWhenClosed)
{
    // Left uninitialised on purpose: opening clears the job before it fills it.
    tagMorExportJob job;
    ASSERT_EQ(Open(&job), S_OK);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"BeginWrite", "PrepareWrite", "GetReceiver"}));
    EXPECT_EQ(script.beginCount, 7);
    EXPECT_EQ(script.beginData, &data);
    EXPECT_EQ(script.prepareData, &filterData);
    EXPECT_EQ(script.sourceKind, KMF_SOURCE_STREAM);
    ASSERT_NE(job.transferContext, nullptr);
    Bytes rect = RectRecord(0, 0, 10, 10);
    ASSERT_EQ(transfer->TransferRecord(rect.head(), 0, job.transferContext), S_OK);
    // Until the job ends, the old file stands, and the new one has no name
    // in the folder.
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(FilesIn(folder), 1);
    ASSERT_EQ(transfer->CloseExportInterface(&job), S_OK);
    EXPECT_EQ(script.calls.back(), "EndWrite");
    // The file holds this one record and nothing else.
    EXPECT_EQ(ReadFile(target), std::string(reinterpret_cast<const char*>(rect.data()), rect.size));
    EXPECT_EQ(FilesIn(folder), 1);
    EXPECT_EQ(job.filter, nullptr);
}

TEST_F(ExportJobs, ARecordThatFailedLeavesTheOldFile)
{
    // Index 0 makes the first record fail. EndWrite still succeeds, so the E_FAIL on closing comes
    // from the context's failure alone.
    script.receiverFailAt = 0;
    tagMorExportJob job;
    ASSERT_EQ(Open(&job), S_OK);
    Bytes rect = RectRecord(0, 0, 10, 10);
    EXPECT_EQ(transfer->TransferRecord(rect.head(), 0, job.transferContext), E_FAIL);
    EXPECT_EQ(transfer->CloseExport(&job), E_FAIL);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(FilesIn(folder), 1);
}

TEST_F(ExportJobs, AFilterThatCannotFinishLeavesTheOldFile)
{
    script.endWrite = E_ACCESSDENIED;
    tagMorExportJob job;
    ASSERT_EQ(Open(&job), S_OK);
    // The filter's own error comes back, not the general E_FAIL.
    EXPECT_EQ(transfer->CloseExport(&job), E_ACCESSDENIED);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(FilesIn(folder), 1);
}

TEST_F(ExportJobs, EveryFailingOpeningStepGivesBackWhatWasMade)
{
    struct Case {
        const char* name;
        HRESULT FakeFilterScript::*step;
        std::vector<std::string> calls;
    };
    // Only the first case lacks Close: when BeginWrite fails there is no write to close.
    const Case cases[] = {
        {"begin", &FakeFilterScript::beginWrite, {"BeginWrite"}},
        {"prepare", &FakeFilterScript::prepareWrite, {"BeginWrite", "PrepareWrite", "Close"}},
        {"receiver", &FakeFilterScript::getReceiver, {"BeginWrite", "PrepareWrite", "GetReceiver", "Close"}},
    };
    for (const Case& c : cases) {
        script = FakeFilterScript{};
        script.*c.step = E_ACCESSDENIED;
        tagMorExportJob job;
        // Filled with junk, so the null pointers checked below prove that the failed opening
        // cleared the job.
        std::memset(&job, 0xAB, sizeof job);
        EXPECT_EQ(Open(&job), E_ACCESSDENIED) << c.name;
        EXPECT_EQ(script.calls, c.calls) << c.name;
        EXPECT_EQ(job.filter, nullptr) << c.name;
        EXPECT_EQ(job.transferContext, nullptr) << c.name;
        EXPECT_EQ(script.live, 0) << c.name;
        EXPECT_EQ(FilesIn(folder), 1) << c.name;
        EXPECT_EQ(ReadFile(target), "old") << c.name;
    }
}

TEST_F(ExportJobs, AnUntranslatedJobPassesTheSendersIds)
{
    tagMorExportJob job;
    ASSERT_EQ(Open(&job, TRUE), S_OK);
    // 4242 names no style made here; a translating context would have to find it, while this one
    // passes it through.
    Bytes rect = RectRecord(0, 0, 10, 10, {{4242, STYLEKIND_FILL}});
    rect.head()->nRecordId = 17;
    ASSERT_EQ(transfer->TransferRecord(rect.head(), 0, job.transferContext), S_OK);
    ASSERT_EQ(script.received.size(), 1u);
    LONG ref = 0;
    // The caller's header gives the offset, since the received copy has the same layout.
    std::memcpy(&ref, script.received[0].data() + rect.head()->dwRefIds, sizeof ref);
    EXPECT_EQ(ref, 4242);
    EXPECT_EQ(transfer->SetTransferParameter(job.transferContext, 104, 1), S_OK);
    EXPECT_EQ(script.receiverParameters, (std::vector<std::pair<int, LONG_PTR>>{{104, 1}}));
    EXPECT_EQ(transfer->CloseExport(&job), S_OK);
}

TEST_F(ExportJobs, AJobOnAnInterfaceGivesTheFilterThatInterface)
{
    transfer_test::RecordingReceiver object;
    tagMorExportJob job;
    ASSERT_EQ(transfer->OpenExportInterface(CLSID_TestExportFilter, nullptr, &object, nullptr, &job, 0, nullptr, FALSE),
              S_OK);
    EXPECT_EQ(script.sourceKind, KMF_SOURCE_INTERFACE);
    EXPECT_GT(object.refs, 0);
    EXPECT_EQ(transfer->CloseExportInterface(&job), S_OK);
    // The job's references to the target end with the close.
    EXPECT_EQ(object.refs, 0);
    EXPECT_EQ(transfer->OpenExportInterface(CLSID_TestExportFilter, nullptr, nullptr, nullptr, &job, 0, nullptr, FALSE),
              E_INVALIDARG);
}

TEST_F(ExportJobs, AnUnknownFilterClassOpensNothing)
{
    tagMorExportJob job;
    // The class fails after the target's source was made, so the count of 1 shows that the
    // unfinished file went with it.
    EXPECT_EQ(transfer->OpenExportFile(CLSID_Nobody, nullptr, target.c_str(), nullptr, &job, 0, nullptr, FALSE),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(FilesIn(folder), 1);
}

} // namespace
