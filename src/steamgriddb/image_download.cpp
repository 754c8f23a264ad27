#include "steamgriddb/image_download.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "core/text.h"
#include "os/safe_write.h"

namespace kelpo {

Status download_image(const DownloadJob& job, const HttpLimits& limits, bool sync_folder) {
  fmt::print("Downloading {} for {} to {}\n", variant_name(job.kind), job.app_name,
             path_text(job.target_path));

  // Fail before the request when the file could not be put there anyway.
  const std::filesystem::path folder = job.target_path.parent_path();
  std::error_code error;
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    return fail(fmt::format("Could not create {}: {}", quote_path(job.target_path),
                            os_error_text(error)));
  }

  auto reply = http_get(job.url, std::nullopt, limits);
  if (!reply) return fail(reply.error().text());
  // An error page is not an image: writing it would replace good artwork.
  if (reply->status < 200 || reply->status > 299) {
    return fail(fmt::format("HTTP status {} for url ({})", reply->status, job.url));
  }

  auto written = os::write_file_atomically(job.target_path, reply->body,
                                           os::WriteOptions{.sync_folder = sync_folder});
  if (!written) {
    return fail(fmt::format("Could not write {}: {}", quote_path(job.target_path),
                            os_error_text(written.error().error)));
  }
  return {};
}

Status download_image_blocking(const DownloadJob& job, const HttpLimits& limits) {
  return download_image(job, limits);
}

}  // namespace kelpo
