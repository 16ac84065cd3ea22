/*
 * Builds the registration value of the system area: its name, the list of its operations, each
 * made by a factory function declared in system_operations.hpp, and two trailing slots left null.
 * An operation is part of the area only when its factory is called in this list.
 */
#include "areas/system/system_operations.hpp"

namespace vorn::areas::system {

data::Area systemArea() {
  return data::Area{"system",
                    {
                        storageStateOperation(),
                        appSettingsOperation(),
                        appOrganizationOperation(),
                        openStateOperation(),
                        partyOptionsOperation(),
                        mirrorNowOperation(),
                        exportDbOperation(),
                        verifyBackupOperation(),
                        attachBackupOperation(),
                        detachBackupOperation(),
                        importDbOperation(),
                    },
                    nullptr,
                    nullptr};
}

}  // namespace vorn::areas::system
