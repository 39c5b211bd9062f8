#pragma once
// Every field of an output record as one line of text, so that a test can assert that a build
// wrote exactly the expected fields and nothing else (and see the difference when it fails).
#include "FFOptionRecords.h"

#include <string>

std::string OutputRecordText(const TOutputOptions& options);
