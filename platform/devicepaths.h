#pragma once
// Where the station finds its devices. On the panel these are the real device files; in the
// development build they come from the environment, and an unset variable means "no such device",
// so a development run never touches a real serial port or the LED driver.
#include <QString>

namespace platform {

// Serial device of the IO board for port index n ("/dev/ttyS<n>" on the panel; CLEARMOULD_SERIAL in
// development). Empty: no IO board.
QString serialDevicePath(int index);
// The LED device ("/dev/led" on the panel; CLEARMOULD_LED in development). Empty: no LED device.
QString ledDevicePath();
// Folder of the simulated cameras (CLEARMOULD_CAMERAS). Empty: no camera.
QString simulatedCamerasDir();
// Where the recording command runner writes (CLEARMOULD_COMMAND_LOG, default RECORD/LOG/commands.log
// in the program directory).
QString commandLogPath();
// The kernel's mount table ("/proc/mounts" on the panel; CLEARMOULD_MOUNTS in development, so tests
// read a fake listing). Empty: no mount table.
QString mountTablePath();
// Development only: the folder that stands in for the mounted USB disk (CLEARMOULD_USB). Empty: no
// disk. The panel build always returns an empty text.
QString usbStandInDir();

}  // namespace platform
