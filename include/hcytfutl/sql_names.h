#pragma once
// Host object names in SQL text: a name either stands as an ordinary (system) name or is delimited in
// double quotes.
#include <string>

#include "hcytfutl/export.h"

// The name between double quotes; an empty name, or one that is already a delimited name, is returned
// as it is. Double quotes inside a name that is enclosed here are doubled, so the result is always one
// delimited name.
HCY_API std::u16string& luTfQuoteSqlName(std::u16string& out, const std::u16string& name);

// "LIB/FILE": the text up to the first "/" quoted as luTfQuoteSqlName does, then, when text follows
// the "/", "/" and that text up to a line feed, quoted the same way.
HCY_API std::u16string& luTfQuoteQualifiedName(std::u16string& out, const std::u16string& name);
