#pragma once

// Windows gives the foreground only to the process the user just started. A second
// start calls this before it asks the running application to come forward, so that the
// running one may take the foreground. Elsewhere there is nothing to hand on.
void handForegroundOn();
