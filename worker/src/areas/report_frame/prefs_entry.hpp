// The reading rules of one report's saved entry, shared by reading and saving. Runs on the
// data worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vorn::areas::report_frame {

// The entry with what reading drops left out: keys of 1 to 40 characters, values that are
// a text, a boolean, a finite number or a list of texts.
nlohmann::json cleanPrefsEntry(const nlohmann::json& entry);
// Whether a key of the stored object survives reading: exactly the decimal text of 5000 or
// of a catalogue id.
bool prefsKey(const std::string& key);

}  // namespace vorn::areas::report_frame
