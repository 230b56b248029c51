#pragma once

// The codec of image plug-in libraries: shared objects found in a folder at start-up.

#include "foundation/BitmapLoaders.h"
#include "foundation/ImageContainer.h"

#include <functional>
#include <string>
#include <vector>

namespace quillary {

class TImageDLLLoader : public TBitmapLoader {
public:
    TImageDLLLoader() = default;
    ~TImageDLLLoader() override;

    // Loads every "*.so" of Folder that exports a load or a save function and the free
    // function; Progress hears each file name. Libraries that cannot be loaded or lack the
    // functions are unloaded and listed in Problems. True when one was kept.
    bool ScanPlugins(const std::string& folder,
                     const std::function<void(const std::string&)>& progress = {});
    const std::vector<std::string>& Problems() const { return problems_; }

    std::string GetLoadFilter() const override;
    std::string GetSaveFilter() const override;
    void LoadFromFile(const std::string& fileName, const std::string& ext, TLinearBitmap& image) override;
    void SaveToFile(const std::string& fileName, const std::string& ext,
                    const TLinearBitmap& image) override;

private:
    struct TImageDLLInfo {
        void* handle = nullptr;
        std::string loadFilter;
        std::string saveFilter;
        TLibLoadImage load = nullptr;
        TLibSaveImage save = nullptr;
        TLibFreeImage free = nullptr;
    };
    std::vector<TImageDLLInfo> libraries_;
    std::vector<std::string> problems_;
};

// Copies a plug-in's image into Image, converting YCbCr and Lab to RGB.
void CopyPluginImage(const TImageContainer& container, TLinearBitmap& image);

}  // namespace quillary
