// Change topics: the 24 names under which the page caches query results and which
// commands announce when they change data, from topics.json (the file the operation
// catalogue's generator reads too). Read once; safe on any thread.
#pragma once

#include <span>
#include <string_view>

namespace vorn::data {

// All topics, in their fixed order. The first 22 stand for tables (the schema catalogue
// maps each table to one); `sync` and `backup` are only ever declared or announced.
std::span<const std::string_view> allTopics();

bool isTopic(std::string_view name);

// The one topic list that every command creating, issuing, changing or removing
// documents declares.
std::span<const std::string_view> documentTopics();

}  // namespace vorn::data
