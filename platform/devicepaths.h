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

}  // namespace platform
