// Ids of the standard controls of the common dialogs, for the code of
// templates that hold them (the file dialog's child template, a print
// dialog's own template).
#pragma once

// File dialog (explorer mode).
#define stc2 0x0441 // "Files of type" label
#define stc3 0x0442 // "File name" label
#define stc4 0x0443 // "Look in" label
#define lst1 0x0460 // the file list
#define cmb1 0x0470 // the file types
#define cmb2 0x0471 // the folder and its ancestors
#define edt1 0x0480 // the file name
#define chx1 0x0410 // read-only check box (never shown)

// Print dialog. edt1 and chx1 above are its "from" page and "Print to file".
#define chx2 0x0411  // "Collate"
#define psh2 0x0401  // "Properties..."
#define rad1 0x0420  // print range: all
#define rad2 0x0421  // print range: selection
#define rad3 0x0422  // print range: pages
#define edt2 0x0481  // "to" page
#define edt3 0x0482  // number of copies
#define cmb4 0x0473  // printer name
#define stc11 0x044A // the printer's type
#define stc12 0x044B // its status
#define stc13 0x044C // its comment
#define stc14 0x044D // its location
// Print Setup: the paper's orientation.
#define rad4 0x0423 // portrait
#define rad5 0x0424 // landscape
