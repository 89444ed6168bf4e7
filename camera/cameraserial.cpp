/*
 * Rebuilds the table that ties camera numbers to serial numbers and stores it. SaveSN first marks
 * each entry unbound, then asks each open camera for its serial and files it under the number the
 * operator chose, and last writes all eight rows from the table, so memory and storage agree.
 * gCamNO must hold the operator's choice before the call.
 */
#include "camera/cameraserial.h"

#include "camera/cameracore.h"
#include "camera/camerahost.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"

#include <glog/logging.h>

#include <cstring>

int gCamNO[8] = {0, 1, 2, 3, 4, 5, 6, 7};

void SaveSN(int clear)
{
    constexpr size_t kField = sizeof gSerialNB[0];  // the text and its NUL
    // The text "0" marks an unbound entry, and resetting all eight first drops the bindings of
    // cameras that are closed now.
    for (auto& entry : gSerialNB) {
        std::memset(entry, 0, kField);
        entry[0] = '0';
    }
    // Daheng cameras always open by position; V4L2 and the camera-less station have no serials.
    const bool reported = gCameraID == MAKER_UEYE || gCameraID == MAKER_MINDVISION || gCameraID == MAKER_HIKVISION;
    if (clear == 0 && reported) {
        for (int i = 0; i < numCamera && i < 8; ++i) {
            CameraCore* c = CameraCore::Slot(i);
            if (!c || !cameraHost().cameraOpened(i))
                continue;
            const QByteArray serial = c->CameraSerialText();  // a Hikvision USB camera: empty
            const int n = gCamNO[i];
            if (n < 0 || n > 7) {
                LOG(WARNING) << "camera " << i + 1 << ": camera number " << n << " is out of range, not bound";
                continue;
            }
            if (size_t(serial.size()) >= kField) {
                LOG(WARNING) << "camera " << i + 1 << ": serial number of " << serial.size()
                             << " characters does not fit, not bound";
                continue;
            }
            // If two views have the same number, the later one replaces the earlier.
            std::memset(gSerialNB[n], 0, kField);
            std::memcpy(gSerialNB[n], serial.constData(), size_t(serial.size()));
        }
    }
    for (int n = 0; n < 8; ++n) {
        const QString text = QString::fromLatin1(gSerialNB[n], int(strnlen(gSerialNB[n], kField)));
        cameraHost().WriteSerialRow(QStringLiteral("serialNB%1").arg(n), text);
        if (n < numCamera)
            cameraHost().InsertRecord(QStringLiteral("Save SN %1: %2").arg(n + 1).arg(text));
    }
}
