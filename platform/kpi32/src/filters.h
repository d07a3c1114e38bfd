// What the host keeps of a filter and the run that both the dialog's
// preview and the real run go through.
#pragma once

#include <string>
#include <vector>

#include "kpi32.h"

namespace kpi {

// One adjustable parameter of an entry, with its value as G'MIC reads it.
struct Parameter {
    enum Kind { Float, Int, Bool, Choice, Colour, Text };
    Kind kind = Float;
    std::string label;
    std::string value;
    double low = 0, high = 0;         // Float, Int
    std::vector<std::string> choices; // Choice
};

struct Entry {
    std::string name;
    std::string category;
    std::string command;               // the command's name
    std::vector<Parameter> parameters; // in order; their values are the defaults
    std::string file;                  // the file that defines it, read again at each run
};

// The command line of an entry with these values.
std::string CommandLine(const Entry& e, const std::vector<std::string>& values);

// A text value as one quoted argument: characters that would end the
// quotes or be substituted by the interpreter are dropped.
std::string QuotedText(const std::string& text);

// Runs line over the area of image (inclusive, inside the image) and writes
// the result through the mask into target (24 bits) with the area's top-left
// at (x, y). With pump the command runs on a worker thread while this one
// dispatches its messages and reports progress. KPI_OK or a failure.
int FilterInto(const std::string& line, const std::string& definitions, short image, const RECT& area, short mask,
               short target, int x, int y, const KPICALLBACKS* callbacks, bool pump);

// A 24-bit copy of the area of image (inclusive, inside the image).
short CopyArea(short image, const RECT& area);

// The parameter dialog over owner: values start as the defaults and hold
// the user's choice on OK. False on Cancel.
bool RunParameterDialog(HWND owner, const Entry& entry, const std::string& definitions, short image, const RECT& area,
                        short mask, const KPICALLBACKS* callbacks, std::vector<std::string>& values);

} // namespace kpi
