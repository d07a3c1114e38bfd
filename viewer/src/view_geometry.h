// The picture view's zoom model and its mapping between window and picture
// coordinates, free of windows so that every rule can be checked alone.
#pragma once

#include "mfc/afx.h"

namespace kpv {

// The zoom the view accepts for a request: at most 1000, at least 10,
// whole hundreds from 100 up and 100 / n below; 0 (fit) stays.
int NormaliseZoom(int requested);

// Where the picture lies: at a fixed zoom from the scroll origin, fitted
// (never enlarged) and centred in the client rectangle at zoom 0.
CRect ComputePictureRect(const CRect& client, int width, int height, int zoom);

// The scale of the fitted picture in percent of its pixels (100 when it is
// shown whole at its own size).
int FittedPercent(const CRect& client, int width, int height);
// The zoom a step in or out from Fit lands on: the next entry of the zoom
// box's list (25 to 800) above or below the fitted scale; past the list's
// ends, 1000 and 10.
int ZoomStepFromFit(int fittedPercent, bool in);

// The largest scroll position of an axis: extent - client, never below 0.
int MaxScroll(int extent, int client);
int ClampScroll(int position, int extent, int client);
// The scroll bar of an axis: range 0..max(0, extent - client + 49), page 50.
struct ScrollBarState {
    int maximum = 0;
    int page = 0;
    int position = 0;
};
ScrollBarState ScrollBarFor(int extent, int client, int cachedPosition);

// What the mapping needs of the view.
struct ViewMapping {
    int zoom = 100;
    int hpos = 0;
    int vpos = 0;
    CRect client;
    int width = 0; // the picture's pixels
    int height = 0;
};

// A client point to picture pixels; TRUE when it lies on the picture.
BOOL ClientToPicture(const ViewMapping& m, POINT& point);
// A picture rectangle (the selection) in client coordinates.
CRect SelectionToClient(const ViewMapping& m, const RECT& selection);

// The picture point under the window centre, and the scroll positions that
// keep it there at the zoom the request becomes.
POINT CentrePicturePoint(const ViewMapping& m);
POINT ScrollForCentre(POINT picturePoint, int zoom, const CRect& client);

} // namespace kpv
