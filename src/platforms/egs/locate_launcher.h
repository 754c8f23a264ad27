// Where the Epic Games Launcher lives: its program and the folder of its
// installation manifests.
//
// The registry is asked first (the launcher's data folder, and the command
// Windows runs for "com.epicgames.launcher://" addresses); where it has no
// answer that exists on disk, the launcher's default folders under the
// system drive (SYSTEMDRIVE, or "c:") are used. The registry is read only.
//
// Reads the registry, the environment and file metadata afresh on every
// call; prints nothing; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace kelpo {

struct EpicLauncherLocation {
  std::filesystem::path launcher_path;
  std::filesystem::path manifests_folder;
  // A compatibility-layer data folder; this search never finds one.
  std::optional<std::filesystem::path> compat_folder;
};

// The launcher and its Manifests folder when both exist, else nothing. A
// failed registry or environment read only leads to the next fallback.
std::optional<EpicLauncherLocation> locate_epic_launcher();

}  // namespace kelpo
