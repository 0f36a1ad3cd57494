// The rules of a port's name: "COM" plus one or two characters, and the number they stand for.
// Standard C++ only; shared by the port session and the port table.
#pragma once

#include <string_view>

// The numeric value of the characters after "COM" (last one of a 4-character name, last two of
// a 5-character name, leading decimal digits only); any other length or no digit gives 0.
int PortNumber(std::string_view name);
// Whether a text may stand as the value of COM_PORT: "NONE", or COM plus one or two
// characters none of which is one of ( ) * + , - . /
bool IsValidPortName(std::string_view name);
