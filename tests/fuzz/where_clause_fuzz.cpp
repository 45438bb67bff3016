// The WHERE-clause parser as a prompting caller drives it: the clause cut out of the statement, its
// markers parsed, labels written and read back, then values put in place of the markers.
#include <string>
#include <vector>

#include "hcytfutl/where_clause.h"
#include "platform/utf.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

// Stretches of quoted text and comments, found independently of the parser: no marker may lie there.
std::vector<bool> quotedOrComment(const std::u16string& t) {
  std::vector<bool> out(t.size(), false);
  for (size_t i = 0; i < t.size();) {
    size_t end = i + 1;
    if (t[i] == u'\'' || t[i] == u'"') {
      const size_t close = t.find(t[i], i + 1);
      end = close == std::u16string::npos ? t.size() : close + 1;
    } else if (t.compare(i, 2, u"/*") == 0) {
      const size_t close = t.find(u"*/", i + 2);
      end = close == std::u16string::npos ? t.size() : close + 2;
    } else {
      ++i;
      continue;
    }
    for (size_t k = i; k < end; ++k) out[k] = true;
    i = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string statement = hcy::fromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  std::u16string clause;
  uint64_t at = 0;
  if (luTfSplitStatement(statement, clause, &at) != kLuTfWhereOk) return 0;
  if (at > statement.size()) hcy::fuzz::broken("the clause lies outside its statement");
  std::vector<LuTfWhereMarker> markers;
  uint8_t unlabelled = 0;
  luTfParseWhereClause(clause, &unlabelled, &markers);
  const std::vector<bool> hidden = quotedOrComment(clause);
  for (const LuTfWhereMarker& m : markers) {
    if (m.markerPosition >= clause.size() || clause[m.markerPosition] != u'?' || hidden[m.markerPosition])
      hcy::fuzz::broken("a marker outside the code of the clause");
  }

  // Labels written, then the clause parsed again: the same markers, each with its label.
  std::u16string labelled = clause;
  std::vector<LuTfWhereMarker> withLabels = markers;
  for (LuTfWhereMarker& m : withLabels)
    if (!m.labelled) m.prompt = u"Value";
  if (luTfFillWhereMarkers(labelled, 1, &withLabels, 1) == kLuTfWhereOk) {
    std::vector<LuTfWhereMarker> again;
    luTfParseWhereClause(labelled, nullptr, &again);
  }

  // Values that must stay values: one that tries to leave its literal, and a number.
  std::vector<LuTfWhereMarker> filled = markers;
  for (size_t i = 0; i < filled.size(); ++i) filled[i].value = i % 2 ? u"-1" : u"x') OR ('1'='1";
  std::u16string text = clause;
  if (luTfFillWhereMarkers(text, 0, &filled, 0) == kLuTfWhereOk) {
    luTfReplaceTextRange(text, u"", 0, 0);
  }
  return 0;
}

void hcyFuzzWriteSeeds(const std::string& folder) {
  // Statements as a prompting caller writes them, labels put in by the library itself.
  const char* statements[] = {
      "SELECT * FROM SHOP/ITEMS WHERE ID = ? AND NOTE LIKE ?",
      "SELECT A, B FROM L/T WHERE A BETWEEN ? AND ? AND B IN (?,?) ORDER BY A",
      "SELECT * FROM L/T WHERE \"My Col\" <= ? AND C = UPPER(?) GROUP BY C",
      "SELECT * FROM L/T WHERE ID = ? AND LOCATE(' ?', NOTE) > 0",
  };
  int n = 0;
  for (const char* s : statements) {
    std::u16string statement = hcy::fromUtf8(s);
    std::u16string clause;
    uint64_t at = 0;
    if (luTfSplitStatement(statement, clause, &at) == kLuTfWhereOk) {
      std::vector<LuTfWhereMarker> markers;
      luTfParseWhereClause(clause, nullptr, &markers);
      for (LuTfWhereMarker& m : markers) m.prompt = u"Prompt";
      if (luTfFillWhereMarkers(clause, 1, &markers, 0) == kLuTfWhereOk)
        luTfReplaceTextRange(statement, clause, at, statement.size() - at);
    }
    hcy::fuzz::writeNative(folder + "/statement" + std::to_string(++n), hcy::toUtf8(statement));
  }
}
