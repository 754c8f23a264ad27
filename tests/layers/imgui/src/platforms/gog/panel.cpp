#include <imgui.h>
#include "core/report.h"
