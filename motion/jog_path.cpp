// Passes of the path worker and the arming ticker. Both threads run from the
// engine's construction; what a pass does comes with the path check.
#include "motion/jog.h"

void jog::pathcheckPass() {}

void jog::buttonResetPass() {}
