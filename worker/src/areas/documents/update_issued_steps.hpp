// The decisions of updateIssuedDocument that need no database: which stored lines the
// edited input continues, and which lines a purchase enters again as they were. Plain
// functions of their arguments, tested by tables in drafts_test.cpp; only the
// documents area includes this file.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "areas/documents/document_input.hpp"
#include "areas/documents/drafts.hpp"

namespace vorn::areas::documents {

// The stored lines an edit keeps (each named by a line's lineId, at most once) with the
// quantity each is kept at, and those it drops, in stored order.
struct IssuedLineMatch {
  std::set<std::string> keptIds;
  std::map<std::string, data::Quantity> keptQty;
  std::vector<std::string> dropped;
};
// Refuses ("document.invalid_reference") a lineId that is not one of the stored lines or
// that two input lines name.
IssuedLineMatch matchIssuedLines(const std::vector<StoredLine>& stored, const std::vector<LineInput>& lines);

// The lines whose entry (product, quantity, owner, batch) is the same after the lines were
// written anew as before: each map holds a line's entry by line id.
std::set<std::string> linesEnteredAlike(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after);

}  // namespace vorn::areas::documents
