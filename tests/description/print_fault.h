#pragma once
// Lets test failures name the fault instead of printing its byte.
#include <ostream>

#include "description/description.h"

inline void PrintTo(DescriptionFault fault, std::ostream* out) { *out << DescriptionFaultName(fault); }
