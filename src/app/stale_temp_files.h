// The temporary files that an earlier run, killed during a write, left
// behind.
//
// Every file Kelpo writes is first written to a temporary file beside it
// (os/safe_write.h), which the write renames or removes. A run killed in
// between leaves that file behind, in Steam's folders too, and nothing else
// ever removes it. At start, holding the single-instance lock (so no other
// Kelpo is writing) and before its own writes begin, a run removes its own
// leftovers, and nothing else:
//   - in the configuration folder: those of config.toml, cache.json,
//     renames.json, last_scan.json and the copies kept of config.toml and
//     renames.json;
//   - in the backup folder: those of the backups of shortcuts files;
//   - for each folder of Steam's userdata folder: those of config/shortcuts.vdf,
//     of the collections file config/cloudstorage/cloud-storage-namespace-1.json,
//     and of the artwork files in config/grid.
// A file that is a symbolic link has its leftovers beside its final file,
// where the write put them.
//
// Main thread, at start; nothing else may be writing these files meanwhile.
#pragma once

#include "settings/settings.h"

namespace kelpo {

// Removes the leftovers above, for the Steam folder of `steam`. Silent:
// a folder that does not exist or cannot be listed is skipped.
void remove_stale_temp_files(const SteamSettings& steam);

}  // namespace kelpo
