// Carrying out one DownloadJob: fetch the address and put the reply into the
// target file.
//
// The file is written only when the whole body arrived with a 2xx status and
// decodes as a picture, and then through the safe write (a temporary file in the grid folder renamed
// over the target), so a failed or cut-short download leaves no empty or
// partial file and keeps an image that was there before. The target's folder
// is checked before anything is fetched: a missing folder fails with no
// request sent. No API key is sent; the download uses the thread's kept
// connection when it holds an HttpConnectionReuse, else a handle of its own.
//
// Blocks the calling thread; safe to run many at once on different threads.
#pragma once

#include "core/report.h"
#include "pictures/budget.h"
#include "steamgriddb/download_jobs.h"
#include "steamgriddb_client/http.h"

namespace kelpo {

// Prints "Downloading {variant name} for {app name} to {target path}" on
// standard output, then downloads. Fails with the step's report:
// "Could not create {quoted path}: {system error}" (folder missing),
// the HTTP client's text ("error sending request for url (...): ..."),
// "HTTP status {} for url ({})" (a reply that is not 2xx),
// "The image at {url} is not a picture: {reason}" or
// "Could not write {quoted path}: {system error}". After a write, files of
// the same name with another artwork extension that hold no picture (an
// error page an older run saved) are removed.
// With `sync_folder` false the file's bytes are synced but its rename is
// not: the caller syncs the grid folder once after a batch of downloads.
// The picture check reserves its decoder's memory from `budget`, which the
// downloads of one run share; without one, from a budget of its own.
Status download_image(const DownloadJob& job, const HttpLimits& limits, bool sync_folder = true);
Status download_image(const DownloadJob& job, const HttpLimits& limits, PictureBudget& budget,
                      bool sync_folder = true);

// The body of an image address, when it came with a 2xx status and decodes
// as a picture. Fails with the HTTP client's text, "HTTP status {} for url
// ({})" or "The image at {url} is not a picture: {reason}". Writes nothing.
Result<std::string> fetch_picture(const std::string& url, const HttpLimits& limits);
Result<std::string> fetch_picture(const std::string& url, const HttpLimits& limits, PictureBudget& budget);

// The same, for callers that hand the failure to the window: prints only the
// progress line and returns the result.
Status download_image_blocking(const DownloadJob& job, const HttpLimits& limits);

}  // namespace kelpo
