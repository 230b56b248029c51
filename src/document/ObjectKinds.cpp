/*
 * Maps kind bytes to factories that create empty objects while data is read. Registrars fill the
 * table from static initialisers, and any kind without a factory fails as an invalid diagram.
 */
#include "document/ObjectKinds.h"

#include "document/BaseObject.h"
#include "document/DocumentErrors.h"

#include <array>
#include <stdexcept>

namespace quillary {

namespace {

std::array<TObjectFactory, MaxObjectKind + 1>& Factories() {
    // A function-local static, so the table exists before the first registrar in another module
    // uses it; slot 0 stays empty.
    static std::array<TObjectFactory, MaxObjectKind + 1> factories{};
    return factories;
}

bool InRange(int kind) { return kind >= MinObjectKind && kind <= MaxObjectKind; }

}  // namespace

void RegisterObjectKind(int kind, TObjectFactory factory) {
    if (!InRange(kind) || factory == nullptr)
        throw std::logic_error("RegisterObjectKind: kind out of range");
    if (Factories()[kind] != nullptr)
        throw std::logic_error("RegisterObjectKind: kind registered twice");
    Factories()[kind] = factory;
}

bool IsObjectKindRegistered(int kind) { return InRange(kind) && Factories()[kind] != nullptr; }

std::unique_ptr<TBaseObject> CreateObjectOfKind(int kind) {
    const TObjectFactory factory = InRange(kind) ? Factories()[kind] : nullptr;
    if (factory == nullptr) throw EInvalidDiagram();
    return factory();
}

std::string KindName(std::string_view className) {
    if (className.size() <= 7) return {};
    // Drops one leading and six trailing characters: "TRectangleObject" (16) gives substr(1, 9),
    // "Rectangle"; names of seven or fewer characters give an empty string.
    return std::string(className.substr(1, className.size() - 7));
}

}  // namespace quillary
