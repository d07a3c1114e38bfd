// The designer's registry settings.
#include "barcode/ui/designer_settings.h"

#include <algorithm>
#include <cstdio>

#include "barcode/ui/designer_document.h"
#include "settings_key.h"

// Loads and saves the designer's settings under two registry keys, one for the designer and one
// for its current item, and keeps the list of recent files. LoadSettings reads each value with a
// default, numbers with bounds as well, and takes many of the item's defaults from
// DesignerStartItem. SaveSettings writes the values back under the same names, so a name or key
// changed in one method must be changed in the other. Both hand the same asRead to their keys.
void RecentFileList::Add(std::string_view path)
{
    if (path.empty()) return;
    // Different spellings of one file, such as a relative path or one with dot segments, become
    // the same text here, so the erase below can find the earlier entry.
    const std::string absolute = AbsoluteDocumentPath(std::filesystem::path(path)).string();
    // Removing before inserting moves a known file to the top instead of listing it twice.
    std::erase(m_entries, absolute);
    m_entries.insert(m_entries.begin(), absolute);
    // The newest entry is at the front, so cutting the end drops the oldest.
    if (m_entries.size() > kSize) m_entries.resize(kSize);
}

CBarCodeItem DesignerStartItem()
{
    // Starts from the item's own defaults and changes just the fields in which the designer
    // differs. LoadSettings uses the result for item values missing from the registry.
    CBarCodeItem item;
    item.szFontName = kOcrBFace;
    item.szFontNameLabel = kOcrBFace;
    item.bShowName = 1;
    item.iSizePercent = 140;
    item.iSizeIndex = 8;
    return item;
}

void DesignerSettings::LoadSettings()
{
    // Drops what an earlier load left, before the two keys below are given it.
    asRead.Clear();
    const SettingsKey main(kDesignerKey, &asRead);
    const SettingsKey item(kDesignerItemKey, &asRead);
    const CBarCodeItem start = DesignerStartItem();

    // The arguments of a read are the name and the default; for numbers the lowest and highest
    // value follow.
    bKMF = main.Flag("bKMF", 1);
    bWMF = main.Flag("bWMF", 1);
    bEMF = main.Flag("bEMF", 1);
    bBMP = main.Flag("bBMP", 1);
    bXMFTextAsCurves = main.Flag("bXMFTextAsCurves", 0);
    BmpDpi = main.Int("BmpDpi", 300, 36, 9600);
    iDPI = main.Int("iDPI", 2400, 100, 9600);
    bOptimizeForDPI = main.Flag("bOptimizeForDPI", 0);
    bAntialiasBMP = main.Flag("bAntialiasBMP", 0);
    BmpExportDpi = main.Int("BmpExportDpi", 300, 36, 9600);

    // The oldest first, so that MRU1 ends on top.
    recentFiles = RecentFileList();
    // A missing entry comes back as empty text, which Add ignores, so gaps close up. If MRU3 is
    // missing, the files of MRU1, MRU2 and MRU4 take the first three places.
    for (const char* name : {"MRU4", "MRU3", "MRU2", "MRU1"}) recentFiles.Add(main.Text(name, ""));

    Name = main.Text("Name", "");
    Text = main.Text("Text", "");
    Addon = main.Text("Addon", "");
    ISSN = main.Text("ISSN", "");
    ISBN = main.Text("ISBN", "");
    TextAbove = main.Text("TextAbove", "");
    PriceCode = main.Text("PriceCode", "");
    CodeFamily = main.Int("CodeFamily", 8, 0, 19);

    // The item is changed in place, so a field that is not read below keeps the value it had.
    CBarCodeItem& c = currentItem;
    c.bCheckSum = item.Flag("bCheckSum", start.bCheckSum);
    c.bCropMarks = item.Flag("bCropMarks", start.bCropMarks);
    c.bFullBorder = item.Flag("bFullBorder", start.bFullBorder);
    c.bHumanReadable = item.Flag("bHumanReadable", start.bHumanReadable);
    c.bQuietZoneIndicator = item.Flag("bQuietZoneIndicator", start.bQuietZoneIndicator);
    c.bShowName = item.Flag("bShowName", start.bShowName);
    // Doubles go through a float, as their text form is read.
    c.Xdim = item.Float("Xdim", 0.0f, 0, kItemSizeMaxMm);
    c.Ydim = item.Float("Ydim", 0.0f, 0, kItemSizeMaxMm);
    c.fBWR = item.Float("fBWR", 0.0f, -10000, 10000);
    c.fICS = item.Float("fICS", start.fICS, 0, 10);
    c.fLWR = item.Float("fLWR", start.fLWR, 0, 10);
    c.iBGColor = item.Int("iBGColor", start.iBGColor, 0, 0xFFFFFF);
    c.iFGColor = item.Int("iFGColor", start.iFGColor, 0, 0xFFFFFF);
    // The default here is a plain 0, as for Xdim, Ydim and fBWR above, and is not taken from the
    // start item.
    c.iCode = item.Int("iCode", 0, 0, 50);
    c.iFontSize = item.Int("iFontSize", start.iFontSize, 0, 10000);
    c.iFontSizeLabel = item.Int("iFontSizeLabel", start.iFontSizeLabel, 0, 10000);
    c.iHeightPercent = item.Int("iHeightPercent", start.iHeightPercent, 0, 10000);
    c.iNamepos = item.Int("iNamepos", start.iNamepos, 0, 10);
    c.iQuietZone = item.Int("iQuietZone", start.iQuietZone, 0, 10000);
    c.iSizeIndex = item.Int("iSizeIndex", start.iSizeIndex, 0, 1000);
    c.iSizePercent = item.Int("iSizePercent", start.iSizePercent, 0, 10000);
    c.iWeightingFactor = item.Int("iWeightingFactor", start.iWeightingFactor, 0, 10);
    // The font defaults name the constant that DesignerStartItem also uses; changing the font
    // there alone would not change what is loaded here.
    c.szFontName = item.Text("szFontName", kOcrBFace);
    c.szFontNameLabel = item.Text("szFontNameLabel", kOcrBFace);

    left = main.Int("left", 0, 0, 2048);
    top = main.Int("top", 0, 0, 2048);
    // Without stored values the four numbers are 0, 0, 740 and 600. Each is bounded by itself; the
    // lower bounds of 320 and 200 keep these two from becoming tiny.
    right = main.Int("right", 740, 320, 2048);
    bottom = main.Int("bottom", 600, 200, 2048);
    WndState = main.Int("WndState", 0, 0, 3);
    ListTop0 = main.Int("ListTop0", 120, 0, 1000);
    ListTop1 = main.Int("ListTop1", 120, 0, 1000);
    ListTop2 = main.Int("ListTop2", 120, 0, 1000);
    ListTop3 = main.Int("ListTop3", 140, 0, 1000);
    ListCtrlX = main.Int("ListCtrlX", 200, 0, 10000);
    // This flag is stored under the item key, although the folder and extension next to it are
    // under the main key. SaveSettings does the same, and the two must stay alike.
    bRecurseFolders = item.Flag("bRecurseFolders", 0);
    szFolder = main.Text("szFolder", "C:\\");
    szExtension = main.Text("szExtension", "WMF");
    iWriteMode = main.Int("iWriteMode", 0, 0, 2);
    szOCRBSubst = main.Text("szOCRBSubst", "Arial");
}

void DesignerSettings::SaveSettings()
{
    // The same two keys as in LoadSettings, opened with the asRead that the load was given.
    const SettingsKey main(kDesignerKey, &asRead);
    const SettingsKey item(kDesignerItemKey, &asRead);

    main.PutFlag("bKMF", bKMF);
    main.PutFlag("bWMF", bWMF);
    main.PutFlag("bEMF", bEMF);
    main.PutFlag("bBMP", bBMP);
    main.PutFlag("bXMFTextAsCurves", bXMFTextAsCurves);
    main.Put("BmpDpi", BmpDpi);
    main.Put("iDPI", iDPI);
    main.PutFlag("bOptimizeForDPI", bOptimizeForDPI);
    main.Put("BmpExportDpi", BmpExportDpi);
    main.PutFlag("bAntialiasBMP", bAntialiasBMP);

    // Writes all kSize places, the newest as MRU1 because the names count from 1. LoadSettings
    // lists the names one by one, so a larger kSize needs more names there too.
    for (size_t k = 0; k < RecentFileList::kSize; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "MRU%zu", k + 1);
        main.PutText(name, recentFiles.Entry(k));
    }

    main.PutText("Name", Name);
    main.PutText("Text", Text);
    main.PutText("Addon", Addon);
    main.PutText("ISSN", ISSN);
    main.PutText("ISBN", ISBN);
    main.PutText("TextAbove", TextAbove);
    main.PutText("PriceCode", PriceCode);
    main.Put("CodeFamily", CodeFamily);

    // The item is only read here, so saving leaves the current item unchanged.
    const CBarCodeItem& c = currentItem;
    item.PutFlag("bCheckSum", c.bCheckSum);
    item.PutFlag("bCropMarks", c.bCropMarks);
    item.PutFlag("bFullBorder", c.bFullBorder);
    item.PutFlag("bHumanReadable", c.bHumanReadable);
    item.PutFlag("bQuietZoneIndicator", c.bQuietZoneIndicator);
    item.PutFlag("bShowName", c.bShowName);
    // These five go through PutFloat, the counterpart of the Float reads in LoadSettings.
    item.PutFloat("Xdim", c.Xdim);
    item.PutFloat("Ydim", c.Ydim);
    item.PutFloat("fBWR", c.fBWR);
    item.PutFloat("fICS", c.fICS);
    item.PutFloat("fLWR", c.fLWR);
    item.Put("iBGColor", c.iBGColor);
    item.Put("iFGColor", c.iFGColor);
    item.Put("iCode", c.iCode);
    item.Put("iFontSize", c.iFontSize);
    item.Put("iFontSizeLabel", c.iFontSizeLabel);
    item.Put("iHeightPercent", c.iHeightPercent);
    item.Put("iNamepos", c.iNamepos);
    item.Put("iQuietZone", c.iQuietZone);
    item.Put("iSizeIndex", c.iSizeIndex);
    item.Put("iSizePercent", c.iSizePercent);
    item.Put("iWeightingFactor", c.iWeightingFactor);
    item.PutText("szFontName", c.szFontName);
    item.PutText("szFontNameLabel", c.szFontNameLabel);

    main.Put("WndState", WndState);
    main.Put("left", left);
    main.Put("top", top);
    main.Put("right", right);
    main.Put("bottom", bottom);
    main.Put("ListTop0", ListTop0);
    main.Put("ListTop1", ListTop1);
    main.Put("ListTop2", ListTop2);
    main.Put("ListTop3", ListTop3);
    main.Put("ListCtrlX", ListCtrlX);
    // Goes to the item key, where LoadSettings looks for it.
    item.PutFlag("bRecurseFolders", bRecurseFolders);
    main.PutText("szFolder", szFolder);
    main.PutText("szExtension", szExtension);
    main.Put("iWriteMode", iWriteMode);
    main.PutText("szOCRBSubst", szOCRBSubst);
}
