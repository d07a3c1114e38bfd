// The fakes' rows in the class-object table, apart from the fakes
// themselves: a test that makes the fakes directly links without the
// library-internal table.
#include "fake_selection.h"
#include "fake_ui_manager.h"

#include "kmf/guids.h"
#include "kmf/internal/runtime/class_constructors.h"

bool KmfSummarySelection::Install()
{
    static const kmf::ClassConstructorEntry kRow[] = {{&CLSID_CSelection, &KmfSummarySelection::Make}};
    static const bool installed = kmf::InstallClassConstructors(kRow, 1);
    return installed;
}

bool KmfItemUIManager::Install()
{
    static const kmf::ClassConstructorEntry kRow[] = {{&CLSID_CUIManager, &KmfItemUIManager::Make}};
    static const bool installed = kmf::InstallClassConstructors(kRow, 1);
    return installed;
}
