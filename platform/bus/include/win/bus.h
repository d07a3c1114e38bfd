// The suite's programs talk over the user's session bus. Each instance owns
// "org.kavren.<product>.i<pid>"; an instance that serves automation objects
// offers them at /org/kavren/Automation: CreateObject(s clsid) -> b makes its
// one object, DispatchMap() -> a(iss) lists the object's methods (id, name,
// argument signature) and each method is a bus method of the same name
// (VTS_I2 n, VTS_I4 i, VTS_BOOL b, VTS_BSTR and VTS_LPCSTR s, VTS_VARIANT as;
// by reference VTS_PI2 *n, VTS_PI4 *i, VTS_PBSTR *s: the value travels in,
// and the reply carries it back after the result).
// Every call's sender must run as our user; once made, the object answers
// only the client that made it, and is released when that client leaves the
// bus. Without a session bus the programs run on: serving fails and finding a
// server finds none.
#pragma once

#include "win/com.h"
#include "win/oleauto.h"

#include <string>
#include <vector>

#define KV_BUS_API KV_EXPORT

// FALSE when there is no session bus.
KV_BUS_API BOOL KvBusAvailable();
// The bus name of this instance of product ("KViewer" ...).
KV_BUS_API std::string KvBusInstanceName(const char* product);
// Owns this instance's name; FALSE without a bus or when it is taken.
KV_BUS_API BOOL KvBusClaimInstance(const char* product);
// The instances of product on the bus, oldest first (by process id order of
// appearance on the bus), without this one.
KV_BUS_API std::vector<std::string> KvBusListInstances(const char* product);
// The bus name of the instance that process pid owns, or empty; waits up to
// timeoutMs for it while the process lives (hProcess: its handle, or NULL).
KV_BUS_API std::string KvBusWaitForProcess(DWORD pid, HANDLE hProcess, DWORD timeoutMs);

// Offers the objects of this process's registered class objects
// (CoRegisterClassObject) at /org/kavren/Automation. Call before claiming
// the instance name, so that a client that sees the name finds the object.
KV_BUS_API BOOL KvBusServeAutomation();
// The object made by CreateObject, or NULL (no reference).
KV_BUS_API IDispatch* KvBusServedObject();
// Forgets the served object while it is being destroyed under its client's
// reference: the client's later calls, its Release among them, then find no
// object instead of a freed one.
KV_BUS_API void KvBusDisconnectObject(IDispatch* object);

// Installs the provider of CLSCTX_LOCAL_SERVER objects: a class whose
// LocalServer32 names a program of the module folder is started with
// "/Automation", its name awaited (10 s; its exit or the timeout give
// CO_E_SERVER_EXEC_FAILURE) and its object made; the IDispatch handed out
// calls it over the bus (DISP_E_EXCEPTION with the server's code and text).
KV_BUS_API void KvBusInstallLocalServers();
// The IDispatch of the object served by an instance (by bus name), for a
// client that found the instance itself; NULL when it has none for us.
KV_BUS_API IDispatch* KvBusConnectObject(const std::string& service);
// TRUE while this process holds an object served by the instance (by bus
// name): that instance is this process's server, whose broadcasts count.
KV_BUS_API BOOL KvBusHoldsObjectOf(const std::string& service);
