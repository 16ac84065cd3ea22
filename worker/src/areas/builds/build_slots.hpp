// The slot of a PC part (cpu, motherboard, ram…) worked out from its product's category
// name, so the part picker can sort and filter by it. Pure functions, no state.
#pragma once

#include <string>
#include <string_view>

namespace vorn::areas::builds {

// "cooler", "motherboard", "gpu", "psu", "ram", "storage", "monitor", "case", "cpu", tested
// in that order on the lower-cased name, each by its words standing whole in the name (bounded
// by its ends or by a character that is no ASCII letter or digit); "other" for no category
// or no match.
std::string partSlot(std::string_view categoryName);

// Whether `slot` names one of the slots above or "other".
bool isPartSlot(std::string_view slot);

}  // namespace vorn::areas::builds
