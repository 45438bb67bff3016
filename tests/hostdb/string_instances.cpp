// C++20 code instantiates std::string members itself. Defining them here keeps the linker from taking
// them from an archive member of the library that GoogleTest does not otherwise need (and whose own
// references would then have to be met as well).
#include <string>

template class std::basic_string<char>;
