// The pinned fonts of the tests that measure text: a private fontconfig
// configuration in a folder of the test program's own that lists only the
// font folders a test names, maps the faces the programs ask for ("Arial",
// "Times New Roman", "Courier New", "MS Sans Serif", "MS Shell Dlg") to their
// metric-compatible Liberation faces and gives the generic families the faces
// the test prefers. FONTCONFIG_FILE names it, for the process and the
// programs it starts, until the pin ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

inline const char* const kKvDejaVuFonts = "/usr/share/fonts/truetype/dejavu";
inline const char* const kKvLiberationFonts = "/usr/share/fonts/truetype/liberation2";
// The CJK face the font mapping substitutes for what the others lack.
inline const char* const kKvDroidFonts = "/usr/share/fonts/truetype/droid";

class KvPinnedFonts {
public:
    // A generic family ("sans-serif", "serif", "monospace") and its face.
    using Generic = std::pair<std::string, std::string>;

    // Makes the private folder; nothing is pinned yet. folder() is empty when
    // it could not be made.
    KvPinnedFonts()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-fonts-XXXXXX").string();
        if (mkdtemp(pattern.data())) folder_ = pattern;
    }
    // Whatever loads fonts after the pin ends takes the system's
    // configuration, not the removed file.
    ~KvPinnedFonts()
    {
        if (!config_.empty()) unsetenv("FONTCONFIG_FILE");
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }
    KvPinnedFonts(const KvPinnedFonts&) = delete;
    KvPinnedFonts& operator=(const KvPinnedFonts&) = delete;

    // The private folder: fonts a test makes or links go into folders of it
    // that the test lists in pin.
    const std::string& folder() const { return folder_; }
    // The configuration's file once pinned, for programs started with it.
    const std::string& configFile() const { return config_; }

    // Writes the configuration over these font folders, in this order (its
    // cache in the private folder), and sets FONTCONFIG_FILE. False when it
    // could not be written.
    bool pin(const std::vector<std::string>& folders, const std::vector<Generic>& generics)
    {
        if (folder_.empty()) return false;
        const std::string file = folder_ + "/fonts.conf";
        std::ofstream conf(file);
        conf << "<?xml version=\"1.0\"?>\n"
                "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                "<fontconfig>\n";
        for (const std::string& dir : folders) conf << "  <dir>" << dir << "</dir>\n";
        conf << "  <cachedir>" << folder_ << "/cache</cachedir>\n";
        static const char* const kAliases[][2] = {
            {"Arial", "Liberation Sans"},        {"Times New Roman", "Liberation Serif"},
            {"Courier New", "Liberation Mono"},  {"MS Sans Serif", "Liberation Sans"},
            {"MS Shell Dlg", "Liberation Sans"}, {"MS Shell Dlg 2", "Liberation Sans"}};
        for (const auto& alias : kAliases)
            conf << "  <alias binding=\"same\"><family>" << alias[0] << "</family><accept><family>" << alias[1]
                 << "</family></accept></alias>\n";
        for (const Generic& generic : generics)
            conf << "  <alias><family>" << generic.first << "</family><prefer><family>" << generic.second
                 << "</family></prefer></alias>\n";
        conf << "</fontconfig>\n";
        conf.close();
        if (!conf) return false;
        config_ = file;
        setenv("FONTCONFIG_FILE", config_.c_str(), 1);
        return true;
    }

private:
    std::string folder_;
    std::string config_;
};
