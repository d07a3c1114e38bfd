// The controls' style drops and drags through the style drop target and
// the drag starters.
#include "galleries/control_styles.h"

#include "galleries/presets.h"

#include "galleries/style_drag.h"

#include <new>

namespace {

// A control's drop target: each kind's operation hands the value on.
class CControlDropTarget final : public CStyleDropTarget {
public:
    // The receiver is not owned and must stay alive until revokeDrop.
    explicit CControlDropTarget(CControlStyleDrop* receiver) : m_receiver(receiver) {}
    int OnDropColor(CColor* colour, int* noColor, POINTL* point, const char*) override
    {
        m_receiver->OnDropColorAt(*colour, *noColor ? TRUE : FALSE, POINT{point->x, point->y});
        return 1;
    }
    DWORD GetDropEffect(POINTL* point, DWORD keys) override
    {
        // The base class works out its effect first and the receiver has the last word, as its
        // result is what the drag gets.
        return m_receiver->OnDragOver(POINT{point->x, point->y}, CStyleDropTarget::GetDropEffect(point, keys));
    }
    STDMETHODIMP DragLeave() override
    {
        m_receiver->OnDragLeave();
        return CStyleDropTarget::DragLeave();
    }
    int OnDropFill(CFillValue* fill, POINTL*, const char*) override
    {
        // Fills and transparencies share one value type and one receiver method; only the flag
        // tells them apart.
        m_receiver->OnDropFill(*fill, FALSE);
        return 1;
    }
    int OnDropTransparency(CFillValue* fill, POINTL*, const char*) override
    {
        m_receiver->OnDropFill(*fill, TRUE);
        return 1;
    }
    int OnDropPen(CLineValue* pen, POINTL*, const char*) override
    {
        m_receiver->OnDropPen(*pen);
        return 0;
    }
    int OnDropShadow(CShadowValue* shadow, POINTL*, const char*) override
    {
        m_receiver->OnDropShadow(*shadow);
        return 0;
    }

private:
    CControlStyleDrop* m_receiver;
};

void* registerDrop(HWND window, UINT mask, CControlStyleDrop* receiver)
{
    if (!window || !receiver) return nullptr;
    // Failure to allocate or register ends in null instead of an exception, and a target that did
    // not register is deleted here, so the caller has something to revoke only when the result is
    // not null.
    auto* target = new (std::nothrow) CControlDropTarget(receiver);
    if (!target) return nullptr;
    if (FAILED(target->Register(window, mask))) {
        delete target;
        return nullptr;
    }
    return target;
}

void revokeDrop(void* registration)
{
    // Must be a pointer that registerDrop returned, since the cast is unchecked. Revoking comes
    // before the delete, so that no drag can call a target that is gone.
    auto* target = static_cast<CControlDropTarget*>(registration);
    if (!target) return;
    target->Revoke();
    delete target;
}

// A preview button's corner: the Styles page asks for a name and keeps it.
void addPreset(int kind, const void* value)
{
    CPresetsGalleryView* view = PresetsView();
    if (!view || !value) return;
    // The kind alone decides how the untyped value is cast, so it must match what the caller
    // passes; an unknown kind does nothing.
    switch (kind) {
    case STYLEVALUE_FILL: view->AddFillStyle(static_cast<const CFillValue*>(value)); break;
    case STYLEVALUE_TRANSPARENCY: view->AddTransparencyStyle(static_cast<const CFillValue*>(value)); break;
    case STYLEVALUE_PEN: view->AddPenStyle(static_cast<const CLineValue*>(value)); break;
    case STYLEVALUE_SHADOW: view->AddShadowStyle(static_cast<const CShadowValue*>(value)); break;
    default: break;
    }
}

// Filled by position, so the entries must keep the order of the struct's fields.
const ControlStyleServices kServices{sizeof(ControlStyleServices),
                                     registerDrop,
                                     revokeDrop,
                                     DragColor,
                                     DragFillStyle,
                                     DragPenStyle,
                                     DragShadowStyle,
                                     addPreset};

} // namespace

const ControlStyleServices* GalleryControlStyleServices()
{
    return &kServices;
}
