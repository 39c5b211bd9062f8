#pragma once
// The display aspect of a video as people name it. Pure function; any thread.

#include <string>

// The usual ratios by name ("16:9", "4:3", "1:1", "3:2", "5:4", "16:10", "21:9" for 7:3, and the
// upright "9:16" and "3:4"), any other with two decimals ("2.37", "1.85"); "N/A" for 0 or less,
// the aspect of a file without a picture. The probe's single-precision value matches its name.
std::string AspectText(double aspect);
