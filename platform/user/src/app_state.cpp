// The application's activation and the keyboard's input language, from the
// toolkit: WM_ACTIVATEAPP to every top-level window when the application
// becomes active or inactive, WM_INPUTLANGCHANGE to the active window when
// the input method's locale changes.
#include "app_state.h"
#include "thread_queue.h"
#include "user_state.h"
#include "window_state.h"

#include "win/format.h"
#include "win/gdi_text.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>

#include <vector>

namespace kvuser {

namespace {

int g_appActive = -1; // unknown until the first change

// The primary language id and character set of a locale's language; the
// others (C and the rest) are taken as English.
struct LanguageRow {
    QLocale::Language language;
    WORD primary;
    BYTE charset;
};
const LanguageRow kLanguages[] = {
    {QLocale::Arabic, 0x01, ARABIC_CHARSET},
    {QLocale::Chinese, 0x04, GB2312_CHARSET},
    {QLocale::Czech, 0x05, EASTEUROPE_CHARSET},
    {QLocale::Danish, 0x06, ANSI_CHARSET},
    {QLocale::German, 0x07, ANSI_CHARSET},
    {QLocale::Greek, 0x08, GREEK_CHARSET},
    {QLocale::English, 0x09, ANSI_CHARSET},
    {QLocale::Spanish, 0x0A, ANSI_CHARSET},
    {QLocale::Finnish, 0x0B, ANSI_CHARSET},
    {QLocale::French, 0x0C, ANSI_CHARSET},
    {QLocale::Hebrew, 0x0D, HEBREW_CHARSET},
    {QLocale::Hungarian, 0x0E, EASTEUROPE_CHARSET},
    {QLocale::Italian, 0x10, ANSI_CHARSET},
    {QLocale::Japanese, 0x11, SHIFTJIS_CHARSET},
    {QLocale::Korean, 0x12, HANGUL_CHARSET},
    {QLocale::Dutch, 0x13, ANSI_CHARSET},
    {QLocale::NorwegianBokmal, 0x14, ANSI_CHARSET},
    {QLocale::Polish, 0x15, EASTEUROPE_CHARSET},
    {QLocale::Portuguese, 0x16, ANSI_CHARSET},
    {QLocale::Romanian, 0x18, EASTEUROPE_CHARSET},
    {QLocale::Russian, 0x19, RUSSIAN_CHARSET},
    {QLocale::Croatian, 0x1A, EASTEUROPE_CHARSET},
    {QLocale::Slovak, 0x1B, EASTEUROPE_CHARSET},
    {QLocale::Swedish, 0x1D, ANSI_CHARSET},
    {QLocale::Thai, 0x1E, THAI_CHARSET},
    {QLocale::Turkish, 0x1F, TURKISH_CHARSET},
    {QLocale::Ukrainian, 0x22, RUSSIAN_CHARSET},
    {QLocale::Slovenian, 0x24, EASTEUROPE_CHARSET},
    {QLocale::Estonian, 0x25, BALTIC_CHARSET},
    {QLocale::Latvian, 0x26, BALTIC_CHARSET},
    {QLocale::Lithuanian, 0x27, BALTIC_CHARSET},
    {QLocale::Vietnamese, 0x2A, VIETNAMESE_CHARSET},
};

// The window that hears the change: the active window of the GUI thread
// (with none, no window is told).
HWND languageTarget()
{
    std::lock_guard lk(st().mx);
    auto q = queueOfLocked(st().guiTid);
    if (!q) return nullptr;
    if (q->active && findLocked(q->active)) return q->active;
    return nullptr;
}

} // namespace

void applicationActivated(bool active)
{
    const int state = active ? 1 : 0;
    if (g_appActive == state) return;
    g_appActive = state;
    std::vector<HWND> tops;
    {
        std::lock_guard lk(st().mx);
        tops = st().topLevels;
    }
    // Windows of other threads hear it without this thread waiting for them.
    for (HWND h : tops)
        if (IsWindow(h)) SendNotifyMessageA(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

void inputLanguageChanged(const QLocale& locale)
{
    WORD primary = LANG_ENGLISH;
    BYTE charset = ANSI_CHARSET;
    for (const LanguageRow& row : kLanguages)
        if (row.language == locale.language()) {
            primary = row.primary;
            charset = row.charset;
        }
    const WORD language = MAKELANGID(primary, SUBLANG_DEFAULT);
    // The input locale: the language and, as its layout, the same id.
    const auto layout = static_cast<LPARAM>(static_cast<DWORD>(language) | (static_cast<DWORD>(language) << 16));
    if (HWND target = languageTarget()) SendMessageA(target, WM_INPUTLANGCHANGE, charset, layout);
}

void connectApplicationState(QObject* context)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, context,
                     [](Qt::ApplicationState s) { applicationActivated(s == Qt::ApplicationActive); });
    if (QInputMethod* method = QGuiApplication::inputMethod())
        QObject::connect(method, &QInputMethod::localeChanged, context,
                         [method] { inputLanguageChanged(method->locale()); });
}

} // namespace kvuser
