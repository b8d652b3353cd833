// Moved to base/error_codes.h; kept until every includer names the new place.
#pragma once

#include "base/error_codes.h"
