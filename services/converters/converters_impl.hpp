#pragma once
// The built-in converter modules of the converters service.
#include <memory>

#include "platform/converters.hpp"

namespace hcy {

std::unique_ptr<SerialDateModule> makeBuiltInSerialDates();
std::unique_ptr<StringConverterModule> makeBuiltInStringConverter();

}  // namespace hcy
