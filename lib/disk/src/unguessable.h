// Names of the disk library's own temporary files.
#pragma once

#include <string>

// ".quarn-" and twelve characters from a source no other process can
// predict.
std::string unguessable_name();
