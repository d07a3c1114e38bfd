// The numbers by which the program reaches its resource library and names
// its bars and controls: the interface between the two, fixed by the
// resource library's tables.
#pragma once

#include "win/types.h"

namespace kdraw {

// Frame, document type and icons.
inline constexpr UINT kFrameResource = 100;
inline constexpr UINT kDocumentResource = 1861;
inline constexpr UINT kAppTitle = 57344;

// Messages of the start-up.
inline constexpr UINT kMsgOleFailed = 1859;
inline constexpr UINT kMsgDiskTooFull = 2061;
inline constexpr UINT kMsgDiskLow = 2063;

// Toolbars: title string, window id and toolbar resource (0: none).
struct ToolbarDef {
    UINT title;
    UINT windowId;
    UINT buttons;
    DWORD dockSides;
};
enum ToolbarIndex : int {
    kBarMain,
    kBarStandard,
    kBarZoom,
    kBarAlternate,
    kBarLayers,
    kBarGalleries,
    kBarText,
    kBarCount
};
inline constexpr UINT kAlternateBitmap = 1075;
inline constexpr int kAlternateWidth = 660;
inline constexpr int kAlternateHeight = 32;

// View > Toolbars commands, from Alternate (20246) to Zoom (20253).
inline constexpr UINT kViewToolbarsFirst = 20246;
inline constexpr UINT kViewToolbarsLast = 20253;
inline constexpr UINT kCmdViewPalette = 20186;
inline constexpr UINT kCmdColorMixer = 20312;

// Controls of the Alternate, Layers and Text toolbars.
inline constexpr UINT kIdRedrawQuality = 45317;
inline constexpr UINT kIdArcPie = 25105;
inline constexpr UINT kIdTextStyle = 45346;
inline constexpr UINT kIdLayerCombo = 45251;
inline constexpr UINT kIdFontCombo = 45335;
// The Alternate bar's image combos: character placement, baseline
// placement, vertical alignment, each of 40-pixel images on green.
inline constexpr UINT kIdCharacterPlacement = 45343;
inline constexpr UINT kIdBaselinePlacement = 45332;
inline constexpr UINT kIdVerticalAlignment = 45337;
inline constexpr UINT kCharacterPlacementBitmap = 1079;
inline constexpr UINT kBaselinePlacementBitmap = 1076;
inline constexpr UINT kVerticalAlignmentBitmap = 1077;
inline constexpr int kBarComboImageWidth = 40;
inline constexpr int kImageComboWidth = 65;
inline constexpr UINT kIdCharset = 45352;
inline constexpr UINT kIdFontSize = 45345;
inline constexpr UINT kIdLineSpacing = 45351;
inline constexpr UINT kIdStatic = 65535;
inline constexpr UINT kIdRounding = 45316;
inline constexpr UINT kIdStarPoints = 45318;
inline constexpr UINT kIdStarSharpness = 45319;
inline constexpr UINT kIdArcBegin = 25036;
inline constexpr UINT kIdArcEnd = 25104;
inline constexpr UINT kIdBlendSteps = 25035;
inline constexpr UINT kIdBlendAngle = 25037;
inline constexpr UINT kIdBlendColours = 25034;
inline constexpr UINT kIdPrecision = 25106;
inline constexpr UINT kStrPixels = 2317;
inline constexpr UINT kStrArc = 1899;
inline constexpr UINT kStrRedrawFirst = 2129; // "Wireframe" .. 2134 "Anti-Aliasing"
inline constexpr UINT kStrRounding = 2127;
inline constexpr UINT kStrPeaks = 2151;
inline constexpr UINT kStrSharpness = 2152;
inline constexpr UINT kStrBeginning = 1912;
inline constexpr UINT kStrEnding = 1913;
inline constexpr UINT kStrPrecision = 2014;
inline constexpr UINT kStrAngle = 1904;
inline constexpr UINT kStrSteps = 1905;

// Status bar and the progress display in it.
inline constexpr UINT kIdProgressBar = 45306;

} // namespace kdraw
