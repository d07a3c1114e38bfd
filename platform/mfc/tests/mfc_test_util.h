// Helpers of the framework tests: the test resources, a bounded pump, the
// message-box answerer and screenshots into the build tree.
#pragma once

#include "framework_ids.h"
#include "mfc/bars.h"
#include "mfc/dialog.h"
#include "win/module.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace mfctest {

inline HINSTANCE resources()
{
    static HINSTANCE h = ::LoadLibraryA(KV_TEST_LIB_DIR "/KvMfcTestRes.dll");
    return h;
}

inline void drain()
{
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!(::GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_INPUT) & 0xFFFF)) break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Message boxes answered by a fixed reply; what they said is kept.
struct Answerer {
    explicit Answerer(int reply) : m_reply(reply)
    {
        kvSetMessageBoxAnswerer([this](HWND, const char* text, const char* caption, UINT) {
            texts.emplace_back(text ? text : "");
            captions.emplace_back(caption ? caption : "");
            return m_reply;
        });
    }
    ~Answerer() { kvSetMessageBoxAnswerer({}); }
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;
    int m_reply;
    std::vector<std::string> texts, captions;
};

// A press and release of the left button as Qt delivers them to a window's widget.
inline void click(HWND h, QPoint p)
{
    QWidget* w = kvWidgetOfWindow(h);
    if (!w) return;
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        Qt::MouseButtons held = t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        drain();
    }
}

inline QString screenshotDir()
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    return d;
}

inline bool screenshot(HWND h, const char* name)
{
    QWidget* w = kvWidgetOfWindow(h);
    if (!w) return false;
    drain();
    QImage img = w->grab().toImage();
    return img.save(screenshotDir() + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
}

// The application object every test of a program shares (one per program,
// as in a real one).
class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("Picture Test") {}
    int appHits = 0;
    // The answer of the file dialog: empty cancels it.
    std::string promptAnswer;
    int prompts = 0;
    BOOL DoPromptFileName(CString& fileName, UINT, DWORD, BOOL, CDocTemplate*) override
    {
        ++prompts;
        if (promptAnswer.empty()) return FALSE;
        fileName = promptAnswer.c_str();
        return TRUE;
    }
    void OnTestApp() { ++appHits; }
    void OnTestChainApp() { ++appHits; }

protected:
    DECLARE_MESSAGE_MAP()
};

TestApp& app();
// A private folder of this test program (registry, profiles, files).
const std::string& scratch();

} // namespace mfctest
