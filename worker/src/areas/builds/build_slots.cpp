// Part slots from category names.
#include "areas/builds/build_slots.hpp"

#include <array>
#include <cctype>
#include <vector>

namespace vorn::areas::builds {

namespace {

struct SlotWords {
  const char* slot;
  std::vector<std::string_view> words;
};

// Tested in this order: "Cases & Fans" is a cooler, not a case.
const std::array<SlotWords, 9>& slotTable() {
  // The table is built on the first call and shared after that. Its slots and words point at
  // string literals, which last as long as the program.
  static const std::array<SlotWords, 9> table = {{
      {"cooler", {"cooler", "coolers", "cooling", "fan", "fans"}},
      {"motherboard", {"motherboard", "motherboards", "mainboard", "mainboards", "mobo"}},
      {"gpu", {"gpu", "gpus", "graphics", "graphic card", "graphics card", "video card"}},
      {"psu", {"psu", "power supply", "power supplies"}},
      {"ram", {"ram", "memory", "memories"}},
      {"storage", {"storage", "ssd", "hdd", "nvme", "hard disk", "hard drive", "drive", "drives"}},
      {"monitor", {"monitor", "monitors", "display", "displays", "screen"}},
      {"case", {"case", "cases", "casing", "chassis"}},
      {"cpu", {"cpu", "cpus", "processor", "processors"}},
  }};
  return table;
}

bool letterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// An early hit may sit inside a longer word, so the search goes on from the next character: in
// "ramen ram" the hit at 0 fails on the "e" after it, and the one at 6 passes.
bool standsWhole(const std::string& name, std::string_view word) {
  for (std::size_t at = name.find(word); at != std::string::npos; at = name.find(word, at + 1)) {
    const bool startBound = at == 0 || !letterOrDigit(name[at - 1]);
    const std::size_t end = at + word.size();
    const bool endBound = end == name.size() || !letterOrDigit(name[end]);
    if (startBound && endBound) return true;
  }
  return false;
}

}  // namespace

std::string partSlot(std::string_view categoryName) {
  std::string name(categoryName);
  // The words in the table are lower case, so the name is lowered first. The cast keeps tolower
  // defined for bytes above 127.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const SlotWords& slot : slotTable()) {
    for (std::string_view word : slot.words) {
      // Table order decides, not the place in the name: "Graphics Fans" gives cooler, though
      // "graphics" comes first.
      if (standsWhole(name, word)) return slot.slot;
    }
  }
  return "other";
}

bool isPartSlot(std::string_view slot) {
  if (slot == "other") return true;
  for (const SlotWords& s : slotTable()) {
    if (slot == s.slot) return true;
  }
  return false;
}

}  // namespace vorn::areas::builds
