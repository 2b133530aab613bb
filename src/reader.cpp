#include "reader.h"

#include "message.h"
#include "workspace.h"

void readdata() {}
void meanremoval() {}
