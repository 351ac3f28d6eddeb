// The program's static objects, in the order they are built (and the reverse of the order in
// which they go): the firmware connection (in its own library), then the application.
#include "WemQorvApp.h"

CWemQorvApp theApp;
