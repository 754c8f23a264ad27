#include <curl/curl.h>

#include <string>
#include <vector>

#include "main/startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  const int status = kelpo::kelpo_main(arguments);
  // libcurl is set up by the first HTTP request (see http.h); this undoes
  // that, and does nothing in a run that sent none.
  curl_global_cleanup();
  return status;
}
