/*
 * Runs the shape checker and reader over two small shapes, the line shape nested inside the sale
 * shape. The first test makes one change at a time to a valid sale and expects checkShape to
 * report the exact field and wording. The second covers the wrappers, which turn such a fault into
 * a DomainError for arguments and a std::logic_error for answers. The last uses shapeRead by
 * itself, with no check before it.
 */
#include "data/shape.hpp"

#include <gtest/gtest.h>

#include "data/domain_error.hpp"

namespace vorn::data {
namespace {

using nlohmann::json;

// A shape as the catalogue's generator writes it.
const json kLine = json::parse(R"({"k":"obj","f":[
  {"n":"productId","t":{"k":"text","min":1,"max":64}},
  {"n":"qty","t":{"k":"int","min":1,"max":1000}},
  {"n":"note","opt":true,"t":{"k":"or","of":[{"k":"text","max":5},{"k":"null"}]}}]})");
// The line shape is spliced in as text through dump(), so faults can lie inside a list and get
// paths such as lines.0.qty.
const json kSale = json::parse(R"({"k":"obj","f":[
  {"n":"kind","t":{"k":"or","of":[{"k":"lit","v":"invoice"},{"k":"lit","v":"estimate"}]}},
  {"n":"day","t":{"k":"date"}},
  {"n":"paid","opt":true,"t":{"k":"bool"}},
  {"n":"rate","opt":true,"t":{"k":"number"}},
  {"n":"lines","t":{"k":"list","of":)" + kLine.dump() + R"(}},
  {"n":"stock","opt":true,"t":{"k":"rec","of":{"k":"int"}}},
  {"n":"extra","opt":true,"t":{"k":"any"}},
  {"n":"paper","opt":true,"t":{"k":"or","of":[{"k":"lit","v":58},{"k":"lit","v":80}]}}]})");

TEST(Shape, NamesTheFieldThatIsOutOfShape) {
  // The cases below are copies of this value with one change, so it must pass first; otherwise a
  // fault could come from the base. The null note takes the second branch of its union.
  const json good = {{"kind", "invoice"},
                     {"day", "2026-02-28"},
                     {"lines", {{{"productId", "p1"}, {"qty", 2}, {"note", nullptr}}}},
                     {"stock", {{"p1", 5}}},
                     {"extra", {{"anything", {1, 2}}}},
                     {"paper", 80}};
  EXPECT_FALSE(checkShape(kSale, good));
  struct Case {
    json value;
    std::string field;
    std::string text;
  };
  // Assigning through a JSON pointer replaces a value or adds a missing key, which is how /total
  // and /lines/0/prodcutId bring in unknown fields.
  auto with = [&](const json::json_pointer& at, json value) {
    json out = good;
    out[at] = std::move(value);
    return out;
  };
  auto without = [&](const std::string& key) {
    json out = good;
    out.erase(key);
    return out;
  };
  // UINT64_MAX is still an integer and gets the range message, while 2.5 gets the type message. An
  // overlong note is reported by its text limit, although the field is a union with null.
  const Case cases[] = {
      {without("day"), "day", "\"day\" is missing"},
      {with("/kind"_json_pointer, "receipt"), "kind", "\"kind\" must be one of \"invoice\", \"estimate\""},
      {with("/day"_json_pointer, "2026-13-01"), "day", "\"day\" must be a day, YYYY-MM-DD"},
      {with("/day"_json_pointer, 20260101), "day", "\"day\" has the wrong type"},
      {with("/day"_json_pointer, nullptr), "day", "\"day\" has the wrong type"},
      {with("/lines/0/qty"_json_pointer, UINT64_MAX), "lines.0.qty", "\"lines.0.qty\" must be from 1 to 1000"},
      {with("/paid"_json_pointer, "yes"), "paid", "\"paid\" has the wrong type"},
      {with("/rate"_json_pointer, "1.5"), "rate", "\"rate\" has the wrong type"},
      {with("/lines/0/qty"_json_pointer, 0), "lines.0.qty", "\"lines.0.qty\" must be from 1 to 1000"},
      {with("/lines/0/qty"_json_pointer, 2.5), "lines.0.qty", "\"lines.0.qty\" has the wrong type"},
      {with("/lines/0/productId"_json_pointer, ""), "lines.0.productId",
       "\"lines.0.productId\" must be from 1 to 64 characters"},
      // Bounds count characters, not bytes: five accented letters fit a five-character note.
      {with("/lines/0/note"_json_pointer, "ééééé!"), "lines.0.note", "\"lines.0.note\" must be at most 5 characters"},
      {with("/lines/0/prodcutId"_json_pointer, "p1"), "lines.0.prodcutId",
       "\"lines.0.prodcutId\" is not a field the operation knows"},
      {with("/lines"_json_pointer, json::object()), "lines", "\"lines\" has the wrong type"},
      {with("/stock/p2"_json_pointer, "five"), "stock.p2", "\"stock.p2\" has the wrong type"},
      {with("/total"_json_pointer, 5), "total", "\"total\" is not a field the operation knows"},
      // A union of numbers takes only those numbers, not their text or a fraction.
      {with("/paper"_json_pointer, 70), "paper", "\"paper\" must be one of 58, 80"},
      {with("/paper"_json_pointer, "80"), "paper", "\"paper\" must be one of 58, 80"},
      {with("/paper"_json_pointer, 80.5), "paper", "\"paper\" must be one of 58, 80"},
  };
  for (const Case& c : cases) {
    auto fault = checkShape(kSale, c.value);
    ASSERT_TRUE(fault) << c.value.dump();
    EXPECT_EQ(fault->field, c.field) << c.value.dump();
    EXPECT_EQ(fault->text, c.text) << c.value.dump();
  }
  // Five two-byte letters take ten bytes in UTF-8, so a limit of 5 counted in bytes would refuse
  // this note.
  EXPECT_FALSE(checkShape(kSale, with("/lines/0/note"_json_pointer, "ééééé")));
}

TEST(Shape, ArgumentsAreRefusedAsBadArgumentsAndAnswersAsTheWorkersFault) {
  try {
    requireArgs(kLine, {{"productId", "p1"}});
    FAIL() << "a missing field passed";
  } catch (const DomainError& error) {
    EXPECT_EQ(error.code(), "worker.bad_args");
    EXPECT_EQ(error.message(), "The argument \"qty\" is missing");
    EXPECT_EQ(error.details(), json({{"field", "qty"}}));
  }
  try {
    // The fault is the whole value, with no field to name, so the message is a general one.
    requireArgs(kLine, json::array());
    FAIL() << "a list passed for an object";
  } catch (const DomainError& error) {
    EXPECT_EQ(error.message(), "The arguments are not of the shape the operation takes");
  }
  // price is not in the line shape; objects are closed for answers too.
  EXPECT_THROW(requireAnswer(kLine, {{"productId", "p1"}, {"qty", 1}, {"price", 5}}, "lineQuery"),
               std::logic_error);
  EXPECT_NO_THROW(requireAnswer(kLine, {{"productId", "p1"}, {"qty", 1}}, "lineQuery"));
}

struct Pair {
  std::string name;
  std::optional<std::int64_t> qty;
};
// shapeRead calls fill unqualified and finds it by argument-dependent lookup, so it must stay in
// Pair's namespace. A missing qty and a null one both leave the optional empty; a missing name
// throws from at().
void fill(const json& j, Pair& out) {
  out.name = j.at("name").get<std::string>();
  if (auto it = j.find("qty"); it != j.end() && !it->is_null()) out.qty = it->get<std::int64_t>();
}

TEST(Shape, ReadsListsRecordsAndOptionalsIntoStructs) {
  const json value = {{{"name", "a"}, {"qty", 2}}, {{"name", "b"}, {"qty", nullptr}}};
  const auto pairs = shapeRead<std::vector<Pair>>(value);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].qty, 2);
  EXPECT_EQ(pairs[1].name, "b");
  EXPECT_FALSE(pairs[1].qty);
  // A null item keeps its key with an empty optional, so at("y") finds it and does not throw.
  const auto byKey = shapeRead<std::map<std::string, std::optional<std::int64_t>>>({{"x", 1}, {"y", nullptr}});
  EXPECT_EQ(byKey.at("x"), 1);
  EXPECT_FALSE(byKey.at("y"));
}

}  // namespace
}  // namespace vorn::data
