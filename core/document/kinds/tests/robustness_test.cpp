// Every kind's SetData against damaged copies of real records of every
// kind: each record cut short at every length and each of its words set to
// values that break sizes, counts and offsets. A reader may refuse or
// accept what it gets; it must never read outside the record (the test runs
// under the memory checkers) and an object must still write a record that
// it reads back unchanged; an accepted table draws its cell texts.
#include "kinds_test_util.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include "kmf/document/table_data.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "recording_draw_context.h"

namespace kinds_test {
namespace {

const CLSID* const kClasses[] = {
    &CLSID_CRectObject,  &CLSID_CEllipseObject,  &CLSID_CStarObject,  &CLSID_CCurveObject, &CLSID_CBitmapObject,
    &CLSID_CGroupObject, &CLSID_CGroupEndObject, &CLSID_CBlendObject, &CLSID_CTableObject, &CLSID_CTextObject};

class Robustness : public KindsTest {
protected:
    // One real record of each kind, as the objects write them.
    std::vector<Bytes> Seeds()
    {
        std::vector<Bytes> seeds;
        POINT box[4];
        Box(box, 0, 0, 1000, 500);
        auto own = [&](REFCLSID clsid, Bytes record) {
            IMorObject* object = New(clsid);
            EXPECT_EQ(SUCCEEDED(object->SetData(record.head())), true);
            seeds.push_back(DataOf(object));
        };
        Bytes rect = ObjectRecord(OBJREC_RECTANGLE, 76, 0, {{fill, 1}, {pen, 2}});
        PutFrame(rect, 1000, 500, box);
        rect.at<DWORD>(68) = 2;
        rect.at<float>(72) = 0.5f;
        own(CLSID_CRectObject, rect);
        seeds.push_back(DataOf(made.back(), OBJREC_OUTLINE));
        Bytes ellipse = ObjectRecord(OBJREC_ELLIPSE, 80, 0, {{fill, 1}});
        PutFrame(ellipse, 1000, 500, box);
        ellipse.at<float>(72) = 1.0f;
        own(CLSID_CEllipseObject, ellipse);
        Bytes star = ObjectRecord(OBJREC_POLYGON, 80, 0, {{pen, 2}});
        PutFrame(star, 1000, 500, box);
        star.at<LONG>(72) = 5;
        star.at<float>(76) = 0.4f;
        own(CLSID_CStarObject, star);
        seeds.push_back(star);
        own(CLSID_CBitmapObject, [&] {
            Bytes b = ObjectRecord(OBJREC_BITMAP, 68, 0, {{fill, 5}});
            PutFrame(b, 1000, 500, box);
            return b;
        }());
        own(CLSID_CGroupObject, ObjectRecord(OBJREC_GROUP, 28, 0, {{-1, 3}}));
        own(CLSID_CGroupEndObject, ObjectRecord(OBJREC_GROUP_END, 28, 0));
        Bytes blend = ObjectRecord(OBJREC_BLEND, 28, 40, {{-1, 4}});
        const tagMORBLENDDATA head{40, 0, 1, BLENDDATA_STOPS, 5, 0.25f};
        std::memcpy(blend.data() + 28, &head, sizeof head);
        own(CLSID_CBlendObject, blend);
        tagMORTABLEDATA* block = tableAlloc(2, 2);
        for (DWORD i = 0; i < 4; ++i) *tableLine(block, i) = {i < 2 ? TABLELINE_ROW : TABLELINE_COLUMN, pen, 1.0f};
        for (DWORD r = 0; r < 2; ++r)
            for (DWORD c = 0; c < 2; ++c) *tableCell(block, r, c) = {16, fill, -1, pen, -1};
        // Cell texts: one to draw, one blank, one id naming a pen.
        tableCell(block, 0, 0)->nText = TextDataStyle(doc.styles, u"ab");
        tableCell(block, 0, 1)->nText = TextDataStyle(doc.styles, u" ");
        tableCell(block, 1, 1)->nText = pen;
        Bytes table = ObjectRecord(OBJREC_TABLE, 68, block->cbSize, {{fill, 1}});
        PutFrame(table, 1000, 500, box);
        std::memcpy(table.data() + 68, block, block->cbSize);
        tableFree(block);
        own(CLSID_CTableObject, table);
        // A text object's record carries its base line as a mega pack.
        tagMEGAPACK* path = mpplMegaPackAlloc(1, 3);
        mpplMegaPackAlloc_AssignPline(path, 0, 3);
        POINT* pts = mpplMegaPackLinePoints(path, 0);
        INT* types = mpplMegaPackLineTypes(path, 0);
        pts[0] = {0, 0};
        pts[1] = {500, 100};
        pts[2] = {1000, 0};
        types[0] = MPT_LINE;
        types[1] = MPT_LINE;
        types[2] = MPT_END;
        Bytes text = ObjectRecord(OBJREC_TEXT, 72, path->cbSize, {{-1, 6}});
        PutFrame(text, 1000, 500, box);
        text.at<DWORD>(68) = 0xA0000000u;
        std::memcpy(text.data() + 72, path, path->cbSize);
        mpplMegaPackFree(path);
        own(CLSID_CTextObject, text);
        seeds.push_back(DataOf(made.back(), OBJREC_OUTLINE));
        return seeds;
    }
    void Feed(const Bytes& record)
    {
        for (const CLSID* clsid : kClasses) {
            IMorObject* object = New(*clsid);
            const HRESULT hr = object->SetData(record.head());
            DWORD size = 0;
            if (SUCCEEDED(hr) && object->GetDataSize(0, &size, FALSE) == S_OK) {
                // What was accepted writes a record that reads back the same.
                const Bytes written = DataOf(object);
                IMorObject* again = New(*clsid);
                ASSERT_TRUE(SUCCEEDED(again->SetData(written.head())));
                EXPECT_TRUE(DataOf(again) == written);
                // A table draws every cell text its accepted block names.
                if (*clsid == CLSID_CTableObject) {
                    kmf_fake_draw::RecordingDrawContext dc;
                    dc.styles = doc.styles;
                    EXPECT_EQ(object->Draw(&dc), S_OK);
                }
            }
        }
        // Keep the number of live test objects small.
        for (IMorObject* object : made) object->Release();
        made.clear();
    }
};

TEST_F(Robustness, DamagedRecordsOfEveryKind)
{
    const std::vector<Bytes> seeds = Seeds();
    // The object records fuzz target's seeds are these records: written
    // into the folder named when asked.
    if (const char* folder = std::getenv("KV_WRITE_OBJECT_SEEDS"))
        for (size_t i = 0; i < seeds.size(); ++i) {
            const std::string name = std::string(folder) + "/kind" + std::to_string(seeds[i].head()->dwKind & 0xFFFF) +
                                     "_" + std::to_string(i) + ".bin";
            std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(seeds[i].data()), seeds[i].size);
        }
    for (IMorObject* object : made) object->Release();
    made.clear();
    ASSERT_EQ(seeds.size(), 12u);
    const DWORD values[] = {0, 1, 3, 27, 28, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u};
    for (const Bytes& seed : seeds) {
        SCOPED_TRACE(testing::Message() << "kind " << (seed.head()->dwKind & 0xFFFF));
        // Cut short: the size word tells the truth about a shorter buffer.
        for (UINT n = 0; n < seed.size; ++n) {
            Bytes cut(n < 4 ? 4 : n);
            std::memcpy(cut.data(), seed.data(), n);
            cut.head()->cbSize = n;
            Feed(cut);
        }
        // Each word broken in turn (the kind word kept, so that the record
        // reaches its own reader).
        for (UINT word = 0; word * 4 < seed.size; ++word) {
            if (word == 1) continue;
            for (const DWORD value : values) {
                Bytes broken = seed;
                broken.at<DWORD>(4 * word) = value;
                if (word == 0 && value > seed.size) continue; // a size word beyond the buffer lies by definition
                Feed(broken);
            }
        }
    }
}

} // namespace
} // namespace kinds_test
