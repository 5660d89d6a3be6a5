// Connects the image loaders to the drawing engine: surfaces that load an
// image (CNxSurface::LoadImage) decode it through the decoder installed here.
#pragma once

#include "engine/nx_image.h"
#include "script/dib_image.h"

namespace marl::script {

// The decoded image as the engine's surfaces read it. The image must stay
// alive while the view is used.
engine::NxImageView DibImageView(const CNxDIBImage& image);

// Installs the BMP, PNG and JPEG loaders as the engine's image decoder.
void InstallImageDecoder();

}  // namespace marl::script
