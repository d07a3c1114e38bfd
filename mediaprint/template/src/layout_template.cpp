// The template object: one object behind the four interfaces.
#include "layout_model.h"

#include "win/kernel.h"
#include "win/printer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace kmeprint {

namespace {

// Keeps a parsed template behind four COM interfaces and lets a program fill, measure, draw and
// print it. Open must succeed first, because nearly everything else works on m_model and fails
// without it. New frames and pictures belong to the model but appear only once MoveToLayer puts
// them in a layer found by FindLayer. Drawing and printing both end in DrawLayoutPage, and m_jobs
// remembers which DCs have a print job running between PrintPage and EndPrintJob.
constexpr HRESULT kNotFound = E_FAIL;

class LayoutTemplate final : public ITemplateFile,
                             public ITemplateDocument,
                             public ITemplateObjects,
                             public ITemplateView {
public:
    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Each interface is a separate base with its own IUnknown, so the casts choose the right
        // subobject. IUnknown is answered through ITemplateFile from whichever interface it is
        // asked, which keeps the COM identity rule that one object has one IUnknown pointer.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITemplateFile))
            *out = static_cast<ITemplateFile*>(this);
        else if (IsEqualIID(riid, IID_ITemplateDocument))
            *out = static_cast<ITemplateDocument*>(this);
        else if (IsEqualIID(riid, IID_ITemplateObjects))
            *out = static_cast<ITemplateObjects*>(this);
        else if (IsEqualIID(riid, IID_ITemplateView))
            *out = static_cast<ITemplateView*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ULONG(++m_refs); }
    ULONG Release() override
    {
        // The count is copied to a local because the object may be gone by the return.
        const ULONG left = ULONG(--m_refs);
        if (left == 0) delete this;
        return left;
    }

    // ITemplateFile
    HRESULT Open(const char* path, DWORD, INT, INT, HWND) override
    {
        if (!path) return E_INVALIDARG;
        std::ifstream in(path, std::ios::binary);
        if (!in) return E_FAIL;
        std::string text;
        char chunk[8192];
        // Stops once the text passes the limit, so an oversized file costs at most one chunk more,
        // and ReadLayout then refuses it by its size.
        while (in && text.size() <= kMaxLayoutBytes) {
            in.read(chunk, sizeof chunk);
            text.append(chunk, size_t(in.gcount()));
        }
        auto model = std::make_unique<LayoutModel>();
        if (!ReadLayout(text.data(), text.size(), model.get(), nullptr)) return E_FAIL;
        // Replaced only after a clean read, so a failed Open keeps the template loaded before. A
        // successful one destroys the old model, and layer and object handles from it must not be
        // used again.
        m_model = std::move(model);
        return S_OK;
    }

    // ITemplateDocument
    HRESULT ResetLayer(const char* name, const char* besides) override
    {
        if (!m_model || !name) return E_FAIL;
        for (const auto& page : m_model->pages) {
            // An existing layer is left alone, contents and flags included.
            if (page->layer(name)) continue;
            auto layer = std::make_unique<LayoutLayer>();
            layer->name = name;
            layer->page = page->number;
            auto at = page->layers.end();
            if (besides) {
                for (auto it = page->layers.begin(); it != page->layers.end(); ++it)
                    if ((*it)->name == besides) at = it;
            }
            // Inserting at the found position puts the new layer before besides and so beneath it
            // when drawn: mask, draw, other becomes mask, draw, bmp, other. Without a match it
            // goes last, on top.
            page->layers.insert(at, std::move(layer));
        }
        return S_OK;
    }

    HRESULT ClearLayer(const char* name) override
    {
        if (!m_model || !name) return E_FAIL;
        for (const auto& page : m_model->pages)
            if (LayoutLayer* layer = page->layer(name)) removeObjects(layer);
        return S_OK;
    }

    HRESULT SetLayerFlags(const char* name, const INT flags[3]) override
    {
        if (!m_model || !name || !flags) return E_FAIL;
        for (const auto& page : m_model->pages) {
            if (LayoutLayer* layer = page->layer(name)) {
                std::copy(flags, flags + 3, layer->flags);
                // Setting flags also empties the layer, so objects have to be placed after this
                // call.
                removeObjects(layer);
            }
        }
        return S_OK;
    }

    HRESULT GetContext(HTCONTEXT* context, INT) override
    {
        if (!context) return E_POINTER;
        *context = reinterpret_cast<HTCONTEXT>(this);
        // The context is the object's own address plus a count. It takes no COM reference, so a
        // context does not keep the template alive.
        ++m_contexts;
        return S_OK;
    }

    HRESULT ReleaseContext(HTCONTEXT context) override
    {
        if (context != reinterpret_cast<HTCONTEXT>(this) || m_contexts == 0) return E_INVALIDARG;
        --m_contexts;
        return S_OK;
    }

    HRESULT FindLayer(HTLAYER* out, INT page, const char* name) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        LayoutPage* p = m_model ? m_model->page(page) : nullptr;
        LayoutLayer* layer = p && name ? p->layer(name) : nullptr;
        if (!layer) return kNotFound;
        *out = reinterpret_cast<HTLAYER>(layer);
        return S_OK;
    }

    // Prints the requested pages into the DC's job and leaves that job open, so several calls can
    // add to one document until EndPrintJob. A range whose first page lies after its last prints
    // nothing, starts no job and returns S_OK.
    HRESULT PrintPage(HDC dc, const TemplatePrintSettingsA*, const TemplatePrintSettingsB* b,
                      const char* jobName) override
    {
        if (!dc || !m_model || !b) return E_FAIL;
        for (int n = b->firstPage; n <= b->lastPage; ++n) {
            const LayoutPage* page = m_model->page(n);
            // Tested before the job is started, so a wrong first page number leaves no job behind.
            if (!page) return E_INVALIDARG;
            if (!m_jobs.count(dc)) {
                DOCINFOA di{};
                di.cbSize = sizeof di;
                di.lpszDocName = jobName ? jobName : "";
                if (::StartDocA(dc, &di) <= 0) return E_FAIL;
                // From here on the DC counts as busy. If a later step fails the entry stays, and
                // EndPrintJob or the destructor closes the job.
                m_jobs.insert(dc);
            }
            if (::StartPage(dc) <= 0) return E_FAIL;
            // Device pixels of the printable area: the paper's origin lies
            // the unprintable margin up and left of it.
            const double dpiX = ::GetDeviceCaps(dc, LOGPIXELSX), dpiY = ::GetDeviceCaps(dc, LOGPIXELSY);
            const double offX = ::GetDeviceCaps(dc, PHYSICALOFFSETX), offY = ::GetDeviceCaps(dc, PHYSICALOFFSETY);
            // 2540 hundredths of a millimetre make an inch. At 600 dpi and 100 percent the scale
            // is 0.2362, so a page 21000 wide takes 4961 pixels; with an unprintable margin of 100
            // it spans -100 to 4861. A scale of 0 or less counts as 100 percent.
            const double scale = std::min(dpiX, dpiY) / 2540.0 * (b->scale > 0 ? b->scale / 100.0 : 1.0);
            const RECT dest{LONG(-offX), LONG(-offY), LONG(std::lround(-offX + page->width * scale)),
                            LONG(std::lround(-offY + page->height * scale))};
            const double box[4] = {0, 0, page->width, page->height};
            DrawLayoutPage(dc, *page, box, dest, false);
            if (::EndPage(dc) <= 0) return E_FAIL;
        }
        return S_OK;
    }

    BOOL EndPrintJob(HDC dc) override
    {
        // Forgotten before EndDoc, so the destructor will not abort a job that has been ended,
        // whatever EndDoc returns.
        if (!m_jobs.erase(dc)) return FALSE;
        return ::EndDoc(dc) > 0;
    }

    INT PageCount() override { return m_model ? INT(m_model->pages.size()) : 0; }

    // ITemplateObjects
    HRESULT MoveToLayer(HTOBJECT object, HTLAYER layer, INT) override
    {
        LayoutObject* o = objectOf(object);
        auto* target = reinterpret_cast<LayoutLayer*>(layer);
        if (!o || !target) return E_INVALIDARG;
        // Detaching first keeps an object in at most one layer; it then joins the end of the
        // target and is drawn over what is there. The layer handle is not looked up, so it must
        // come from FindLayer on the current model.
        detach(o);
        o->layer = target;
        target->objects.push_back(o);
        return S_OK;
    }

    HRESULT FindObject(HTOBJECT* out, HTLAYER layer, const char* name) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto* l = reinterpret_cast<LayoutLayer*>(layer);
        if (!l || !name) return kNotFound;
        // The reader allows repeated names in a layer; the first in stored order is found.
        for (LayoutObject* o : l->objects) {
            if (o->name == name) {
                *out = reinterpret_cast<HTOBJECT>(o);
                return S_OK;
            }
        }
        return kNotFound;
    }

    HRESULT AddToMeasure(HTOBJECT object) override
    {
        LayoutObject* o = objectOf(object);
        if (!o) return E_INVALIDARG;
        // The first object sets the box outright, since starting from zeros would pin the left and
        // top edges at 0. Objects spanning 100 to 300 and 250 to 500 measure 100 to 500.
        if (!m_measuring) {
            m_measure[0] = o->left, m_measure[1] = o->right, m_measure[2] = o->top, m_measure[3] = o->bottom;
            m_measuring = true;
        } else {
            m_measure[0] = std::min(m_measure[0], o->left), m_measure[1] = std::max(m_measure[1], o->right);
            m_measure[2] = std::min(m_measure[2], o->top), m_measure[3] = std::max(m_measure[3], o->bottom);
        }
        return S_OK;
    }

    HRESULT BeginMeasure() override
    {
        m_measuring = false;
        return S_OK;
    }

    HRESULT GetMeasureBox(HTCONTEXT, INT, double box[4]) override
    {
        if (!box || !m_measuring) return E_FAIL;
        std::copy(m_measure, m_measure + 4, box);
        // Reading the box ends the measurement, so a second call fails until another object is
        // added.
        m_measuring = false;
        return S_OK;
    }

    HRESULT SetLineStyle(HTOBJECT object, INT style) override
    {
        LayoutObject* o = objectOf(object);
        if (!o) return E_INVALIDARG;
        o->line = style;
        return S_OK;
    }

    HRESULT SetFillStyle(HTOBJECT object, INT style, INT, HTCONTEXT) override
    {
        LayoutObject* o = objectOf(object);
        if (!o) return E_INVALIDARG;
        o->fill = style;
        return S_OK;
    }

    HRESULT SetShadowStyle(HTOBJECT object, INT style) override
    {
        LayoutObject* o = objectOf(object);
        if (!o) return E_INVALIDARG;
        o->shadow = style;
        return S_OK;
    }

    HRESULT CreateFrame(HTOBJECT* out, HTCONTEXT, const double corners[8], INT, INT, INT) override
    {
        return make(out, ObjectKind::frame, corners, nullptr);
    }

    HRESULT SetText(HTOBJECT object, HTCONTEXT, const char* text, const TemplateTextSettings* settings, INT) override
    {
        LayoutObject* o = objectOf(object);
        if (!o || o->kind != ObjectKind::text) return E_INVALIDARG;
        o->text = text ? text : "";
        if (settings) o->settings = *settings;
        // The settings come from the caller, so the face is terminated here before drawing reads
        // it as a string.
        o->settings.face[sizeof o->settings.face - 1] = 0;
        return S_OK;
    }

    HRESULT BeginTextChange(HTOBJECT object) override { return objectOf(object) ? S_OK : E_INVALIDARG; }

    HRESULT GetTextSettings(HTOBJECT object, HTCONTEXT, INT, TemplateTextSettings* settings) override
    {
        LayoutObject* o = objectOf(object);
        if (!o || !settings || o->kind != ObjectKind::text) return E_INVALIDARG;
        *settings = o->settings;
        return S_OK;
    }

    // The template owns the bitmap only on success. A refused call has stored nothing, so the
    // caller still has to free it.
    HRESULT CreatePicture(HTOBJECT* out, HTCONTEXT, HBITMAP bitmap, const double corners[8]) override
    {
        if (!bitmap) return E_INVALIDARG;
        return make(out, ObjectKind::picture, corners, bitmap);
    }

    std::string TextOf(HTOBJECT object) override
    {
        LayoutObject* o = objectOf(object);
        return o ? o->text : std::string();
    }

    // ITemplateView
    HRESULT GetPageBox(HTCONTEXT, INT page, double box[4]) override
    {
        const LayoutPage* p = m_model ? m_model->page(page) : nullptr;
        if (!p || !box) return E_FAIL;
        box[0] = 0, box[1] = 0, box[2] = p->width, box[3] = p->height;
        return S_OK;
    }

    HRESULT DrawPage(HDC dc, INT, const RECT* rect, INT page, HTCONTEXT, const double box[4], const INT*, INT) override
    {
        const LayoutPage* p = m_model ? m_model->page(page) : nullptr;
        if (!p || !dc || !rect || !box) return E_FAIL;
        // The context, settings and zoom have no effect here; the size follows from the box and
        // the rectangle alone.
        DrawLayoutPage(dc, *p, box, *rect, true);
        return S_OK;
    }

    ~LayoutTemplate()
    {
        // Jobs never ended are cancelled, so their DCs must still exist when the last reference
        // goes.
        for (HDC dc : m_jobs) ::AbortDoc(dc);
    }

private:
    // Compares the handle with the address of every object in the model, so an unknown handle
    // yields null without being dereferenced. The cost grows with the number of objects made.
    LayoutObject* objectOf(HTOBJECT object) const
    {
        if (!object || !m_model) return nullptr;
        for (const auto& o : m_model->objects)
            if (reinterpret_cast<HTOBJECT>(o.get()) == object) return o.get();
        return nullptr;
    }

    static void detach(LayoutObject* o)
    {
        if (!o->layer) return;
        auto& list = o->layer->objects;
        list.erase(std::remove(list.begin(), list.end(), o), list.end());
        o->layer = nullptr;
    }

    // The placed objects go; their bitmaps are freed at once.
    static void removeObjects(LayoutLayer* layer)
    {
        // The objects stay in the model with no layer, so their handles remain valid and their
        // addresses are not reused. Clearing the bitmap pointer keeps the model's destructor from
        // deleting it again.
        for (LayoutObject* o : layer->objects) {
            o->layer = nullptr;
            if (o->bitmap) {
                ::DeleteObject(o->bitmap);
                o->bitmap = nullptr;
            }
        }
        layer->objects.clear();
    }

    HRESULT make(HTOBJECT* out, ObjectKind kind, const double c[8], HBITMAP bitmap)
    {
        if (!out || !c || !m_model) return E_INVALIDARG;
        *out = nullptr;
        // Removed objects still count, as the model keeps them: 4 * 50000 = 200000 in all.
        if (m_model->objects.size() >= kMaxLayoutObjects * 4) return E_OUTOFMEMORY;
        auto o = std::make_unique<LayoutObject>();
        o->kind = kind;
        // Even entries are x and odd ones y, and taking the extremes makes the corner order
        // irrelevant. Corners (100, 50), (300, 50), (300, 200), (100, 200) give left 100, top 50,
        // right 300, bottom 200.
        o->left = std::min({c[0], c[2], c[4], c[6]});
        o->right = std::max({c[0], c[2], c[4], c[6]});
        o->top = std::min({c[1], c[3], c[5], c[7]});
        o->bottom = std::max({c[1], c[3], c[5], c[7]});
        o->bitmap = bitmap;
        *out = reinterpret_cast<HTOBJECT>(o.get());
        m_model->objects.push_back(std::move(o));
        return S_OK;
    }

    // Starts at 1, which is the reference CreateLayoutTemplate hands to its caller. Only this
    // count is atomic; the other members have no locking of their own.
    std::atomic<long> m_refs{1};
    std::unique_ptr<LayoutModel> m_model;
    std::set<HDC> m_jobs;
    int m_contexts = 0;
    double m_measure[4] = {};
    bool m_measuring = false;
};

} // namespace

} // namespace kmeprint

ITemplateFile* CreateLayoutTemplate()
{
    // The nothrow form turns a failed allocation into the null result callers test for.
    return new (std::nothrow) kmeprint::LayoutTemplate();
}
