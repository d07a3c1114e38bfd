// Real documents for programs that link the core library's objects rather
// than KMF40.dll (whose installers do this when it loads): the class rows of
// styles, fonts and object kinds, the document's links (undo, layers,
// guidelines, named views), and new documents with their model. Each
// installer runs once per process and says whether the rows took the
// constructors. Nothing here asserts (fuzz targets use it too).
#pragma once

#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/internal/document/document_classes.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/internal/document/link_installers.h"
#include "kmf/internal/runtime/class_constructors.h"
#include "kmf/internal/text/font_classes.h"
#include "kmf/internal/text/style_classes.h"
#include "kmf/render/outline_list.h"
#include "kmf/text/install.h"

class CKWDoc;

namespace test_docs {

// The style table, every graphic style and the font, paragraph and text
// styles.
inline bool InstallStyleClasses()
{
    static const kmf::ClassConstructorEntry kClasses[] = {
        {&CLSID_CStyleTable, &kmf::NewStyleTable},
        {&CLSID_CFillStyle, &kmf::NewFillStyle},
        {&CLSID_CFillStyle2, &kmf::NewTransparencyFillStyle},
        {&CLSID_CPenStyle, &kmf::NewPenStyle},
        {&CLSID_CArrowStyle, &kmf::NewArrowStyle},
        {&CLSID_CShadowStyle, &kmf::NewShadowStyle},
        {&CLSID_CBitmapStyle, &kmf::NewBitmapStyle},
        {&CLSID_CFontStyle, &kmf::NewFontStyle},
        {&CLSID_CParagraphStyle, &kmf::NewParagraphStyle},
        {&CLSID_CTextStyle, &kmf::NewTextStyle},
    };
    static const bool installed = kmf::InstallClassConstructors(kClasses, sizeof kClasses / sizeof kClasses[0]);
    return installed;
}

// The font service and the system font provider: with them a new style
// table makes its built-in font and paragraph styles.
inline bool InstallFontClasses()
{
    static const kmf::ClassConstructorEntry kClasses[] = {
        {&CLSID_CFontService, &kmf::NewFontService},
        {&CLSID_CSystemFontProvider, &kmf::NewSystemFontProvider},
    };
    static const bool installed = kmf::InstallClassConstructors(kClasses, sizeof kClasses / sizeof kClasses[0]);
    return installed;
}

// Every object kind.
inline bool InstallObjectClasses()
{
    static const kmf::ClassConstructorEntry kClasses[] = {
        {&CLSID_CRectObject, &kmf::NewRectObject},         {&CLSID_CEllipseObject, &kmf::NewEllipseObject},
        {&CLSID_CStarObject, &kmf::NewStarObject},         {&CLSID_CCurveObject, &kmf::NewCurveObject},
        {&CLSID_CBitmapObject, &kmf::NewBitmapObject},     {&CLSID_CGroupObject, &kmf::NewGroupObject},
        {&CLSID_CGroupEndObject, &kmf::NewGroupEndObject}, {&CLSID_CBlendObject, &kmf::NewBlendObject},
        {&CLSID_CTableObject, &kmf::NewTableObject},       {&CLSID_CTextObject, &kmf::NewTextObject},
    };
    static const bool installed = kmf::InstallClassConstructors(kClasses, sizeof kClasses / sizeof kClasses[0]);
    return installed;
}

// The document's parts behind its links: the undo manager and records, the
// virtual layers, the page guidelines and the named views.
inline void InstallDocumentLinks()
{
    kmf::undo::InstallUndoLinks();
    kmf::layers::InstallLayerLinks();
    kmf::guides::InstallGuideLinks();
    kmf::views::InstallNamedViewLinks();
}

// The links back at their defaults, as a test leaves them.
inline void RemoveDocumentLinks()
{
    kmf::RemoveDocLinks();
}

// What the model calls of styles and text (their installer) and of the
// rendering objects: the styled outline lists, as the rendering subsystem's
// installer hands them over with its page renderers and views.
inline void InstallModelServices()
{
    kmf::InstallTextServices();
    KMFDOCNEIGHBOURS outlines{};
    outlines.cbSize = sizeof outlines;
    outlines.CreateStyledOutlineList = &outlineSetCreate;
    kmf::InstallDocNeighbours(&outlines);
}

// What a real document reads and makes: styles, fonts, every object kind,
// the links and the services the model calls.
inline bool InstallDocumentClasses()
{
    const bool styles = InstallStyleClasses();
    const bool fonts = InstallFontClasses();
    const bool objects = InstallObjectClasses();
    InstallDocumentLinks();
    InstallModelServices();
    return styles && fonts && objects;
}

// A document object without its model, and without a reference (the first
// interface taken holds the one); null when it cannot be made.
inline IUnknown* NewDocumentObject()
{
    return kmf::NewDocument();
}

// A new document with its model: the pages given (ordinary pages besides
// the master page), a base layer, the margin lines when asked; null when a
// step fails.
inline IMorDocument* NewDocument(ULONG pages, BOOL marginGuidelines = FALSE)
{
    IUnknown* made = NewDocumentObject();
    if (!made) return nullptr;
    // Made without a reference: the interface taken holds the one.
    IMorDocument* doc = nullptr;
    if (FAILED(made->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) || !doc) return nullptr;
    if (FAILED(doc->CreateModel(pages, TRUE, marginGuidelines, nullptr, nullptr))) {
        doc->Release();
        return nullptr;
    }
    return doc;
}

inline CKWDoc* ModelOf(IMorDocument* document)
{
    return KmfGetKWDocFromIUnknownNR(document);
}

} // namespace test_docs
