// Opening a named resource from the archive or the folders.
#include "script/open_resource.h"

#include "script/archive.h"
#include "script/memory_file.h"
#include "script/resolve_path.h"

namespace marl::script {

std::unique_ptr<CNxFile> OpenNamedResource(const std::string& name) {
  if (std::unique_ptr<CKvMemoryFile> entry = OpenGameArchiveFile(name)) return entry;
  auto file = std::make_unique<CNxFile>(ResolveResourcePath(name), NXFILE_READ);
  if (!file->IsOpen()) return nullptr;
  return file;
}

}  // namespace marl::script
