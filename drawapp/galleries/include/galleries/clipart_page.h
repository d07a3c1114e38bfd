// The Clip Art page of the Cliparts bar (page 14) and its window: the
// picture files of one folder as thumbnails loaded while they are drawn and
// kept in the shared thumbnail cache, inserted by double click, dragged out,
// renamed and deleted through the shell.
#pragma once

#include "galleries/gallery_list.h"
#include "thumbcache/thumb_cache.h"

#include "controls/image_controls.h"
#include "mfc/controls.h"
#include "mfc/propsheet.h"

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

struct IMorView;

// The active drawing view's core view (no reference added); the program
// installs it. Without one an insert goes to the document alone.
void SetClipartViewSource(IMorView* (*activeView)());

// The full last-write time of a file, read through the file opened for
// reading; 0 when it cannot be opened.
ThumbTime GetFileTimeKey(const char* path);

// A thumbnail of at most 80 x 60 of a picture file (bitmap-library image),
// through the thumbnail cache keyed on the full path, the size and the full
// last-write time; 0 when no library reads the file.
short LoadClipartThumbnail(const char* path);

// A typed new file name: not empty, none of \ / : * ? " < > |, no "..", no
// leading dot, at most 255 bytes.
BOOL IsValidClipartName(const std::string& name);

// The folder the gallery shows first: share/kavren/clipart beside the
// program's folder (one level up in the build, two once installed), else the
// program's own folder ending in a slash.
std::string DefaultClipartFolder();

struct ClipartItem {
    std::string path;
    short image = 0;
    // The image is the picture as its cell shows it (cell-sized, 24 bits,
    // centred on the window colour), drawn as it stands.
    bool fitted = false;
};

// Cell pictures of thumbnails kept in memory after their items scroll out
// of view, so that they come back without the cache file, the picture's
// decoding or its resampling. Plain pixel rows, not bitmap-library images
// (their handles are few); entries are keyed like the thumbnail cache
// (path, size, full write time) with the cell size and colour, the least
// recently used going first past a byte limit.
class CThumbShelf {
public:
    explicit CThumbShelf(size_t limitBytes) : m_nLimit(limitBytes) {}
    // A new image of the kept picture, or 0 when none is kept for this
    // file version, cell size and background.
    short Take(const std::string& key, ThumbTime time, int width, int height, COLORREF background);
    // Keeps a copy of a fitted 24-bit picture.
    void Keep(const std::string& key, ThumbTime time, COLORREF background, short image);
    void Clear();
    void SetLimit(size_t bytes);
    size_t Bytes() const { return m_nBytes; }
    size_t Count() const { return m_entries.size(); }

private:
    struct Entry {
        std::string slot; // key and cell size
        ThumbTime time;
        COLORREF background;
        int width, height;
        std::vector<uint8_t> bits;
    };
    void trim();
    std::list<Entry> m_entries; // the most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_slots;
    size_t m_nBytes = 0, m_nLimit;
};

class CClipartGalleryView : public CGalleryListWnd {
public:
    CClipartGalleryView();
    ~CClipartGalleryView() override;

    void SetFolder(const std::string& folder);
    void ClearItems();
    void AddItem(const std::string& path);
    void InsertSelected();
    void RenameItem();
    void DeleteItem();
    // Draws the item's picture into the square, loading it first (from the
    // shelf, else through LoadClipartThumbnail) and fitting it to the cell
    // once; an image given unfitted is fitted in its place.
    void DrawThumbnail(HDC dc, ClipartItem& item, const RECT& square);
    // Every item's image released (the cell size changed).
    void ReleaseImages();
    // Size mode 0 details, 1 small, 2 medium, 3 large; others keep 40 x 40 with gaps 4.
    void SetSizeMode(int mode);
    void RunCommand(UINT id);
    ClipartItem* ItemAt(int n);

    void BeginDrag(int n) override;
    void DrawItem(HDC dc, int index, BOOL selected, BOOL erase) override;
    void ReleaseItem(int n) override;
    std::string GetItemText(int n) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    std::vector<ClipartItem> m_items;
    static constexpr size_t kShelfBytes = 24u << 20; // some 6,000 large cells
    CThumbShelf m_shelf{kShelfBytes};
    std::string m_strRegKey = "Galleries\\Cliparts";
    std::string m_strFolder;
    std::vector<std::string> m_formats; // extensions with their dot, bitmap formats first
    int m_nContextItem = -1;
    int m_nSizeMode = -1;
    BOOL m_bPaintAgain = FALSE; // a paint came while a thumbnail was being made

    // What the rename dialog asks: the new name, or false on Cancel. Tests replace it.
    static bool (*s_askName)(CWnd* owner, std::string* name);

private:
    // A cell picture of the image (the image itself is left alone).
    short fitToCell(short image) const;
    void contextMenu(CPoint client);
    void readFormats();
};

class CClipartsPage : public CPropertyPage {
    DECLARE_DYNCREATE(CClipartsPage)
public:
    enum { IDD = 1783 };
    CClipartsPage();
    ~CClipartsPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnBrowse();
    // The folder dialog's callback of Browse; data is the current folder.
    static int CALLBACK BrowseFolderCallback(HWND dialog, UINT message, LPARAM lParam, LPARAM data);
    // The page's folder shown and listed.
    void ShowFolder(const std::string& folder);

    CEdit m_FolderEdit;
    CBitmapButtonEx m_BrowseButton;
    CClipartGalleryView m_View;
    std::string m_strRegKey = "Galleries\\Cliparts";
    std::string m_strFolder;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void layout();
};

// Page 14 is made of CClipartsPage from now on.
void RegisterClipartPageClass();
