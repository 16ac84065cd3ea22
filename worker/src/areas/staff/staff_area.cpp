/*
 * Builds the staff area: a name and the list of operations declared in staff_operations.hpp. Each
 * factory is called anew whenever staffArea runs, and the area is returned by value, so this code
 * keeps no state of its own between calls.
 */
#include "areas/staff/staff_operations.hpp"

namespace vorn::areas::staff {

data::Area staffArea() {
  return data::Area{"staff",
                    {
                        staffListOperation(),
                        staffFormOperation(),
                        staffCreateOperation(),
                        staffUpdateOperation(),
                        staffSetActiveOperation(),
                        staffSetPinOperation(),
                        staffRemoveOperation(),
                        staffSetInviteOperation(),
                        staffStartOperation(),
                        staffSessionOperation(),
                        staffSwitchListOperation(),
                        staffSwitchOperation(),
                        staffLockOperation(),
                    },
                    nullptr,
                    nullptr};
}

}  // namespace vorn::areas::staff
