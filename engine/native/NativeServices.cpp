#include "engine/native/NativeServices.h"

namespace eng {

NativeServices::NativeServices(Engine&)
    : disk(std::make_unique<FileSystemDiskSpace>()), permissions(std::make_unique<ScriptedPermissionRequester>()) {}

}  // namespace eng
