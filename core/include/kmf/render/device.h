// Rendering devices: the surface a view paints on. CBmpScrDevice is a 24-bit
// back buffer the size of the client area (plus one pixel each way) that the
// drawing thread paints and the main thread copies to the window region by
// region; CDirectDevice draws straight into a DC given by its creator.
//
// Locks: the buffer lock (a critical section) guards the buffer, its memory
// DC and the pending region; the device lock (a mutex, so that it can be
// tried without waiting) guards the window. Copying to the window takes the
// buffer lock, then the device lock.
#pragma once

#include "kmf/export.h"
#include "kmf/records/device.h"
#include "kmf/runtime/obj_base.h"
#include "win/gdi.h"
#include "win/sync.h"

class CMapper;

// The back buffer: the DIB section, its pixels and its header.
struct tagBMPSCRBUFFER {
    HBITMAP hBitmap;
    void* pBits;
    BITMAPINFOHEADER bih;
};

class KMF_API CDestDevice : public CObjBase {
public:
    CDestDevice();
    ~CDestDevice() override;
    CDestDevice(const CDestDevice&) = delete;
    CDestDevice& operator=(const CDestDevice&) = delete;

    virtual HDC GetBufferDC() = 0;
    virtual HDC GetDeviceDC() = 0;
    virtual void ReleaseDeviceDC(HDC dc) = 0;
    virtual int ClearDevice(COLORREF colour, HRGN region) = 0;
    virtual int ClearBuffer(COLORREF colour, HRGN region) = 0;
    // Returns 1 when nothing is left to copy afterwards.
    virtual int FlushBufferWith(HRGN region, int noFlush, int wait) = 0;
    virtual void FlushBuffer(int wait) = 0;
    // region (may be null) receives everything the caller must redraw.
    virtual int ScrollDevice(int dx, int dy, HRGN region) = 0;
    virtual int ScrollBuffer(int dx, int dy) = 0;
    virtual tagBMPSCRBUFFER* GetBuffer() = 0;
    virtual void LockDevice();
    virtual void UnlockDevice(int flush);
    // 1 when the lock was taken.
    virtual int TryLockDevice();
    virtual void LockBuffer();
    virtual void UnlockBuffer();
    // Never locks: 0.
    virtual int TryLockBuffer();

    tagDEVICETYPE* GetDeviceType() { return &m_deviceType; }
    CMapper* GetMapper() const { return m_pMapper; }

protected:
    CRITICAL_SECTION m_bufferLock;
    HANDLE m_hDeviceLock;
    CMapper* m_pMapper = nullptr; // not owned
    tagDEVICETYPE m_deviceType;
};

class KMF_API CBmpScrDevice : public CDestDevice {
public:
    CBmpScrDevice();
    ~CBmpScrDevice() override;

    // With a window: ChangeSize(size); without: 1.
    int Init(CMapper* mapper, HWND window, SIZE size);
    // A white buffer of (cx or 1) + 1 by (cy or 1) + 1 pixels; 1 when made.
    int ChangeSize(SIZE size);

    HDC GetBufferDC() override;
    HDC GetDeviceDC() override;
    void ReleaseDeviceDC(HDC dc) override;
    int ClearDevice(COLORREF colour, HRGN region) override;
    int ClearBuffer(COLORREF colour, HRGN region) override;
    int FlushBufferWith(HRGN region, int noFlush, int wait) override;
    void FlushBuffer(int wait) override;
    int ScrollDevice(int dx, int dy, HRGN region) override;
    int ScrollBuffer(int dx, int dy) override;
    tagBMPSCRBUFFER* GetBuffer() override { return &m_buffer; }

    void ReleaseBufferDC();
    void ReleaseBmp();
    void FreeFlushBuffer();

    HWND GetWindow() const { return m_hWnd; }
    int IsFlushPending() const { return m_bFlushPending; }

private:
    HWND m_hWnd = nullptr;
    tagBMPSCRBUFFER m_buffer{};
    int m_bFlushPending = 0;
    HRGN m_hPending = nullptr; // null with a flush pending: the whole buffer
    HDC m_hBufferDC = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
};

class KMF_API CDirectDevice : public CDestDevice {
public:
    CDirectDevice(HDC dc, CMapper* mapper);
    ~CDirectDevice() override = default;

    HDC GetBufferDC() override { return m_hDC; }
    HDC GetDeviceDC() override { return m_hDC; }
    void ReleaseDeviceDC(HDC) override {}
    int ClearDevice(COLORREF colour, HRGN region) override;
    int ClearBuffer(COLORREF colour, HRGN region) override { return ClearDevice(colour, region); }
    int FlushBufferWith(HRGN, int, int) override { return 0; }
    void FlushBuffer(int) override {}
    int ScrollDevice(int, int, HRGN) override { return 0; }
    int ScrollBuffer(int, int) override { return 0; }
    tagBMPSCRBUFFER* GetBuffer() override { return nullptr; }
    void LockBuffer() override { LockDevice(); }
    void UnlockBuffer() override { UnlockDevice(1); }
    int TryLockBuffer() override { return TryLockDevice(); }

private:
    HDC m_hDC; // not owned
};

// Fills the DC's clip box, intersected with rect when given, with colour
// (rect alone when the clip box is empty or unreadable; nothing when both
// are missing).
KMF_API void FillClipBox(HDC dc, COLORREF colour, const RECT* rect);
