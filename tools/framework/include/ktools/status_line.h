// CStatusLine: the three texts of the drawing application's status line
// (pointer position, size of the gesture, and an angle, a radius or what the
// selection holds), built from what the tools report on the document command
// bar and sent to items 1, 2 and 3 of the application command bar of the
// library-wide UI manager. A member of the main tool, which hands it every
// tool event first.
#pragma once

#include "win/unknwn.h"

struct IMorDocument;
struct IMorTool;
struct IMorUIManager;
struct IMorView;
struct tagMORSELECTIONINFO;

// Strings of the resource library.
enum : int {
    STATUSTEXT_ANGLE_UNIT = 2153,
    STATUSTEXT_ANGLE = 2154,
    STATUSTEXT_BITMAP = 2155,
    STATUSTEXT_BLEND_GROUP = 2156,
    STATUSTEXT_CURVE = 2157,
    STATUSTEXT_ELLIPSE = 2158,
    STATUSTEXT_GROUP = 2159,
    STATUSTEXT_OBJECTS = 2160,
    STATUSTEXT_ON_LAYER = 2161,
    STATUSTEXT_OTHER_OBJECT = 2162,
    STATUSTEXT_RADIUS = 2163,
    STATUSTEXT_RECTANGLE = 2164,
    STATUSTEXT_STAR = 2165,
    STATUSTEXT_TABLE = 2166,
    STATUSTEXT_TEXT = 2167,
    STATUSTEXT_MIXED_GROUPS = 2168,
};

class CStatusLine {
public:
    // The texts go to the application command bar of ui, or of the
    // library-wide UI manager when ui is null.
    explicit CStatusLine(IMorUIManager* ui = nullptr);
    ~CStatusLine();

    void OnToolEvent(IMorTool* sender, int event, void* data);
    void ShowPosition(LONG x, LONG y);
    void ShowNoPosition();
    void ShowSize(LONG dx, LONG dy);
    void ShowNoSize();
    void ShowAngle(float angle);
    void ShowRadius(LONG radius);
    void ShowSelectionInfo(const tagMORSELECTIONINFO* summary);
    void UpdateSelectionInfo();

    // Texts hold at most this many characters; longer ones are cut.
    static constexpr int kMaxText = 255;

private:
    enum Text {
        kAngleLabel,
        kAngleUnit,
        kRadiusLabel,
        kBlendGroup,
        kGroup,
        kMixedGroups,
        kType0,
        kType1,
        kType2,
        kType3,
        kType4,
        kType6,
        kType5,
        kType7,
        kObjects,
        kOnLayer,
        kTextCount
    };
    void Send(int item, const char* text, int notify);
    void ShowPair(const char* xLabel, const char* yLabel, LONG x, LONG y, bool withOrigin);
    void ShowNoPair(const char* xLabel, const char* yLabel);
    const char* TypeText(int type) const;

    IMorView* m_pView;         // not counted
    IMorDocument* m_pDocument; // not counted
    IMorUIManager* m_pUIManager;
    int m_nRow;
    char m_szTexts[kTextCount][50];

    CStatusLine(const CStatusLine&) = delete;
    CStatusLine& operator=(const CStatusLine&) = delete;
};
