// The data exchange's share of the library: every document gets the real
// data-transfer part.
#include "data_transfer_part.h"
#include "kmf/exchange/transfer_install.h"

void kmf::InstallDataExchangeServices()
{
    kmf::exchange::InstallDataTransferPart();
}
