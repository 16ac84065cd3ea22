#include "images/install.hpp"

#include "core/chosen_paths.hpp"
#include "core/host_setup.hpp"
#include "core/picture_files.hpp"
#include "images/commands.generated.hpp"
#include "images/picture_commands.hpp"
#include "images/picture_store.hpp"

namespace vorn::host::images {

void install(HostSetup& setup) {
  setup.addCommands(commands());
  setup.serveHostPaths([](data::HostCalls& calls, HostContext& host) {
    return servePicturePaths(calls, host.spawnBlocking);
  });
  // The picture exchange between PCs reads and writes through the same store.
  setup.states().manage<PictureFiles>().fill(PictureFiles::Filler{
      [](const std::vector<std::string>& names) {
        auto store = PictureStore::forApp();
        std::vector<std::pair<std::string, std::string>> found;
        for (const std::string& name : store.present(names)) {
          try {
            found.emplace_back(name, store.read(name));
          } catch (const CommandFailure&) {
            // gone between the look and the read: not present
          }
        }
        return found;
      },
      [](const std::string& name, const std::string& bytes) { PictureStore::forApp().write(name, bytes); }});
}

}  // namespace vorn::host::images
