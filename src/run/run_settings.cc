// The one instance of the run state.
#include "run/run_settings.h"

RunSettings Settings;
