// The analysis of one record, once readdata() has read it into the
// workspace: the mean removed when ws.choice is 1, the samples put in
// transform order, the scratch cleared, and the transform, which writes the
// three result files. The same steps for the dialogue and for batch runs.
#pragma once

void analyse_record();
