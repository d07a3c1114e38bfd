// The file-system steps of a save beside its target, through the kernel's
// replaced-whole file.
#include <unistd.h>

#include "filter_internal.h"
#include "win/atomic_file.h"

bool kmf::MakeTemporaryBeside(const std::string& target, std::string* out, bool keepExtension)
{
    KvAtomicFile file(target);
    if (file.open(keepExtension) != 0) return false;
    *out = file.release();
    return true;
}

bool kmf::ReplaceWithTemporary(const std::string& temporary, const std::string& target)
{
    return kvReplaceWithFile(temporary, target) == 0;
}

void kmf::RemoveFile(const std::string& path)
{
    unlink(path.c_str());
}
