// The host as start-up assembles it, for tests: the generated configuration and every
// feature of allFeatures() installed into one HostSetup, on a fresh per-application folder
// of its own, which VORN_POS_HOME names while the object lives.
#pragma once

#include "app/all_features.hpp"
#include "core/config.hpp"
#include "core/host_setup.hpp"
#include "store_test_support.hpp"
#include "temp_dir.hpp"

namespace vorn::host::testing {

struct InstalledHost {
  InstalledHost() { installAllFeatures(setup); }

  vorn::testing::TempDir folder;
  AppHome home{folder.path()};
  AppConfig config = buildConfig();
  HostSetup setup{config, folder.path()};
};

}  // namespace vorn::host::testing
