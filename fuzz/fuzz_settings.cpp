// Feeds arbitrary bytes to the readers of the settings files: the typed store's text form,
// the float text and the binary escape of the ini file. What the typed store writes back
// must read back as the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/FloatText.h"
#include "services/ProgramSetupIni.h"
#include "services/SetupStoreFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const quillary::TSetupStoreData parsed = quillary::TSetupStoreData::Parse(text);
    const std::string written = parsed.Serialize();
    if (quillary::TSetupStoreData::Parse(written).Serialize() != written) std::abort();

    (void)quillary::ParseSetupFloat(text);
    std::uint8_t buffer[64];
    if (quillary::UnescapeSetupBinary(text, buffer) > sizeof buffer) std::abort();
    return 0;
}
