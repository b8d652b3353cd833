// File: core/ui/screenshots.h
//
// Renders every window of the program to DIR/<ClassName>.png, offscreen, with
// sample data in a temporary program folder, so windows can be reviewed
// without a display. Returns the process exit status.
#pragma once

#include <QString>

namespace orv {

int WriteScreenshots(const QString& folder);

}  // namespace orv
