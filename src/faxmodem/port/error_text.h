// Moved to base/error_text.h; kept until every includer names the new place.
#pragma once

#include "base/error_text.h"
