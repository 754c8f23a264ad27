#include <curl/curl.h>

#include <string>
#include <vector>

#include "main/startup.h"
#include "pictures/svg_drawing_role.h"

int main(int argc, char** argv) {
  // A copy of Kelpo started to draw one SVG: before the single-instance
  // lock, the settings and the window, none of which it may touch.
  if (kelpo::is_svg_drawing_role(argc, argv)) return kelpo::run_svg_drawing_role(argc, argv);
  std::vector<std::string> arguments(argv, argv + argc);
  const int status = kelpo::kelpo_main(arguments);
  // libcurl is set up by the first HTTP request (see http.h); this undoes
  // that, and does nothing in a run that sent none.
  curl_global_cleanup();
  return status;
}
