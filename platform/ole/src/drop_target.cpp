// Drop targets: a window registered with RegisterDragDrop (or the nearest
// registered ancestor of a child window) receives the desktop's drags over
// its widget. The dragged data is a data object: the dragging object itself
// when the drag comes from this process, otherwise one over the drag's MIME
// data, valid until the drag leaves or drops; dragged files are CF_HDROP.
#include "drag_internal.h"
#include "ole_internal.h"

#include "win/clipboard_mime.h"
#include "win/ole.h"
#include "win/shell.h"
#include "win/user.h"
#include "win/user_qt.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <map>
#include <memory>
#include <mutex>

namespace kvole {

namespace {

// Turns Qt's drag events into calls on registered drop targets. RegisterDragDrop puts a target
// into a map guarded by a mutex and has the GUI thread install one event filter on the
// application. On a drag's enter the filter looks up the target, builds the data object and keeps
// both in a Session; moves use it, and a leave, a drop or RevokeDragDrop ends it. The map may be
// used from several threads, the filter and its session only on the GUI thread.
struct Registry {
    std::mutex mx;
    std::map<HWND, IDropTarget*> targets; // one reference each
};

Registry& Targets()
{
    static Registry registry;
    return registry;
}

// The reference is added while the lock is held, so that a RevokeDragDrop on another thread cannot
// release the target between lookup and use. The caller releases it.
IDropTarget* TargetOf(HWND window)
{
    Registry& r = Targets();
    std::lock_guard hold(r.mx);
    const auto found = r.targets.find(window);
    if (found == r.targets.end()) return nullptr;
    found->second->AddRef();
    return found->second;
}

// The window itself or its nearest registered ancestor, with its target.
HWND RegisteredWindow(HWND window, IDropTarget** target)
{
    // The climb stops at a window without WS_CHILD, because GetParent would then give the owner,
    // and a dialog would pass its drags to the window behind it.
    for (; window; window = (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : nullptr)
        if ((*target = TargetOf(window))) return window;
    return nullptr;
}

// URLs that are not local files are left out, so a dragged web link alone does not bring up
// CF_HDROP.
std::vector<std::string> LocalFiles(const QMimeData* mime)
{
    std::vector<std::string> files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files.push_back(url.toLocalFile().toStdString());
    return files;
}

// The MIME data of a drag while it lasts.
struct LiveMime {
    const QMimeData* mime = nullptr;
};

HRESULT DataOfDrag(const QMimeData* mime, std::shared_ptr<LiveMime>* live, IDataObject** out)
{
    *out = nullptr;
    // For a drag of this process the target gets the source's own object with a new reference, so
    // its formats need no trip through MIME types. live stays empty in that case.
    if (const auto* own = dynamic_cast<const CDragMime*>(mime)) {
        if (!own->Data()) return E_UNEXPECTED; // a drag that is over
        own->Data()->AddRef();
        *out = own->Data();
        return S_OK;
    }
    *live = std::make_shared<LiveMime>();
    (*live)->mime = mime;
    HandleSource source;
    for (UINT f : kvClipboardFormatsOfMimeData(mime))
        source.formats.push_back(FORMATETC{static_cast<CLIPFORMAT>(f), nullptr, DVASPECT_CONTENT, -1,
                                           TymedOfFormat(static_cast<CLIPFORMAT>(f))});
    if (!LocalFiles(mime).empty())
        source.formats.push_back(FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    std::weak_ptr<LiveMime> weak = *live;
    source.fetch = [weak](CLIPFORMAT format) -> HANDLE {
        // A weak pointer leaves the session as the owner of the record: once the session has
        // ended, a late request gets null and does not touch MIME data that Qt may have deleted.
        const std::shared_ptr<LiveMime> held = weak.lock();
        if (!held || !held->mime) return nullptr;
        if (format != CF_HDROP) return kvClipboardFromMimeData(held->mime, format);
        const std::vector<std::string> files = LocalFiles(held->mime);
        std::vector<const char*> names;
        // The pointers refer into files, which must stay unchanged and alive until KvMakeDropFiles
        // returns.
        for (const std::string& f : files) names.push_back(f.c_str());
        return KvMakeDropFiles(names.data(), static_cast<UINT>(names.size()), POINT{0, 0}, FALSE);
    };
    return CreateHandleDataObject(std::move(source), out);
}

// The drag in progress over one registered window.
struct Session {
    HWND window = nullptr;
    IDropTarget* target = nullptr;
    IDataObject* data = nullptr;
    std::shared_ptr<LiveMime> live;

    void End()
    {
        // Cleared before data is released, since a target that kept a reference still has a
        // working object whose fetch must find no MIME data.
        if (live) live->mime = nullptr;
        live.reset();
        if (data) data->Release();
        if (target) target->Release();
        data = nullptr;
        target = nullptr;
        window = nullptr;
    }
};

POINT ScreenPoint(QWidget* widget, const QDropEvent* event)
{
    const QPoint at = widget->mapToGlobal(event->position().toPoint());
    return POINT{at.x(), at.y()};
}

// The action the target's effects choose: the drag's proposal when allowed.
// An entering drag is always taken, so that the moves that follow reach the
// target, which may accept at another point: the move's answer is the one
// the desktop sees.
void Answer(QDropEvent* event, DWORD effect, bool entering = false)
{
    // Effects the drag does not offer are masked out first, so a target that answers only with
    // those counts as refusing. With copy and move possible, move proposed and DROPEFFECT_COPY
    // answered, the proposal fails the test below (2 & 1 = 0) and the action becomes copy.
    effect &= EffectsOfActions(event->possibleActions());
    if (!effect) {
        event->setDropAction(Qt::IgnoreAction);
        event->setAccepted(entering);
        return;
    }
    Qt::DropAction action = event->proposedAction();
    if (!(EffectOfAction(action) & effect))
        action = effect & DROPEFFECT_COPY ? Qt::CopyAction : effect & DROPEFFECT_MOVE ? Qt::MoveAction : Qt::LinkAction;
    event->setDropAction(action);
    event->accept();
}

class DropFilter final : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        switch (event->type()) {
        // A window can be registered before it has a widget, and Qt sends drags only to widgets
        // that accept drops; the flag is therefore set again when the widget is polished or shown.
        // Returning false lets the event go on to the widget.
        case QEvent::Show:
        case QEvent::Polish: {
            auto* widget = qobject_cast<QWidget*>(object);
            if (!widget) return false;
            if (IDropTarget* target = TargetOf(kvWindowOfWidget(widget))) {
                widget->setAcceptDrops(true);
                target->Release();
            }
            return false;
        }
        case QEvent::DragEnter: return Enter(qobject_cast<QWidget*>(object), static_cast<QDragEnterEvent*>(event));
        case QEvent::DragMove: return Move(qobject_cast<QWidget*>(object), static_cast<QDragMoveEvent*>(event));
        case QEvent::DragLeave: return Leave(qobject_cast<QWidget*>(object));
        case QEvent::Drop: return Dropped(qobject_cast<QWidget*>(object), static_cast<QDropEvent*>(event));
        default: return false;
        }
    }

private:
    // The session stores the registered window, which may be an ancestor, while m_widget stores
    // the widget that got the event; later events are matched against the widget. Returning false
    // leaves the drag to Qt when no target is registered.
    bool Enter(QWidget* widget, QDragEnterEvent* event)
    {
        if (!widget) return false;
        IDropTarget* target = nullptr;
        HWND window = RegisteredWindow(kvWindowOfWidget(widget), &target);
        if (!window) return false;
        m_session.End();
        m_session.window = window;
        m_session.target = target;
        m_widget = widget;
        if (FAILED(DataOfDrag(event->mimeData(), &m_session.live, &m_session.data))) {
            m_session.End();
            event->ignore();
            return true;
        }
        // Goes in as the effects the drag offers and comes back as the one the target chose. A
        // failed call counts as DROPEFFECT_NONE.
        DWORD effect = EffectsOfActions(event->possibleActions());
        const HRESULT hr = target->DragEnter(m_session.data, KeysOf(event->buttons(), event->modifiers()),
                                             ScreenPoint(widget, event), &effect);
        Answer(event, SUCCEEDED(hr) ? effect : DROPEFFECT_NONE, true);
        return true;
    }

    bool Move(QWidget* widget, QDragMoveEvent* event)
    {
        // The target is tested as well as the widget, because a failed enter ends the session but
        // leaves m_widget set.
        if (!widget || widget != m_widget || !m_session.target) return false;
        DWORD effect = EffectsOfActions(event->possibleActions());
        const HRESULT hr = m_session.target->DragOver(KeysOf(event->buttons(), event->modifiers()),
                                                      ScreenPoint(widget, event), &effect);
        Answer(event, SUCCEEDED(hr) ? effect : DROPEFFECT_NONE);
        return true;
    }

    bool Leave(QWidget* widget)
    {
        if (!widget || widget != m_widget || !m_session.target) return false;
        m_session.target->DragLeave();
        m_session.End();
        m_widget = nullptr;
        return true;
    }

    bool Dropped(QWidget* widget, QDropEvent* event)
    {
        if (!widget || widget != m_widget || !m_session.target) return false;
        // The session moves into a local before the call, because Drop may open a dialog and run
        // events: a new drag or a revocation then finds the member empty and cannot release the
        // references in use here. The MIME data stay readable until End, after Drop has returned.
        Session session = m_session;
        m_session = Session{};
        m_widget = nullptr;
        DWORD effect = EffectsOfActions(event->possibleActions());
        const HRESULT hr = session.target->Drop(session.data, KeysOf(event->buttons(), event->modifiers()),
                                                ScreenPoint(widget, event), &effect);
        Answer(event, SUCCEEDED(hr) ? effect : DROPEFFECT_NONE);
        session.End();
        return true;
    }

public:
    // The window's target goes: a drag over it ends without a word.
    void Revoked(HWND window)
    {
        if (m_session.window != window) return;
        m_session.End();
        m_widget = nullptr;
    }

private:
    Session m_session;
    QWidget* m_widget = nullptr;
};

DropFilter* g_filter = nullptr; // GUI thread

// Does nothing without an application object, and a later registration tries again. One filter is
// enough, since it sees the events of the application's widgets.
void InstallFilter()
{
    if (g_filter || !qApp) return;
    g_filter = new DropFilter;
    g_filter->setParent(qApp);
    qApp->installEventFilter(g_filter);
}

// On the GUI thread, waiting for it.
void OnGui(const std::function<void()>& run)
{
    if (!qApp) return;
    if (QThread::currentThread() == qApp->thread()) {
        run();
        return;
    }
    // The caller must not hold the registry's mutex here: the GUI thread may be waiting for it in
    // TargetOf, and each would wait for the other. A blocking call from the GUI thread to itself
    // would hang too, hence the direct call above.
    QMetaObject::invokeMethod(qApp, run, Qt::BlockingQueuedConnection);
}

} // namespace

} // namespace kvole

using namespace kvole;

KV_EXTERN_C
{
    HRESULT WINAPI RegisterDragDrop(HWND window, IDropTarget * target)
    {
        if (!target) return E_INVALIDARG;
        if (!window || !IsWindow(window)) return DRAGDROP_E_INVALIDHWND;
        {
            Registry& r = Targets();
            std::lock_guard hold(r.mx);
            // Tested before AddRef, so a refused second registration leaves the new target's count
            // and the first registration unchanged.
            if (r.targets.count(window)) return DRAGDROP_E_ALREADYREGISTERED;
            target->AddRef();
            r.targets[window] = target;
        }
        OnGui([window] {
            InstallFilter();
            if (QWidget* widget = kvWidgetOfWindow(window)) widget->setAcceptDrops(true);
        });
        return S_OK;
    }

    HRESULT WINAPI RevokeDragDrop(HWND window)
    {
        IDropTarget* target = nullptr;
        {
            Registry& r = Targets();
            std::lock_guard hold(r.mx);
            const auto found = r.targets.find(window);
            if (found == r.targets.end()) return DRAGDROP_E_NOTREGISTERED;
            // The map's reference passes to this local. It is released last, after the GUI thread
            // has ended a session over this window.
            target = found->second;
            r.targets.erase(found);
        }
        OnGui([window] {
            if (g_filter) g_filter->Revoked(window);
        });
        target->Release();
        return S_OK;
    }
}
