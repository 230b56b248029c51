#include "document/PropertyValue.h"

#include "foundation/Exception.h"

namespace quillary {

// Kept out of line, so the header needs no exception declarations.
void TPropertyValue::ThrowWrongForm() { throw Exception("Invalid property value"); }

}  // namespace quillary
