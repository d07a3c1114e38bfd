// Simple mail: MAPI32.DLL, a module of the suite's module folder that
// programs load by its full path, whose MAPISendMail hands a message with
// attachments to the desktop's mail program (xdg-email, by argv).
#pragma once

#include "win/shell.h"

#include <string>

using LHANDLE = ULONG_PTR;

struct MapiRecipDesc {
    ULONG ulReserved;
    ULONG ulRecipClass; // MAPI_TO, MAPI_CC, MAPI_BCC
    LPSTR lpszName;
    LPSTR lpszAddress; // "SMTP:user@host" or "user@host"
    ULONG ulEIDSize;
    LPVOID lpEntryID;
};
using lpMapiRecipDesc = MapiRecipDesc*;

struct MapiFileDesc {
    ULONG ulReserved;
    ULONG flFlags;
    ULONG nPosition; // 0xFFFFFFFF: not placed in the text
    LPSTR lpszPathName;
    LPSTR lpszFileName;
    LPVOID lpFileType;
};
using lpMapiFileDesc = MapiFileDesc*;

struct MapiMessage {
    ULONG ulReserved;
    LPSTR lpszSubject;
    LPSTR lpszNoteText;
    LPSTR lpszMessageType;
    LPSTR lpszDateReceived;
    LPSTR lpszConversationID;
    ULONG flFlags;
    lpMapiRecipDesc lpOriginator;
    ULONG nRecipCount;
    lpMapiRecipDesc lpRecips;
    ULONG nFileCount;
    lpMapiFileDesc lpFiles;
};
using lpMapiMessage = MapiMessage*;

#define MAPI_ORIG 0
#define MAPI_TO 1
#define MAPI_CC 2
#define MAPI_BCC 3

#define MAPI_LOGON_UI 0x00000001u
#define MAPI_DIALOG 0x00000008u

#define SUCCESS_SUCCESS 0
#define MAPI_E_USER_ABORT 1
#define MAPI_E_FAILURE 2
#define MAPI_E_LOGIN_FAILURE 3
#define MAPI_E_INSUFFICIENT_MEMORY 5
#define MAPI_E_ATTACHMENT_NOT_FOUND 11
#define MAPI_E_ATTACHMENT_OPEN_FAILURE 12
#define MAPI_E_BAD_RECIPTYPE 15
#define MAPI_E_INVALID_RECIPS 25

// MAPISendMail's type, for GetProcAddress: the message's subject, text,
// recipients and one attachment per file go to the mail program's window
// (the program always shows it; flags ask nothing more). SUCCESS_SUCCESS when
// it took them; MAPI_E_ATTACHMENT_NOT_FOUND for a file that is missing or no
// regular file, MAPI_E_INVALID_RECIPS for an address it would read as an
// option, MAPI_E_FAILURE when no mail program could take the message.
using LPMAPISENDMAIL = ULONG(WINAPI*)(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage, ULONG flFlags,
                                      ULONG ulReserved);

// The module's full path in the suite's module folder.
KV_SHELL_API std::string kvShellMapiModulePath();
// 1 when simple mail works here (the module is in place and the desktop's
// mail program is on the PATH), else 0: the value of the profile's MAPI
// entry in its MAIL section.
KV_SHELL_API UINT kvShellMailMapi();
