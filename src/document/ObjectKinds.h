#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quillary {

class TBaseObject;

// Kind bytes identify object classes in files, palettes and clipboard data. Kinds 1 to 12
// exist; each kind module registers the class it reads back as, so this table knows no
// object class itself.
inline constexpr int MinObjectKind = 1;
inline constexpr int MaxObjectKind = 12;

using TObjectFactory = std::unique_ptr<TBaseObject> (*)();

// Registers the class created when `kind` is read. Registering a kind outside 1..12 or a
// kind that already has a class is a programming error (std::logic_error).
void RegisterObjectKind(int kind, TObjectFactory factory);

// Creates an empty object of the class registered for `kind`; any other kind byte means
// the data is not a diagram and fails with "Invalid diagram".
std::unique_ptr<TBaseObject> CreateObjectOfKind(int kind);

bool IsObjectKindRegistered(int kind);

// Registration from a kind module's static initialisation:
//   const ObjectKindRegistrar registrar(
//       2, [] { return std::unique_ptr<TBaseObject>(new TRectangleObject); });
// A library holding kind modules must be linked whole (an object library or
// WHOLE_ARCHIVE), or the linker drops the unreferenced registrations.
struct ObjectKindRegistrar {
    ObjectKindRegistrar(int kind, TObjectFactory factory) { RegisterObjectKind(kind, factory); }
};

// The default object name made from a class name: without its first character and its
// last six ("TRectangleObject" gives "Rectangle").
std::string KindName(std::string_view className);

}  // namespace quillary
