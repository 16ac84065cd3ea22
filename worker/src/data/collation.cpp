/*
 * Puts ICU behind the name rules and offers the same rules to SQL. Equality goes through
 * foldName(), which trims and case-folds; order goes through a per-thread collator, either by
 * direct comparison or by sort keys. registerNameRules() hands SQLite small callbacks that turn
 * its values into string views and call these same functions, so C++ code and queries agree. Text
 * is UTF-8 at the edges and is converted to UTF-16 only where the ICU call needs it.
 */
#include "data/collation.hpp"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::data {

namespace {

struct CollatorClose {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};

// One collator per thread: ICU collators are cheap to use but their state is not shared.
UCollator* collator() {
  // Opened on a thread's first use and closed when the thread ends. If opening throws, the
  // variable stays uninitialised and the next call on that thread tries again.
  thread_local std::unique_ptr<UCollator, CollatorClose> held = [] {
    UErrorCode status = U_ZERO_ERROR;
    // Under the C locale ICU reports en_US_POSIX, whose collation orders like ASCII codes
    // (all capitals first); the root collation is the neutral order for such a PC.
    std::string_view locale = uloc_getDefault();
    if (locale == "en_US_POSIX" || locale == "c") locale = "";
    UCollator* made = ucol_open(std::string(locale).c_str(), &status);
    if (U_FAILURE(status)) {
      // ICU functions return at once when they are handed a failed status, so it must be cleared
      // before the root collation is tried.
      status = U_ZERO_ERROR;
      made = ucol_open("", &status);
    }
    if (U_FAILURE(status)) throw std::runtime_error("ICU collator could not be opened");
    // Primary strength: base letters only, so case and accents do not order names.
    ucol_setStrength(made, UCOL_PRIMARY);
    return std::unique_ptr<UCollator, CollatorClose>(made);
  }();
  return held.get();
}

std::u16string toUtf16(std::string_view text) {
  // UTF-16 never needs more units than UTF-8 has bytes ("é" is 2 bytes and 1 unit, an emoji 4
  // bytes and 2 units), so one pass is enough; the extra unit holds the terminator.
  std::u16string out(text.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Malformed bytes become U+FFFD instead of failing the whole conversion.
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string toUtf8(const std::u16string& text) {
  // One UTF-16 unit takes at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
  // units, so this size is always enough.
  std::string out(text.size() * 3 + 1, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                     static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

int collateUtf8(std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult result =
      ucol_strcollUTF8(collator(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                       static_cast<int32_t>(b.size()), &status);
  // If ICU fails, the names are ordered by their bytes, so the caller still gets an answer.
  if (U_FAILURE(status)) return a.compare(b);
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

int collationCallback(void*, int aLength, const void* a, int bLength, const void* b) {
  return collateUtf8(std::string_view(static_cast<const char*>(a), aLength),
                     std::string_view(static_cast<const char*>(b), bLength));
}

void foldNameFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // The text is fetched before its length: fetching may convert the value, and the byte count must
  // be that of the converted text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int length = sqlite3_value_bytes(argv[0]);
  std::string folded = foldName(std::string_view(text == nullptr ? "" : text, length));
  // SQLITE_TRANSIENT makes SQLite take its own copy, as `folded` is gone when this function
  // returns.
  sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// name_sort_key(text): the name's sort key as a blob; null sorts as the empty name.
void sortKeyFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  try {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int length = sqlite3_value_bytes(argv[0]);
    const std::string key =
        nameSortKey(text == nullptr ? std::string_view() : std::string_view(text, length));
    sqlite3_result_blob(context, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  } catch (const std::exception& error) {
    // An exception must not travel through SQLite's C code, so it is turned into an error of the
    // SQL statement.
    sqlite3_result_error(context, error.what(), -1);
  }
}

}  // namespace

// Works on byte offsets that always fall between code points: for " é " (bytes 20 C3 A9 20) start
// becomes 1 and end 3, leaving the two bytes of the letter.
std::string trimText(std::string_view text) {
  // Walk code points from both ends, dropping Unicode white space.
  int32_t start = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  while (start < length) {
    int32_t next = start;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    // A malformed byte gives a negative code point and ends the trimming, so it is kept as part of
    // the text.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(bytes, 0, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return std::string(text.substr(static_cast<std::size_t>(start),
                                 static_cast<std::size_t>(end - start)));
}

std::string foldName(std::string_view text) {
  // ASCII text (most names and every document number) folds to its letters in lower case:
  // the same as below without the two conversions, which a search pays once per row.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // For "  INV-50% " start stops at 2 and end at 9, and the result is "inv-50%".
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && u_isUWhiteSpace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && u_isUWhiteSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    std::string folded(text.substr(start, end - start));
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
  }
  std::u16string wide = toUtf16(trimText(text));
  if (wide.empty()) return {};
  // Full case folding can lengthen a text, to at most three times its units: "Straße" has 6 units
  // and folds to the 7 of "strasse".
  std::u16string folded(wide.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), wide.data(),
                                 static_cast<int32_t>(wide.size()), U_FOLD_CASE_DEFAULT, &status);
  // When folding fails, the trimmed text is returned with its case unchanged.
  if (U_FAILURE(status)) return toUtf8(wide);
  folded.resize(static_cast<std::size_t>(length));
  return toUtf8(folded);
}

int compareNames(std::string_view a, std::string_view b) { return collateUtf8(a, b); }

// Keys can be compared only with keys made under the same locale and ICU collation data; a key
// from another collator has no defined order against them.
std::string nameSortKey(std::string_view text) {
  std::u16string wide = toUtf16(text);
  std::vector<uint8_t> key(wide.size() * 4 + 16);
  for (;;) {
    // ICU returns the full length of the key even when the buffer is too short, so a first guess
    // that fails is followed by a pass with exactly the room needed.
    int32_t needed = ucol_getSortKey(collator(), wide.data(), static_cast<int32_t>(wide.size()),
                                     key.data(), static_cast<int32_t>(key.size()));
    if (needed <= static_cast<int32_t>(key.size())) {
      // The key ends with a 0 byte that memcmp comparisons do not need.
      if (needed > 0 && key[static_cast<std::size_t>(needed) - 1] == 0) --needed;
      return std::string(key.begin(), key.begin() + needed);
    }
    key.resize(static_cast<std::size_t>(needed));
  }
}

void registerNameRules(sqlite3* db) {
  // Each later registration runs only if the one before succeeded, so the message below belongs to
  // the first that failed.
  int rc = sqlite3_create_collation_v2(db, std::string(kNameCollation).c_str(), SQLITE_UTF8,
                                       nullptr, &collationCallback, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function_v2(db, "fold_name", 1,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    nullptr, &foldNameFunction, nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function_v2(db, "name_sort_key", 1,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    nullptr, &sortKeyFunction, nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    throw std::runtime_error(std::string("the name rules could not be registered: ") +
                             sqlite3_errmsg(db));
  }
}

}  // namespace vorn::data
