// The library's resource library lies in the module folder, beside the
// library; the test programs lie elsewhere. Runs before any test.
#include "kmf/runtime/res_loader.h"
#include "win/module.h"

#include <cstdlib>

namespace {
const bool g_basePath = [] {
    const char* folder = std::getenv("KVL_TEST_RESOURCE_FOLDER");
    resSetBasePath(folder && *folder ? folder : kvModuleFolder());
    return true;
}();
} // namespace
