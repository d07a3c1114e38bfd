// kvrc: the resource compiler of the suite.
//
// A resource script (UTF-8, close to the classic resource script) is turned
// into the resources of one library; generateSource() writes them as a C++
// source that defines the library's resource directory
// (win/resource_directory.h).
//
// Script language:
//   preprocessor   #include "file" / <file>, #define NAME tokens, #undef,
//                  #if/#ifdef/#ifndef/#elif/#else/#endif, #error,
//                  #pragma once, #pragma code_page(65001); in included
//                  headers (.h, .c, ...) only the directives count
//   comments       // and /* */
//   LANGUAGE lang, sublang                    language of what follows
//                                             (LANG_NEUTRAL before any); the
//                                             first one is also the language
//                                             of the library (a language
//                                             pack's), in its directory
//   STRINGTABLE [options] { id [,] "text" ... }  (BEGIN/END for braces)
//   name RCDATA [options] { items }           strings (raw bytes, L"" as
//                                             UTF-16LE), numbers (16-bit,
//                                             32-bit with an L suffix)
//   name RCDATA [options] "file"              the file's bytes
//   name TYPE [options] "file" | { items }    a type given by name or number
//   options: LANGUAGE a, b; CHARACTERISTICS n; VERSION n; memory flags
//   (DISCARDABLE, PRELOAD, MOVEABLE, ...) which are accepted and ignored.
// Strings: C escapes \n \t \r \a \b \f \v \0 \\ \" \' \?, octal \ooo, hex
// \xhh, code points \uXXXX and \UXXXXXXXX; "" is a quote; adjacent literals
// are joined. The result must be UTF-8. Ids are integer expressions over
// numbers and #define names (RC_INVOKED is defined for headers).
//   name MENU | MENUEX { POPUP / MENUITEM ... }
//   name ACCELERATORS { key, id [, VIRTKEY|ASCII, NOINVERT, SHIFT, CONTROL, ALT] }
//   name DIALOG | DIALOGEX x, y, cx, cy [, help id]  STYLE, EXSTYLE, CAPTION,
//        FONT, MENU, CLASS  { control statements: LTEXT RTEXT CTEXT ICON
//        PUSHBUTTON DEFPUSHBUTTON CHECKBOX AUTOCHECKBOX STATE3 AUTO3STATE
//        RADIOBUTTON AUTORADIOBUTTON GROUPBOX PUSHBOX EDITTEXT LISTBOX
//        COMBOBOX SCROLLBAR CONTROL }; NOT in a style clears bits
//   name DLGINIT { items }                    as RCDATA
//   name TOOLBAR cx, cy { BUTTON id / SEPARATOR }
//   name BITMAP "file.bmp|.png"
//   name ICON "file.png|.ico"     name CURSOR "file.png|.cur" [, hot x, hot y]
//   name VERSIONINFO fixed statements { BLOCK / VALUE }
//   TEXTINCLUDE and DESIGNINFO are read and dropped; MESSAGETABLE is refused.
// The binary layouts are given at the parser's handlers in parser*.cpp;
// the window layer's readers (platform/user/src/readers) take them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvrc {

struct Options {
    std::vector<std::string> includeDirs;
    std::vector<std::pair<std::string, std::string>> defines; // NAME, value text
};

struct Resource {
    std::uint16_t type = 0; // when typeName is empty
    std::string typeName;   // upper case
    std::uint16_t id = 0;   // when name is empty
    std::string name;       // upper case
    std::uint16_t language = 0;
    std::vector<std::uint8_t> data;
};

struct Result {
    std::vector<Resource> resources;       // sorted by type, name, language
    std::uint16_t language = 0;            // the library's: the first LANGUAGE statement, 0 for none
    std::vector<std::string> errors;       // "file:line: error: message"
    std::vector<std::string> dependencies; // every file read
    bool ok() const { return errors.empty(); }
};

// Compiles a script file.
Result compileFile(const std::string& path, const Options& options);

// Compiles script text; name is used in messages and as the folder base for
// relative file references.
Result compileText(const std::string& text, const std::string& name, const Options& options);

// The C++ source of a library's directory.
std::string generateSource(const Result& result, const std::string& scriptName);

// The text of string id in a compiled result (language as given), or null.
const std::string* findString(const Result& result, std::uint16_t id, std::uint16_t language, std::string& storage);

} // namespace kvrc
