#include "app/ui_app.h"
