// The scanner library's functions, found at run time, and what the source
// manager keeps of its devices while it is open.
#pragma once

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace kvscan {

struct SaneLibrary {
    void* handle = nullptr;
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
    void (*exit)() = nullptr;
    SANE_Status (*get_devices)(const SANE_Device***, SANE_Bool) = nullptr;
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle, SANE_Int) = nullptr;
    SANE_Status (*control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
    SANE_Status (*get_parameters)(SANE_Handle, SANE_Parameters*) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;
};
SaneLibrary& Sane();

struct Device {
    std::string name, vendor, model, type;
};

// The settings of the options dialog; empty or negative: the device's own.
struct ScanSettings {
    std::string mode;   // a mode of the device, or "Lineart" (grey at depth 1)
    int resolution = 0; // dots per inch
    std::string source;
    bool hasArea = false;
    double area[4] = {0, 0, 0, 0}; // left, top, right, bottom in millimetres
};

// What the options dialog offers for the open device.
struct DeviceOptions {
    std::vector<std::string> modes;
    std::vector<int> resolutions;
    std::vector<std::string> sources;
    bool hasArea = false;
    double areaMin[4] = {}, areaMax[4] = {};
    ScanSettings current;
};

DeviceOptions ReadOptions(SANE_Handle device);
// Sets what the device offers of the settings.
void ApplySettings(SANE_Handle device, const ScanSettings& settings);
// The settings kept for the device under the application's key, and back.
ScanSettings StoredSettings(const std::string& device);
void StoreSettings(const std::string& device, const ScanSettings& settings);
bool IsFeederSource(const std::string& source);
std::string CurrentSource(SANE_Handle device);

// One page read whole: its frames in the order they came.
struct Frame {
    SANE_Parameters parameters{};
    std::vector<std::uint8_t> bytes;
};
// A packed DIB of the page (1-bit lineart, 8-bit grey, 24-bit colour), or
// null when the frames make no image.
HGLOBAL PackedDibOfPage(const std::vector<Frame>& frames, int dpi);

// The dialogs; owner may be null.
// The index of the chosen device, -1 on Cancel.
int RunSourceDialog(HWND owner, const std::vector<Device>& devices, int current);

} // namespace kvscan

namespace kvscan {

// The options dialog, modeless: Scan and Close come back through the host.
struct OptionsDialogHost {
    virtual void OnScanPressed(const ScanSettings& settings) = 0;
    virtual void OnClosePressed() = 0;

protected:
    ~OptionsDialogHost() = default;
};
HWND CreateOptionsDialog(HWND owner, const std::string& caption, const DeviceOptions& options, OptionsDialogHost* host);

} // namespace kvscan
