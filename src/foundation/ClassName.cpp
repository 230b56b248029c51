#include "foundation/ClassName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <regex>

namespace quillary {

std::string ClassNameOf(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();

    // Messages name classes without their namespaces.
    static const std::regex qualifier(R"((\(anonymous namespace\)|[A-Za-z_][A-Za-z_0-9]*)::)");
    return std::regex_replace(name, qualifier, "");
}

}  // namespace quillary
