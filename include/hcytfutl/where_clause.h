#pragma once
// Parameter markers ("?") of a query's WHERE clause, for a caller that prompts for their values: the
// clause is cut out of the statement, parsed into one record per marker, and the statement is given
// back with labels written after the markers or with the entered values in their place. A label travels
// in the statement as the comment "/*LABEL <text> ENDLABEL*/" directly after its marker. C++ callers
// only. Nothing in the library calls these functions.
#include <cstdint>
#include <string>
#include <vector>

#include "hcytfutl/export.h"

// One parameter marker of a WHERE clause.
struct LuTfWhereMarker {
  std::u16string field;         // left operand of the condition, as written (quotes kept)
  std::u16string operatorText;  // "AND" for the second marker of a BETWEEN; function names and list
                                // values written before the marker are appended
  std::u16string prompt;        // field + " " + operator + " ?" ("..." after it inside parentheses),
                                // or the label text
  std::u16string value;         // the caller's value text for luTfFillWhereMarkers in value mode
  uint64_t markerPosition = 0;  // index of the "?" in the parsed text
  uint64_t labelPosition = 0;   // index of the label text (after "/*LABEL "); the marker's without one
  uint64_t labelLength = 0;     // 0 without a label
  uint8_t labelled = 0;         // 1 when a label comment follows the marker
};

inline constexpr uint32_t kLuTfWhereOk = 0;
// The text is empty, a condition ends early, no WHERE clause is found, or (luTfFillWhereMarkers) a
// record does not fit the statement it is given.
inline constexpr uint32_t kLuTfWhereBadText = 528;
// The WHERE clause holds a nested WHERE and a parameter marker.
inline constexpr uint32_t kLuTfWhereNestedMarker = 534;

// 113: appends one record per marker of the clause to *markers, in marker order, and sets
// *unlabelled to 1 when a marker has no label (it is not cleared otherwise). kLuTfWhereBadText for an
// empty text or one that ends inside a condition; the records made before stay.
HCY_API uint32_t luTfParseWhereClause(std::u16string text, uint8_t* unlabelled,
                                      std::vector<LuTfWhereMarker>* markers);

// 114: mode 0 puts each record's value in place of its marker. A value that is one or more constants
// separated by commas (numbers, string literals with their quotes doubled, hexadecimal literals, CURRENT
// DATE, TIME or TIMESTAMP) goes in as written; any other text goes in as one string literal with its
// quotes doubled, so that an answer to a prompt cannot change the statement around the marker.
// Any other mode writes labels: an unlabelled record with a prompt gets its label comment after the
// marker; with `replaceLabels` a labelled record's label text becomes its prompt (labelLength follows).
// "/*" and "*/" inside a prompt are written with a blank between the two characters, so that the label
// stays one comment. The positions are those of the text given to luTfParseWhereClause, in order.
// kLuTfWhereBadText, the statement unchanged, when a record does not fit the statement.
HCY_API uint32_t luTfFillWhereMarkers(std::u16string& statement, uint8_t mode,
                                      std::vector<LuTfWhereMarker>* markers, uint8_t replaceLabels);

// 115: the WHERE clause of a SELECT statement: the text after the statement's own WHERE (outside
// literals, delimited names, comments and parentheses; without one, the first WHERE of a subselect) up to
// its GROUP BY or ORDER BY at the same level, or the end of the statement or subselect; *position is the
// index of the clause in the statement. kLuTfWhereBadText for an empty
// statement or one without WHERE; kLuTfWhereNestedMarker (the clause and position given) when the
// clause holds another WHERE and a marker.
HCY_API uint32_t luTfSplitStatement(std::u16string statement, std::u16string& clause, uint64_t* position);

// 116: erases `count` characters at `position` (fewer at the end of the text) and inserts the value
// there. A position beyond the end of the text leaves the text as it is.
HCY_API void luTfReplaceTextRange(std::u16string& text, std::u16string value, uint64_t position,
                                  uint64_t count);
