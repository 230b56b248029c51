#pragma once

#include <string>
#include <typeinfo>

namespace quillary {

// The readable name of a class as messages show it, without namespaces
// ("TMemStream", "TDynamicList<int>").
std::string ClassNameOf(const std::type_info& type);

}  // namespace quillary
