// A graphic object's pen as the geometry kernel takes it.
#include "pen_pack.h"

#include "kmf/internal/document/graphic_object.h"

tagPenStylePack* CGraphicObject::GetPenPack(LONG id, kmf::kinds::PenPack* pack)
{
    if (!pack) return nullptr;
    kmf::kinds::StyleTableRef styles(StyleTable());
    return pack->Fill(kmf::kinds::PenPartsOf(styles.get(), id));
}
