// The print job (see job.h).
#include "job.h"

#include "gifanim/app_shell.h"
#include "kbl32c.h"
#include "kml32c.h"
#include "kvl32c.h"
#include "res/resource.h"
#include "win/shell_namespace.h"
#include "win/user.h"

#include <cstring>

namespace kmeprint {

namespace {

// Works through the picture list one file per step, turning each file into a picture and a filled
// record for the composer. StartJob handles the first file; StepCheck then calls StepJob whenever
// the next step is due, until StopJob ends the job or asks for another folder. The current picture
// belongs to job.preloaded and moves to kept at the next step, so it is freed one step late. File
// and page counters go into AppState() for the status display.
std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The array may be full without a terminating zero, so the length is bounded by its size.
std::string recordName(const char* name, size_t size)
{
    return std::string(name, strnlen(name, size));
}

// The information of a multimedia file: animation and video codes are asked
// of the library's video side, sounds of its sound side, which refuse each
// other's files.
void multimediaInformation(const std::string& path, INT code, PrintFileRecord* record)
{
    KMLINFO info{};
    // Code 2010 goes to the video side, 3010 to the sound side.
    const BOOL video = code >= 2001 && code <= 2999;
    if (!(video ? KMLAGetInfoFile(path.c_str(), &info) : KMLSGetInfoFile(path.c_str(), &info))) return;
    // Larger sizes are held at the INT maximum, where a plain conversion could turn negative.
    record->fileSize = info.fileSize > 0x7FFFFFFF ? 0x7FFFFFFF : INT(info.fileSize);
    KMLFORMAT format{};
    if (KMLGetFormatName(info.code, &format)) record->formatName = recordName(format.name, sizeof format.name);
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    // The separator stays on: "/a/b.jpg" gives "/a/", and a bare name gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The shell's icon of a file as a bitmap-library picture.
short shellIconPicture(const std::string& path)
{
    SHFILEINFOA info{};
    // The icon handle belongs to the caller, as do the two bitmaps GetIconInfo creates, so all
    // three are released below. A result of 0 means no picture.
    if (!::SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, SHGFI_ICON) || !info.hIcon) return 0;
    short picture = 0;
    ICONINFO icon{};
    if (::GetIconInfo(info.hIcon, &icon)) {
        // A monochrome icon has no colour bitmap; the picture then stays 0.
        if (icon.hbmColor) picture = KBLCreateImageFromBitmap(icon.hbmColor);
        if (icon.hbmColor) ::DeleteObject(icon.hbmColor);
        if (icon.hbmMask) ::DeleteObject(icon.hbmMask);
    }
    ::DestroyIcon(info.hIcon);
    return picture;
}

} // namespace

PrintJob::PrintJob(JobHooks hooks) : m_hooks(std::move(hooks)) {}

PrintJob::~PrintJob()
{
    // DropKept frees the kept picture, so a handle held in both places must not be freed here as
    // well.
    if (job.preloaded && job.preloaded != kept) deletePicture(job.preloaded, job.preloadedKind);
    DropKept();
}

std::vector<std::string> PrintJob::NamesUpToEmpty(const std::vector<std::string>& names)
{
    std::vector<std::string> kept;
    for (const std::string& n : names) {
        // The list {"a", "", "b"} gives just {"a"}.
        if (n.empty()) break;
        kept.push_back(n);
    }
    return kept;
}

void PrintJob::deletePicture(short picture, INT kind)
{
    // Zero stands for no picture, so callers need not test for it.
    if (!picture) return;
    if (kind == 2)
        KVLDeleteImage(picture);
    else
        KBLDeleteImage(picture);
}

void PrintJob::DropKept()
{
    // The handle lives in this object but its kind in the shared state. The two must change
    // together, or the picture goes to the wrong library for deletion.
    deletePicture(kept, AppState().keptPictureKind);
    kept = 0;
    AppState().keptPictureKind = 0;
}

void PrintJob::setFileName(const std::string& path)
{
    // Names as they are: Aqua.jpg and aqua.jpg are two files.
    AppState().fileNameText = fileNameOf(path);
    if (AppState().fileNameText.empty()) AppState().fileNameText = " ";
}

void PrintJob::StartJob()
{
    PrintAppState& s = AppState();
    // 1. A folder job asks its client for the first folder.
    if (job.folderMode) {
        // Nothing is loaded and job.active is not set on this path.
        if (m_hooks.broadcastShowFolder) m_hooks.broadcastShowFolder();
        return;
    }
    // 2.-4.
    job.current = 0;
    job.fileIndex = 0;
    job.fileCount = INT(job.pictures.size());
    // A time in the past makes the first step due at once: at 100 seconds it is set to 95.
    job.nextStep = m_hooks.now() - 5;
    s.fileCount = job.fileCount;
    s.fileNumber = 1;
    s.pageCount = composer ? CountPages(composer->state.rows, composer->state.columns, job.fileCount) : 0;
    if (composer) composer->state.pageCount = s.pageCount;
    s.pageNumber = 1;
    setFileName(job.pictures.empty() ? std::string() : job.pictures[0]);
    if (m_hooks.statusChanged) m_hooks.statusChanged();
    // 5. Progress: the start now, then one step.
    kgs::ProgressStart(m_hooks.progressWindow, IDS_PROGRESS_PRINTING, job.fileCount);
    kgs::Progress().step = 1;
    kgs::FlushProgress();
    // 6.
    LoadJobFile(job.pictures.empty() ? std::string() : job.pictures[0], TRUE);
    if (composer) composer->PlaceFile(record);
    // Set last, so StepCheck leaves the job alone until the first file is loaded and placed.
    job.active = TRUE;
}

void PrintJob::StepCheck()
{
    if (job.active && m_hooks.now() >= job.nextStep) StepJob();
}

// A file that yields no picture makes the following step due immediately. The final call with an
// empty name is excepted and waits the normal interval.
void PrintJob::StepJob()
{
    PrintAppState& s = AppState();
    // 1. The picture of the last step goes; this step's becomes the kept one.
    DropKept();
    kept = job.preloaded;
    s.keptPictureKind = short(job.preloadedKind);
    ++job.fileIndex;
    job.preloaded = 0;
    job.preloadedKind = 0;
    // 2.
    job.nextStep = m_hooks.now() + job.stepInterval;
    // 3.
    if (job.fileIndex > job.fileCount) {
        StopJob(TRUE);
        return;
    }
    // 4. After the last file the current name is the list's end: the final
    // call that prints the last page.
    job.current = size_t(job.fileIndex);
    const std::string name = job.current < job.pictures.size() ? job.pictures[job.current] : std::string();
    const INT number = job.fileIndex + 1;
    // The final call would count one too many, so the number is held at the file count. It also
    // makes no progress step, as StartJob already made the first.
    s.fileNumber = number > s.fileCount ? s.fileCount : number;
    if (number <= s.fileCount) kgs::FlushProgress();
    setFileName(name);
    if (m_hooks.statusChanged) m_hooks.statusChanged();
    // 5.
    LoadJobFile(name, FALSE);
    if (composer) composer->PlaceFile(record);
    // 6. Nothing loaded: the next step at once.
    if (!job.preloaded && job.fileIndex != job.fileCount) job.nextStep = m_hooks.now() - 5;
}

void PrintJob::StopJob(BOOL continueJob)
{
    // 1.-3.
    kgs::ProgressEnd();
    job.active = FALSE;
    // The kept picture survives the stop; DropKept frees it later.
    if (job.preloaded && job.preloaded != kept) deletePicture(job.preloaded, job.preloadedKind);
    job.preloaded = 0;
    job.preloadedKind = 0;
    if (m_hooks.refreshViews) m_hooks.refreshViews();
    // 4. A folder job goes on with the client's next folder.
    if (continueJob && job.hasFolderList) {
        if (m_hooks.broadcastShowFolder) m_hooks.broadcastShowFolder();
        return;
    }
    // 5.
    if (m_hooks.postExit) m_hooks.postExit();
}

void PrintJob::LoadJobFile(const std::string& path, BOOL withFolder)
{
    // 1.-3.
    record.kind = 1;
    // The old handle is overwritten without being freed, so the caller must have moved or released
    // it before.
    job.preloaded = 0;
    job.preloadedKind = 0;
    const INT code = path.empty() ? 0 : KMLGetFormatFile(path.c_str());
    if (code != 0) {
        // Code 2010 takes placeholder 2 and kind 3. Code 3010 takes placeholder 0, other codes
        // placeholder 1, and all of these kind 4.
        const int placeholder = code == 2010 ? 2 : code == 3010 ? 0 : 1;
        record.kind = code == 2010 ? 3 : 4;
        job.preloaded = placeholders[placeholder] ? KBLCreateImageFrom(placeholders[placeholder], 0) : 0;
        job.preloadedKind = 1;
    } else if (!path.empty()) {
        // The bitmap library is tried first and the vector library only when it fails. If both
        // fail, kind stays 1.
        const short bitmap = KBLLoadImage(nullptr, path.c_str(), nullptr);
        if (bitmap > 0) {
            job.preloaded = bitmap;
            job.preloadedKind = 1;
        } else {
            const short drawing = KVLLoadImage(path.c_str(), 0);
            if (drawing > 0) {
                record.kind = 2;
                job.preloaded = drawing;
                job.preloadedKind = 2;
            }
        }
    }
    // 4. The shell's icon of the file.
    if (!job.preloaded && path.size() > 1) {
        job.preloaded = shellIconPicture(path);
        if (job.preloaded) job.preloadedKind = 1;
    }
    // 5.
    record.picture = job.preloaded;
    record.name = path.empty() ? std::string() : fileNameOf(path);
    if (withFolder) record.folder = folderOf(path);
    // The call at the list's end stops here, so sizes and texts still hold the last file's values.
    if (path.empty()) return;
    // 6. The file's information by its kind. A failed call leaves the fields
    // empty: the previous file's values would be printed under this name.
    record.width = record.height = record.bitsPerPixel = record.fileSize = 0;
    record.formatName.clear();
    record.infoText.clear();
    // A file that got only its shell icon can arrive here too; if the query fails, its fields stay
    // zero and empty.
    if (record.kind == 1) {
        FileInfoRecord info{};
        if (KBLGetInfoFileEx(path.c_str(), &info)) {
            record.infoText = std::string(info.text, strnlen(info.text, sizeof info.text));
            record.width = info.width, record.height = info.height;
            record.bitsPerPixel = info.bitsPerPixel, record.fileSize = info.fileSize;
            KBLFORMAT format{};
            if (KBLGetFormatName(short(info.code), &format))
                record.formatName = std::string(format.name, strnlen(format.name, sizeof format.name));
        }
    } else if (record.kind == 2) {
        KVLInfo info{};
        if (KVLGetInfoFile(path.c_str(), &info)) {
            record.infoText = std::string(info.name, strnlen(info.name, sizeof info.name));
            record.width = info.width, record.height = info.height;
            record.bitsPerPixel = 0, record.fileSize = info.fileSize;
            KVLFormatRecord format{};
            if (KVLGetFormatName(info.code, &format))
                record.formatName = std::string(format.name, strnlen(format.name, sizeof format.name));
        }
    } else {
        multimediaInformation(path, code, &record);
    }
}

} // namespace kmeprint
