// The class the bus tests' server program offers.
#pragma once

#include "win/guid.h"

// {3C0E2B71-8D54-4F6A-A1E9-52B7C4D0F813}
KV_GUID(CLSID_KvBusTestObject, 0x3C0E2B71, 0x8D54, 0x4F6A, 0xA1, 0xE9, 0x52, 0xB7, 0xC4, 0xD0, 0xF8, 0x13);
inline constexpr const char* kBusTestProduct = "KvBusTest";
