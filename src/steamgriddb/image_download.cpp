#include "steamgriddb/image_download.h"

#include <fmt/format.h>

#include <filesystem>
#include <span>
#include <system_error>

#include "core/text.h"
#include "os/safe_write.h"
#include "pictures/decode.h"
#include "pictures/load_ended.h"
#include "pictures/source.h"

namespace kelpo {
namespace {

// Files of the same artwork under another extension that hold no picture
// (saved by an older run from an error page) would sit beside the new one
// for ever; a picture the user put there stays.
void remove_broken_siblings(const std::filesystem::path& target) {
  for (const char* extension : {".png", ".jpg", ".ico", ".webp"}) {
    std::filesystem::path sibling = target;
    sibling.replace_extension(extension);
    std::error_code error;
    if (sibling == target || !std::filesystem::is_regular_file(sibling, error) || file_holds_picture(sibling)) {
      continue;
    }
    std::filesystem::remove(sibling, error);
  }
}

}  // namespace

Result<std::string> fetch_picture(const std::string& url, const HttpLimits& limits) {
  PictureBudget budget;
  return fetch_picture(url, limits, budget);
}

Result<std::string> fetch_picture(const std::string& url, const HttpLimits& limits, PictureBudget& budget) {
  auto reply = http_get(url, std::nullopt, limits, HttpReplyKind::Image);
  if (!reply) return fail(reply.error().text());
  // An error page is not an image: writing it would replace good artwork.
  if (reply->status < 200 || reply->status > 299) {
    return fail(fmt::format("HTTP status {} for url ({})", reply->status, url));
  }
  // Nor is any other body that does not decode: a server answering 200 with
  // a page of text would otherwise leave a broken file that later runs skip.
  // An SVG is only read for this: drawn at its own size it could take a
  // gigabyte and seconds. A PNG or JPEG is decoded row by row and no frame
  // is kept. Nobody ends a download's check early, but its deadline does: a
  // file that would take minutes fails this one download, and the import
  // goes on with the others.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(reply->body.data()),
                                            reply->body.size());
  const LoadWatch watch(nullptr);
  if (auto picture = check_picture(bytes, budget, watch); !picture) {
    return fail(fmt::format("The image at {} is not a picture: {}", url, picture.error()));
  }
  return std::move(reply->body);
}

Status download_image(const DownloadJob& job, const HttpLimits& limits, bool sync_folder) {
  PictureBudget budget;
  return download_image(job, limits, budget, sync_folder);
}

Status download_image(const DownloadJob& job, const HttpLimits& limits, PictureBudget& budget, bool sync_folder) {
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

  auto body = fetch_picture(job.url, limits, budget);
  if (!body) return std::unexpected(std::move(body.error()));

  auto written = os::write_file_atomically(job.target_path, *body,
                                           os::WriteOptions{.sync_folder = sync_folder});
  if (!written) {
    return fail(fmt::format("Could not write {}: {}", quote_path(job.target_path),
                            os_error_text(written.error().error)));
  }
  remove_broken_siblings(job.target_path);
  return {};
}

Status download_image_blocking(const DownloadJob& job, const HttpLimits& limits) {
  return download_image(job, limits);
}

}  // namespace kelpo
