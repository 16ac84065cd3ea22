/*
 * Registers the receipt commands listed by commands() with the host setup it is given.
 */
#include "printing/receipts/install.hpp"

#include "core/host_setup.hpp"
#include "printing/receipts/commands.generated.hpp"

namespace vorn::host::printing::receipts {

void install(HostSetup& setup) { setup.addCommands(commands()); }

}  // namespace vorn::host::printing::receipts
