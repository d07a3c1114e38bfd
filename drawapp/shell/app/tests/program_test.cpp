// The program kdraw as the desktop and the command line start it: the
// registration switches, a client start, the desktop entry and the default
// program of the drawing type.
#include "app_env.h"

#include "registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace kdrawtest;

namespace {

const char* kProgId = "Kavren.Draw.Document.4";

TEST(Program, RegServerWritesTheRowsAndUnregserverRemovesThem)
{
    for (const char* sw : {"/RegServer", "-REGSERVER"}) {
        const RunResult reg = runProgram({std::string("-") + std::string(999, 'x'), sw});
        EXPECT_EQ(reg.status, 0) << sw << reg.err;
        EXPECT_EQ(classRow(".kmf"), kProgId) << sw;
        EXPECT_EQ(classRow(std::string(kProgId) + "\\CLSID"), kdraw::kDrawingClassId) << sw;
        EXPECT_EQ(classRow(std::string(kProgId) + "\\shell\\open\\command"), "\"" + binFolder() + "kdraw\" \"%1\"");
        // The run ended through the shut-down, which writes the preferences.
        EXPECT_EQ(sqlite("SELECT count(*) FROM reg_value v JOIN reg_key k ON v.key = k.id JOIN reg_key p"
                         " ON k.parent = p.id WHERE k.name = 'Preferences' AND p.name = 'Kavren Draw 4';"),
                  "24\n");
        const RunResult unreg = runProgram({"/unregserver"});
        EXPECT_EQ(unreg.status, 0) << unreg.err;
        EXPECT_EQ(classRow(".kmf"), "") << sw;
        EXPECT_EQ(classRow(kProgId), "") << sw;
        EXPECT_EQ(classRow(std::string("CLSID\\") + kdraw::kDrawingClassId), "") << sw;
    }
}

TEST(Program, EmbeddingAndAutomationEndWithStatusTwo)
{
    for (const char* sw : {"/Embedding", "-Automation"}) {
        const RunResult r = runProgram({sw});
        EXPECT_EQ(r.status, 2) << sw;
        EXPECT_NE(r.err.find("kdraw: embedding and automation are not available on this system"), std::string::npos)
            << r.err;
    }
}

TEST(Program, AFileArgumentOfADrawingOpensItAndTheProgramRuns)
{
    // An empty native file is a new drawing; the program keeps running with
    // it until it is stopped.
    const std::string file = scratch() + "/drawing.kmf";
    if (FILE* f = std::fopen(file.c_str(), "wb")) std::fclose(f);
    const RunResult r = runProgram({file}, 5000);
    EXPECT_EQ(r.status, -1) << r.err;
}

TEST(Program, DesktopEntryValidatesAndRegistrationMakesItTheDefault)
{
    const std::string validate = std::string("desktop-file-validate '") + KDRAW_DESKTOP_FILE + "'";
    EXPECT_EQ(std::system(validate.c_str()), 0);
    // The desktop finds the entry and the type in the user's data folder.
    namespace fs = std::filesystem;
    const fs::path data = scratch() + "/data";
    fs::create_directories(data / "applications");
    fs::copy_file(KDRAW_DESKTOP_FILE, data / "applications/kdraw.desktop", fs::copy_options::overwrite_existing);
    fs::create_directories(data / "mime/packages");
    fs::copy_file(KDRAW_MIME_PACKAGE, data / "mime/packages/kavren-kmf.xml", fs::copy_options::overwrite_existing);
    const RunResult reg = runProgram({"/regserver"});
    ASSERT_EQ(reg.status, 0) << reg.err;
    const std::string out = scratch() + "/xdg-mime.txt";
    const std::string query = "XDG_DATA_DIRS='" + data.string() + ":/usr/share' xdg-mime query default " +
                              kdraw::kDrawingMimeType + " > '" + out + "' 2>/dev/null";
    EXPECT_EQ(std::system(query.c_str()), 0);
    std::string answer;
    if (FILE* f = std::fopen(out.c_str(), "rb")) {
        char buf[256] = {};
        answer.assign(buf, std::fread(buf, 1, sizeof buf - 1, f));
        std::fclose(f);
    }
    EXPECT_EQ(answer, "kdraw.desktop\n");
    // Unregistering takes the default back; the type keeps its other programs.
    ASSERT_EQ(runProgram({"/unregserver"}).status, 0);
    std::string list;
    if (FILE* f = std::fopen((scratch() + "/config/mimeapps.list").c_str(), "rb")) {
        char buf[4096] = {};
        list.assign(buf, std::fread(buf, 1, sizeof buf - 1, f));
        std::fclose(f);
    }
    EXPECT_EQ(list.find("kdraw.desktop"), std::string::npos) << list;
}

} // namespace
