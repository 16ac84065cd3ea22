/*
 * Keeps the ordered list of feature installers and runs it against one HostSetup. allFeatures()
 * builds the list anew on each call, and installAllFeatures() walks it from front to back. Each
 * installer returns before the next starts, so a later one can rely on what earlier ones put into
 * the setup.
 */
#include "app/all_features.hpp"

#include "account/install.hpp"
#include "backup/drives/install.hpp"
#include "backup/install.hpp"
#include "core/host_setup.hpp"
#include "customer/install.hpp"
#include "device/install.hpp"
#include "images/install.hpp"
#include "main_window/install.hpp"
#include "mirror/install.hpp"
#include "online/install.hpp"
#include "opener/install.hpp"
#include "output/install.hpp"
#include "page_storage/install.hpp"
#include "printing/install.hpp"
#include "printing/receipts/install.hpp"
#include "secure_store/install.hpp"
#include "updater/install.hpp"

namespace vorn::host {

std::vector<FeatureInstall> allFeatures() {
  std::vector<FeatureInstall> features;
  // One line per feature, in install order (their desktop hooks run in this order).
  features.push_back(device::install);
  features.push_back(main_window::install);
  features.push_back(page_storage::install);
  features.push_back(output::install);
  features.push_back(mirror::install);
  features.push_back(images::install);
  features.push_back(secure_store::install);
  features.push_back(backup::install);
  features.push_back(backup::drives::install);
  features.push_back(customer::install);
  features.push_back(printing::install);
  features.push_back(printing::receipts::install);
  features.push_back(account::install);
  features.push_back(online::install);
  features.push_back(opener::install);
  features.push_back(updater::install);
  return features;
}

void installAllFeatures(HostSetup& setup) {
  // An exception from an installer ends the loop with the later features not installed. run()
  // reads setup.faults() only after this returns.
  for (FeatureInstall install : allFeatures()) install(setup);
}

}  // namespace vorn::host
