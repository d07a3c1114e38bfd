// The browser's automation class: the document template's class object.
// A client that creates the object gets the document with its main frame
// (and in server mode the in-place frame), made hidden.
#pragma once

#include "mfc/olefactory.h"

namespace kme {

// {A94874E5-9F2D-11CF-8589-C72B7834731F}
extern const CLSID CLSID_KMExplorerDocument;

class CKMETemplateServer : public COleTemplateServer {
public:
protected:
    // The document opened through the template, so that it comes with its
    // frames (hidden until the client shows them).
    CCmdTarget* OnCreateObject() override;
};

} // namespace kme
