// Item records: a thumbnail owned by its item, layer rows owned by the core
// list, and the indexes past the list's end that find nothing.
#include "galleries/gallery_records.h"

#include "kbl32c.h"

#include <gtest/gtest.h>

namespace {

TEST(GalleryRecords, AClipartItemOwnsItsThumbnail)
{
    ClipartItem item;
    EXPECT_TRUE(item.path.empty());
    EXPECT_EQ(item.image, 0);
    const short first = KBLCreateImage(4, 4, 24), second = KBLCreateImage(4, 4, 24);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    SetClipartImage(item, first);
    SetClipartImage(item, first); // the handle it holds: kept alive
    // The image can still be read, so setting the same handle again did not delete it.
    EXPECT_EQ(KBLWidth(item.image), 4);
    SetClipartImage(item, second);
    EXPECT_EQ(item.image, second);
    // Deleting fails for a handle that no longer exists, which is how the case sees that the item
    // already did it.
    EXPECT_FALSE(KBLDeleteImage(first)) << "the replaced thumbnail was deleted";
    FreeClipartImage(item);
    EXPECT_EQ(item.image, 0);
    EXPECT_FALSE(KBLDeleteImage(second));
    // The handle is 0 by now, so freeing twice does no harm.
    FreeClipartImage(item); // nothing to free
}

TEST(GalleryRecords, LayerRowsAreCopiedReadReplacedAndCleared)
{
    dsDList* list = dsDListCreate();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetLayerRow(list, 0), nullptr);
    SetLayerRow(list, 0, LayerRow{"ghost", 1, 1, 1}); // empty: nothing
    EXPECT_EQ(GetLayerRow(list, 0), nullptr);

    LayerRow back{"Background", 1, 0, 0};
    // The first row has no neighbour to be placed next to, hence the null node.
    dsDListNode* n = AddLayerRow(list, nullptr, 0, back);
    ASSERT_NE(n, nullptr);
    // The list holds a copy, so the row still reads "Background" below.
    back.name = "changed after";
    // With 1 the new row goes after the given node and with 0 before it, which gives Top,
    // Background, Sketch.
    AddLayerRow(list, n, 1, LayerRow{"Sketch", 0, 1, 2});
    AddLayerRow(list, n, 0, LayerRow{"Top", 1, 1, 0});
    ASSERT_NE(GetLayerRow(list, 2), nullptr);
    EXPECT_EQ(GetLayerRow(list, 0)->name, "Top");
    EXPECT_EQ(GetLayerRow(list, 1)->name, "Background");
    EXPECT_EQ(GetLayerRow(list, 2)->name, "Sketch");
    EXPECT_EQ(GetLayerRow(list, 2)->flag, 2);
    EXPECT_EQ(GetLayerRow(list, 3), nullptr) << "past the end";
    EXPECT_EQ(GetLayerRow(list, -1), nullptr);

    SetLayerRow(list, 1, LayerRow{"Paper", 0, 0, 7});
    EXPECT_EQ(GetLayerRow(list, 1)->name, "Paper");
    EXPECT_EQ(GetLayerRow(list, 1)->flag, 7);
    // An index past the end changes nothing and adds no row.
    SetLayerRow(list, 5, LayerRow{"none", 0, 0, 0});
    EXPECT_EQ(GetLayerRow(list, 2)->name, "Sketch");

    ClearLayerRows(list);
    EXPECT_EQ(dsDListFirst(list, nullptr), nullptr);
    // Clearing removes the rows but not the list, so it can be repeated on the empty list, which
    // is then deleted on its own.
    ClearLayerRows(list);
    dsDListDelete(list);
}

} // namespace
