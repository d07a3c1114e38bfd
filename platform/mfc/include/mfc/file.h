// The framework's file: a system file opened by name for reading or writing,
// the object an archive reads from and writes to. Failures are errno values;
// the first one sticks, so a caller checks once after a run of calls.
#pragma once

#include "mfc/afx.h"

#include <string>

class KV_MFC_API CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020, // advisory on this system: nothing enforces it
        shareExclusive = 0x0010,
        modeCreate = 0x1000, // created, or truncated when it exists
    };

    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False with *error set (when given) when the file cannot be opened.
    BOOL Open(const std::string& path, UINT flags, int* error = nullptr);
    BOOL IsOpen() const { return m_fd >= 0; }
    const std::string& GetFilePath() const { return m_path; }
    // 0 for a regular file, else EISDIR, EINVAL or the reason it cannot be asked.
    int CheckRegular() const;

    // Fewer bytes than asked at the end of the file or on a failure.
    virtual UINT Read(void* buffer, UINT count);
    // All of the bytes, or the failure kept.
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG GetLength() const;
    virtual void Flush() {}
    virtual void Close();
    int Error() const { return m_error; }

protected:
    void Fail(int error)
    {
        if (!m_error) m_error = error;
    }
    int m_fd = -1;
    int m_error = 0;
    std::string m_path;
};
