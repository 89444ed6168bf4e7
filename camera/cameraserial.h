#pragma once
// The binding of camera slots to the serial numbers of physical cameras (SN.db, table sysparam,
// rows serialNB0..serialNB7), so that each slot's regions, templates and settings stay with its
// camera when the cameras are listed in another order. The binding is read at start-up with the
// parameter record (gSerialNB) and applied by the opens; SaveSN writes a new one for the next start.

// For camera view i, the camera number (slot 0..7) the operator chose for its camera in the
// camera-numbering dialog; the dialog sets it to i for every view below numCamera.
extern int gCamNO[8];

// clear = 1: removes every binding. clear = 0: binds the serial number of each open camera (makers
// that report one) under the number gCamNO gives its view; a number outside 0..7 or a serial that
// does not fit its field is refused (logged) and leaves that entry unbound. All eight rows of
// SN.db are written, with one operation record "Save SN %1: %2" per slot below numCamera. Takes
// effect at the next start.
void SaveSN(int clear);
