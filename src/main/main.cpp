#include <curl/curl.h>

#include <string>
#include <vector>

#include "main/startup.h"

int main(int argc, char** argv) {
  // Once, before any thread exists: every HTTP request of the artwork code
  // makes its own handle on whichever thread it runs.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::vector<std::string> arguments(argv, argv + argc);
  const int status = kelpo::kelpo_main(arguments);
  curl_global_cleanup();
  return status;
}
