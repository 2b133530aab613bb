// Scaling of the transform and the three spectrum files.
#pragma once

void outspectra();
