#pragma once
// The connection's sort sequence, as the collation HCYSORT that the translator puts on character
// comparisons, ORDER BY and GROUP BY terms and MIN and MAX: the host's hexadecimal order (the bytes of
// the job's EBCDIC CCSID), the shared-weight and unique-weight orders of the language, or the order of
// a sort table that names a host file.
#include <sqlite3.h>

#include <cstdint>
#include <vector>

#include "platform/hostdb.hpp"
#include "services/host/store.hpp"

namespace hcy::host {

struct Context;

// The languages whose shared weights differ from the common ones: in Swedish and Finnish Å, Ä and Ö
// (Æ with Ä, Ø with Ö) follow Z as letters of their own; in Danish and Norwegian Æ, Ø and Å (Ä with
// Æ, Ö with Ø); in both Ü weighs as Y. In German ß weighs as SS; Ä, Ö and Ü share A, O and U as in
// the common order.
enum class SortLanguage { Common, Swedish, Danish, German };

struct SortSequence {
  uint32_t kind = 0;             // the attribute's code: 0 hex, 1 shared weight, 2 unique weight, 3 table, 4 job
  std::vector<int32_t> weights;  // of a sort table, by UTF-16 code unit; -1 for characters it does not list
  SortLanguage language = SortLanguage::Common;  // of the language id, for the shared and unique weights
};

// The language of a language id ("SVE", "DEU", ...) for its shared weights.
SortLanguage languageOf(const std::u16string& id);
// The weights of a character in the sequence (one or two; German ß weighs as SS); unique weights are
// the shared ones, with the hexadecimal order deciding among equals in a second pass.
int weightIn(const SortSequence& seq, bool graphic, char32_t c, int32_t* w);

// Registers on the connection the collations HCYSORT (character data: hexadecimal is the order of the
// job's EBCDIC bytes) and HCYSORTG (graphic data: hexadecimal is the order of UTF-16 code units), and
// hcy_like(value, pattern, escape, graphic), LIKE with the characters compared by their weight in the
// sequence: under shared weight 'a%' matches 'Apple'. All read *sequence at every call.
bool registerSortSequence(sqlite3* db, const SortSequence* sequence);

// The sequence the attributes ask for. A sort table is a host file: each row of its first column
// lists characters of one weight, rows in their order (the first row weighs least); characters it does
// not list weigh more than all of them, in hexadecimal order. False when the file is not found.
bool loadSortSequence(Store& store, const Context& ctx, const DcAttributes& a, SortSequence* out, SqlError* error);

}  // namespace hcy::host
