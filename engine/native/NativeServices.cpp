/*
 * Sets the default disk, permission and link services; analytics stays null until one is set.
 */
#include "engine/native/NativeServices.h"

namespace eng {

NativeServices::NativeServices(Engine&)
    : disk(std::make_unique<FileSystemDiskSpace>()), permissions(std::make_unique<ScriptedPermissionRequester>()),
      urls(std::make_unique<LoggingUrlOpener>()) {}

}  // namespace eng
