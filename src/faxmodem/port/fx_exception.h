// Moved to base/fx_exception.h; kept until every includer names the new place.
#pragma once

#include "base/fx_exception.h"
