// The suite's registered messages between programs, over the session bus.
//
// A message "Kavren<Name>OA<Member>" is the method <Member> of the interface
// "org.kavren.<Name>OA" at /org/kavren/OA of the serving instance (so
// "KavrenOAClearMark" is org.kavren.OA.ClearMark). Its data travels as typed
// arguments, never through a shared store: the sender hands its block in a
// KvOAData (lParam), the bus carries the block's fields, and the receiving
// handler gets the block rebuilt from them, of exactly its size. Answers
// with data come back as the method's value into the sender's KvOAData.
//
// Calls are checked: the sender must run as our user; only the client that
// ClearMark answered 1 (and the client that made the automation object)
// drive the instance; a claiming client that leaves the bus counts as its
// "...OLEConnect" (0, 1).
//
// Broadcasts ("KavrenSlideShowFolder", ...) are signals of
// org.kavren.Broadcast at /org/kavren/Broadcast named without "Kavren",
// carrying the sender's instance name.
#pragma once

#include "win/types.h"

#include <string>
#include <vector>

#define KV_BUS_API KV_EXPORT

// The data of one message: the block sent (lParam of the message), and the
// answer block a message with data to answer fills.
struct KvOAData {
    const BYTE* data = nullptr;
    UINT size = 0;
    std::vector<BYTE> answer;
};

// TRUE for a message the bus carries (a registered message of the suite).
KV_BUS_API BOOL KvBusIsOAMessage(const char* message);
// TRUE for a broadcast the bus carries.
KV_BUS_API BOOL KvBusIsBroadcast(const char* message);

// Serves the messages at /org/kavren/OA: each call becomes handler (message,
// wParam, lParam) on the thread that serves the bus; data messages get a
// KvOAData as lParam. oaPrefix ("KavrenViewerOA") names the instance's own
// messages, whose "OLEConnect" a leaving client counts as.
using KvOAHandler = LRESULT (*)(const char* message, WPARAM wParam, LPARAM lParam, void* context);
KV_BUS_API BOOL KvBusServeMessages(const char* oaPrefix, KvOAHandler handler, void* context);

// Calls message on the instance service and waits for its answer (data
// messages take a KvOAData as lParam). FALSE when the call did not reach a
// handler (no such peer, refused, malformed).
KV_BUS_API BOOL KvBusSendMessage(const std::string& service, const char* message, WPARAM wParam, LPARAM lParam,
                                 LRESULT* result);
// The same without waiting (the data is copied at once).
KV_BUS_API BOOL KvBusPostMessage(const std::string& service, const char* message, WPARAM wParam, LPARAM lParam);
// TRUE while the instance is on the bus.
KV_BUS_API BOOL KvBusPeerPresent(const std::string& service);

// Signals the broadcast with this instance's name (once claimed).
KV_BUS_API BOOL KvBusBroadcast(const char* message);
// Each broadcast from another of our user's instances: handler (message,
// sender's instance name). Installed once.
using KvBroadcastHandler = void (*)(const char* message, const std::string& sender, void* context);
KV_BUS_API BOOL KvBusListenBroadcasts(KvBroadcastHandler handler, void* context);

// The blocks of the messages, read within their length (an unterminated
// string or list ends at the block's end).
struct KvOASlideShowBlock {
    int noLimit = 0, delay = 0, repeat = 0, showNames = 0, folderMode = 0;
    std::vector<std::string> names;
};
KV_BUS_API std::vector<std::string> KvOAReadNameList(const BYTE* data, size_t size);
KV_BUS_API std::vector<BYTE> KvOAMakeNameList(const std::vector<std::string>& names);
// FALSE when the block is shorter than its five fields.
KV_BUS_API BOOL KvOAReadSlideShowBlock(const BYTE* data, size_t size, KvOASlideShowBlock* out);
KV_BUS_API std::vector<BYTE> KvOAMakeSlideShowBlock(const KvOASlideShowBlock& block);
// A string block (a path, an answer): up to its first zero or its end.
KV_BUS_API std::string KvOAReadString(const BYTE* data, size_t size);
KV_BUS_API std::vector<BYTE> KvOAMakeString(const std::string& text);
// The window-position block: five int32 fields (left, top, width, height,
// tree height), written sign-extended from 16 bits; the reader keeps the low
// 16 bits of each. FALSE (and nothing read) for a block shorter than 20 bytes.
KV_BUS_API std::vector<BYTE> KvOAMakeWindowPosBlock(const int (&fields)[5]);
KV_BUS_API BOOL KvOAReadWindowPosBlock(const BYTE* data, size_t size, int (&fields)[5]);
// The print block (DoPrint): int32 information, whole-folder flag, page
// selection and size index (both written sign-extended from 16 bits), then
// the name list. FALSE when shorter than its four fields.
struct KvOAPrintBlock {
    int information = 0, wholeFolder = 0, pageSelection = 0, sizeIndex = 0;
    std::vector<std::string> names;
};
KV_BUS_API BOOL KvOAReadPrintBlock(const BYTE* data, size_t size, KvOAPrintBlock* out);
KV_BUS_API std::vector<BYTE> KvOAMakePrintBlock(const KvOAPrintBlock& block);
// The print data block (the answer of GetPrintData), 20 bytes: int32
// information and file choice, page selection and size index as int32 from
// 16 bits, then a zero field; the reader keeps the low 16 bits of the last
// two. FALSE (and nothing read) for a block shorter than 16 bytes.
KV_BUS_API std::vector<BYTE> KvOAMakePrintDataBlock(const int (&fields)[4]);
KV_BUS_API BOOL KvOAReadPrintDataBlock(const BYTE* data, size_t size, int (&fields)[4]);
