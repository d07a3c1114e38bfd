// The acquisition protocol's records and numbers as the scanning session and
// its source manager speak them. The numbers are the protocol's; the records
// live in memory only, so their fields are this platform's widths (a product
// name holds a whole scanner device name).
#pragma once

#include "win/types.h"

using TW_UINT16 = WORD;
using TW_UINT32 = DWORD;
using TW_INT16 = short;
using TW_BOOL = WORD;
using TW_MEMREF = void*;

struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    char Info[34];
};

struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    TW_UINT32 SupportedGroups;
    char Manufacturer[34];
    char ProductFamily[34];
    char ProductName[256];
};

struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    HWND hParent;
};

struct TW_PENDINGXFERS {
    TW_UINT16 Count;
    TW_UINT32 EOJ;
};

// pEvent is the window message (MSG*) offered to the source.
struct TW_EVENT {
    TW_MEMREF pEvent;
    TW_UINT16 TWMessage;
};

// The source manager's one entry point: origin, destination (null for the
// manager itself), data group, data argument type, message, data.
using DSMENTRYPROC = TW_UINT16 (*)(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

#define DG_CONTROL 0x0001
#define DG_IMAGE 0x0002

#define DAT_NULL 0x0000
#define DAT_EVENT 0x0002
#define DAT_IDENTITY 0x0003
#define DAT_PARENT 0x0004
#define DAT_PENDINGXFERS 0x0005
#define DAT_USERINTERFACE 0x0009
#define DAT_IMAGENATIVEXFER 0x0104

#define MSG_NULL 0x0000
#define MSG_GET 0x0001
#define MSG_GETDEFAULT 0x0003
#define MSG_RESET 0x0007
#define MSG_XFERREADY 0x0101
#define MSG_CLOSEDSREQ 0x0102
#define MSG_OPENDSM 0x0301
#define MSG_CLOSEDSM 0x0302
#define MSG_OPENDS 0x0401
#define MSG_CLOSEDS 0x0402
#define MSG_USERSELECT 0x0403
#define MSG_DISABLEDS 0x0501
#define MSG_ENABLEDS 0x0502
#define MSG_PROCESSEVENT 0x0601
#define MSG_ENDXFER 0x0701

#define TWRC_SUCCESS 0
#define TWRC_FAILURE 1
#define TWRC_CANCEL 3
#define TWRC_DSEVENT 4
#define TWRC_NOTDSEVENT 5
#define TWRC_XFERDONE 6
