// The features of the host, in install order: start-up installs each into its HostSetup, as
// the data worker assembles its operation areas from allAreas(). A feature that lands adds
// one line here. Runs on the main thread at start.
#pragma once

#include <vector>

namespace vorn::host {

class HostSetup;

using FeatureInstall = void (*)(HostSetup& setup);

std::vector<FeatureInstall> allFeatures();

// Installs every feature of allFeatures() into `setup`.
void installAllFeatures(HostSetup& setup);

}  // namespace vorn::host
