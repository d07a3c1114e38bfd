// Documents written out byte by byte from the file layout: a header, the
// saved current item, one stored item and a tree of two groups and two
// references. Version 5 lacks the charset byte after each item.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "win/types.h"

namespace bcuitest {

// Hex pairs; blanks, line breaks and "|" between fields are skipped.
inline std::vector<BYTE> Hex(const std::string& text)
{
    std::vector<BYTE> bytes;
    int high = -1;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<BYTE>(high << 4 | v));
            high = -1;
        }
    }
    return bytes;
}

inline std::string KbdHeader(int version)
{
    std::string s = "4B 42 44 20 44 6F 63 75 6D 65 6E 74 00 | "; // "KBD Document"
    s += version == 5 ? "05 00" : "06 00";                       // version
    s += " | 60 09"                                              // resolution 2400
         " | 02 00 00 00"                                        // selected key 2
         " | 03 00 00 00"                                        // key counter 3
         " | 4E 00 | 00 | 00 | 31 00 | 00 | 00 | 00 | 00 | 00"   // name "N", data "1", other texts empty
         " | 08 00";                                             // code type 8
    return s;
}

// The saved current item: the designer's start values, created 2024-05-17 9:30:15.
inline std::string KbdCurrentItem(int version)
{
    std::string s("00 00 00 00"                                              // key 0
                  " | 00 | 00 | 00 | 00"                                     // name, content, code name, creation text
                  " | 00 00 00 00 00 00 00 00"                               // width 0.0
                  " | 00 00 00 00 00 00 00 00"                               // height 0.0
                  " | 8C 00 | 64 00 | 08 00"                                 // size 140 %, height 100 %, size index 8
                  " | 00 | 00 | 00"                                          // data, add-on, price code
                  " | 01 00 00 00 | 01 00 00 00 | 00 00 00 00"               // check digit, readable, no crop marks
                  " | 00 00 00 00 | FF FF FF 00"                             // black on white
                  " | 4F 43 52 00"                                           // font "OCR"
                  " | 0C 00 | 03 00"                                         // font size 12, weight 3
                  " | 00 00 20 40 | 00 00 80 3F"                             // ratio 2.5, gap 1.0
                  " | 0A 00"                                                 // quiet zone 10
                  " | 00 00 00 00 00 00 00 00"                               // reduction 0.0
                  " | 00 00 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 00" // indicator, frame, reserved
                  " | 01 00 00 00 | 03 00 00 00"                             // label shown above
                  " | 00 | 0C 00"                                            // label font "", size 12
                  " | E8 07 | 05 | 11 | 09 | 1E | 0F"                        // 2024-05-17 09:30:15
                  " | 08 00 00 00");                                         // EAN-13
    if (version != 5) s += " | 01";                                          // charset 1
    return s;
}

// The stored item, key 2, created 2023-12-31 23:59:58.
inline std::string KbdStoredItem(int version)
{
    std::string s("02 00 00 00"                                              // key 2
                  " | 42 6F 78 00 | 35 39 30 00"                             // name "Box", content "590"
                  " | 45 41 4E 2D 31 33 00 | 00"                             // code name "EAN-13", creation text
                  " | 00 00 00 00 00 C0 42 40"                               // width 37.5
                  " | 00 00 00 00 00 40 3A 40"                               // height 26.25
                  " | 64 00 | 32 00 | FF FF"                                 // size 100 %, height 50 %, size index -1
                  " | 35 39 30 31 32 33 34 31 32 33 34 35 00"                // data "590123412345"
                  " | 31 32 00 | 00"                                         // add-on "12", price code
                  " | 01 00 00 00 | 00 00 00 00 | 01 00 00 00"               // check digit, no text, crop marks
                  " | FF 00 00 00 | FF FF FF 00"                             // red on white
                  " | 00"                                                    // font ""
                  " | 40 9C | 03 00"                                         // font size 40000 (low 16 bits), weight 3
                  " | 00 00 40 40 | 00 00 00 40"                             // ratio 3.0, gap 2.0
                  " | 0B 00"                                                 // quiet zone 11
                  " | 00 00 00 00 00 00 29 C0"                               // reduction -12.5
                  " | 01 00 00 00 | 00 00 00 00 | 07 00 00 00 | FF FF FF FF" // indicator, no frame, 7, -1
                  " | 01 00 00 00 | 04 00 00 00"                             // label shown below
                  " | 41 72 69 61 6C 00 | 09 00"                             // label font "Arial", size 9
                  " | E7 07 | 0C | 1F | 17 | 3B | 3A"                        // 2023-12-31 23:59:58
                  " | 08 00 00 00");                                         // EAN-13
    if (version != 5) s += " | EE";                                          // charset 238
    return s;
}

inline std::string KbdTree()
{
    return "01 01 00 00 00 00 46 6F 6F 64 00"       // group "Food", expanded
           " | 00 00 02 00 00 00 42 6F 78 00"       //   reference to key 2, "Box"
           " | 01 00 00 00 00 00 45 6D 70 74 79 00" // group "Empty"
           " | FF"                                  //   end of "Empty"
           " | FF"                                  // end of "Food"
           " | 00 00 09 00 00 00 4C 6F 6F 73 65 00" // reference at the top level to key 9, "Loose"
           " | FF";                                 // end of the tree
}

inline std::vector<BYTE> KbdFixture(int version)
{
    std::string s = KbdHeader(version);
    s += " | ";
    s += KbdCurrentItem(version);
    s += " | 01 00 | "; // one stored item
    s += KbdStoredItem(version);
    s += " | ";
    s += KbdTree();
    return Hex(s);
}

} // namespace bcuitest
