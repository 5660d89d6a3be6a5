// One way from a resource name to an open file.
#include "resource/open_resource.h"

#include "resource/archive.h"
#include "resource/resolve_path.h"

namespace marl::resource {

std::unique_ptr<CNxFile> OpenNamedResource(const std::string& name) {
  if (std::unique_ptr<CKvMemoryFile> entry = OpenGameArchiveFile(name)) return entry;
  auto file = std::make_unique<CNxFile>(ResolveResourcePath(name), NXFILE_READ);
  if (!file->IsOpen()) return nullptr;
  return file;
}

}  // namespace marl::resource
