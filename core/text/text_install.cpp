// Installs styles and text when KMF40 loads: the record checks, pack functions, text data
// readers and text engine the document model calls.
#include "kmf/text/install.h"

#include "kmf/interfaces/text_engine.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/text/style_records.h"
#include "kmf/text/text_data.h"

namespace kmf {

void InstallTextServices()
{
    KMFDOCNEIGHBOURS text{};
    text.cbSize = sizeof text;
    text.StyleCheckRecord = &styleCheckRecord;
    text.StylePackBitmap = &stylePackBitmap;
    text.StylePackPen = &stylePackPen;
    text.StylePackGradientFill = &stylePackGradientFill;
    text.StylePackBitmapFill = &stylePackBitmapFill;
    text.StylePackSolidFill = &stylePackSolidFill;
    text.TextDataValidate = &textDataValidate;
    text.TextDataParagraph = &textDataParagraph;
    text.TextDataRun = &textDataRun;
    text.TextIsEmptyStyleData = &textIsEmptyStyleData;
    text.TextIsEmptyStyle = &textIsEmptyStyle;
    text.CreateTextEngine = &KmfCreateTextEngine;
    InstallDocNeighbours(&text);
}

} // namespace kmf
