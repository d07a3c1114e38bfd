// The data object behind a filter source that is another program's clipboard or drop.
#include "data_source.h"

namespace iepack {

IDataObject* DataObjectOfSource(const tagMorFilterSource* source)
{
    if (!source || source->kind != KMF_SOURCE_INTERFACE || !source->data) return nullptr;
    IDataObject* data = nullptr;
    auto* object = static_cast<IUnknown*>(source->data);
    if (FAILED(object->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)))) return nullptr;
    return data;
}

} // namespace iepack
