// The number scanner of the time-history reader (stub; filled in by the reader work).
#pragma once
