#include "foundation/ClassName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <typeindex>
#include <unordered_map>

namespace quillary {

namespace {

std::string Demangled(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();

    // Messages name classes without their namespaces.
    static const std::regex qualifier(R"((\(anonymous namespace\)|[A-Za-z_][A-Za-z_0-9]*)::)");
    return std::regex_replace(name, qualifier, "");
}

}  // namespace

std::string ClassNameOf(const std::type_info& type)
{
    // Asked once per object by listings and automatic names; the regex is slow.
    thread_local std::unordered_map<std::type_index, std::string> names;
    const auto [it, added] = names.try_emplace(std::type_index(type));
    if (added)
        it->second = Demangled(type);
    return it->second;
}

}  // namespace quillary
