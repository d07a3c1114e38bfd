// kdraw_make_drawing FOLDER [COLUMNS ROWS]: writes the open benchmark's
// drawing of 10,000 objects (or of a smaller grid) as drawing-CxR.kmf through
// the core's native save, as drawing-CxR.svg with the same objects, and as
// drawing-CxR.emf through the core's export.
#include "drawing_10k.h"

#include "kmf/interfaces/data_transfer.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// Builds one drawing and sends the same document through the native save and the export, while the
// SVG text comes straight from the builder. Arguments are checked before Qt and the core start,
// and the document is released before the core is shut down. The exit code is 2 for bad arguments,
// 1 for a failure in starting, building, saving or exporting, and 0 otherwise.
int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, which the range check below rejects.
    const int columns = argc == 4 ? std::atoi(argv[2]) : drawing10k::kColumns;
    const int rows = argc == 4 ? std::atoi(argv[3]) : drawing10k::kRows;
    if ((argc != 2 && argc != 4) || columns < 1 || rows < 1 || columns > 1000 || rows > 1000) {
        std::fprintf(stderr, "usage: kdraw_make_drawing FOLDER [COLUMNS ROWS]\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qt(argc, argv);
    // Only a negative result counts as a failed start.
    if (KmfInit(1, nullptr, nullptr) < 0) {
        std::fprintf(stderr, "kdraw_make_drawing: the core did not start\n");
        return 1;
    }
    const std::string folder = argv[1];
    // Stays 1 if no document can be created.
    int status = 1;
    if (IMorDocument* doc = drawing10k::NewDocument()) {
        std::string svg;
        drawing10k::Builder builder(doc, columns, rows);
        const bool built = builder.Build(&svg);
        IMorDataTransfer* transfer = nullptr;
        doc->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer));
        const std::string base = folder + "/drawing-" + std::to_string(columns) + "x" + std::to_string(rows);
        const std::string kmf = base + ".kmf", emf = base + ".emf";
        // Without the transfer interface, both results are false and the run ends with status 1.
        const bool saved = transfer && transfer->Save(kmf.c_str(), TRUE, nullptr, nullptr, 0) == S_OK;
        const bool exported = transfer && transfer->Export(emf.c_str(), 1, FALSE, nullptr, nullptr, nullptr, 0) == S_OK;
        if (transfer) transfer->Release();
        std::ofstream(base + ".svg", std::ios::binary) << svg;
        std::printf("objects %d, kmf %s, emf %s\n", builder.Added(), saved ? "saved" : "FAILED",
                    exported ? "exported" : "FAILED");
        status = built && saved && exported ? 0 : 1;
        doc->Release();
    }
    KmfDone(2);
    return status;
}
