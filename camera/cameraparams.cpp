// The image settings of a camera slot: exposure, gain, sharpness, contrast, gamma, white balance,
// mirror, the capture speed of all cameras and the factory defaults, each maker with its own
// scaling of the settings screen's numbers onto the camera's own range.
#include "camera/cameracore.h"

#include "camera/camerahost.h"
#include "camera/cameraparams.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"

#include <QMutexLocker>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int slotOf(int camera) { return camera < 0 ? 0 : (camera > 7 ? 7 : camera); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scalings (pure, shared with the tests)

namespace cameraparams {

// Rises one for one and then stays flat: 1 gives -49, 100 gives 50, 150 gives 100 and so does 200.
int DahengContrastFactor(int contrast) { return contrast > 150 ? 100 : int(std::trunc(double(contrast) - 50.0)); }

int MindStep(int min, int max, int divisor) { return divisor > 0 ? (max - min) / divisor : 0; }

// Cuts the fraction, so a value just under a step reads back one setting lower: value 5.9, minimum
// 2, step 1 gives 3.
int ReadBack(double value, double min, double step) { return step > 0 ? int(std::trunc((value - min) / step)) : 0; }

// 150 gives 1.0, the contrast at which FFmpeg's eq filter leaves the picture as it is; 100 gives
// 0.0 and settings below it turn negative.
float V4l2Contrast(int contrast) { return float(contrast) * 0.02f - 2.0f; }
// 0 gives 0.1 and 250 gives 10.0, the two ends of the gamma range the eq filter accepts.
float V4l2Gamma(int gamma) { return float(gamma) * 0.0396f + 0.1f; }
float V4l2Sharp(int sharp) { return float(sharp) * 0.05f; }

int MindFrameSpeed(int captureSpeed, bool colourStation) { return colourStation ? captureSpeed + 1 : captureSpeed; }
// Settings under 5 do not mean slow: 4 gives 20 frames per second, 5 gives 5 and 30 gives 30.
float HikFrameRate(int captureSpeed) { return captureSpeed < 5 ? 20.0f : float(captureSpeed); }

}  // namespace cameraparams

using namespace cameraparams;

// ---------------------------------------------------------------------------------------------
// Setters

void CameraCore::SetExposeTime()
{
    if (!cameraHost().cameraOpened(camera))
        return;
    const WizardPara& rec = cameraHost().setterRecord();
    const int s = slotOf(camera);
    const int e = rec.exposeTime[s];
    const bool automatic = rec.autoExposure != 0;
    const bool shading = rec.autoShading != 0;
    switch (gCameraID) {
    case MAKER_DAHENG: {
        using namespace galaxy;
        if (!automatic) {
            // Automatic exposure is switched off first, so that it cannot overwrite the fixed time
            // set below.
            GXSetEnum(dahengHandle, GX_ENUM_EXPOSURE_AUTO, 0);
            // The setting is a percentage of the camera's exposure range.
            double value = e;
            GX_FLOAT_RANGE range;
            // With a range of 20..1000020, setting 10 gives 20 + 10 * 1000000 / 100 = 100020.
            if (GXGetFloatRange(dahengHandle, GX_FLOAT_EXPOSURE_TIME, &range) == GX_STATUS_SUCCESS)
                value = std::trunc(range.dMin + double(e) * (range.dMax - range.dMin) / 100.0);
            GXSetFloat(dahengHandle, GX_FLOAT_EXPOSURE_TIME, value);
        } else {
            GXSetEnum(dahengHandle, GX_ENUM_EXPOSURE_AUTO, 1);
        }
        GXSetEnum(dahengHandle, GX_ENUM_WIDE_DYNAMIC_RANGE, shading ? 1 : 0);
        break;
    }
    // The setting goes out unscaled as milliseconds; the automatic and shading switches have no
    // effect in this branch.
    case MAKER_UEYE: {
        double ms = e;
        ueye::is_Exposure(ueyeHandle, ueye::IS_EXPOSURE_CMD_SET_EXPOSURE, &ms, sizeof ms);
        break;
    }
    case MAKER_MINDVISION:
        if (!automatic) {
            mindvision::CameraSetAeState(mindHandle, false);
            // The setting is in milliseconds and the SDK takes microseconds: 5 is sent as 5000.
            mindvision::CameraSetExposureTime(mindHandle, double(e) * 1000.0);
        } else {
            mindvision::CameraSetAeState(mindHandle, true);
        }
        mindvision::CameraCommonCall(mindHandle, shading ? "set_awdr_enable(true)" : "set_awdr_enable(false)", nullptr, 0);
        break;
    case MAKER_HIKVISION:
        hikvision::MV_CC_SetEnumValue(hikHandle, "ExposureMode", 0);
        // Exposure stays manual on this maker whatever the automatic switch says, and the time is
        // converted from milliseconds as well: 20 is sent as 20000.
        hikvision::MV_CC_SetEnumValue(hikHandle, "ExposureAuto", 0);
        hikvision::MV_CC_SetFloatValue(hikHandle, "ExposureTime", float(e) * 1000.0f);
        break;
    default: break;
    }
    // A new exposure ends in a new white balance on a colour station; SetWB returns at once on a
    // monochrome one.
    SetWB();
}

// Spreads the setting over the camera's gain range in 64 steps, where 0 is the minimum and 64 the
// maximum, then renews the white balance. uEye takes the number unscaled.
void CameraCore::SetAdjustPlus()
{
    if (!cameraHost().cameraOpened(camera))
        return;
    const int g = cameraHost().setterRecord().adjustPlus[slotOf(camera)];
    switch (gCameraID) {
    case MAKER_DAHENG: {
        using namespace galaxy;
        GX_FLOAT_RANGE range;
        GXGetFloatRange(dahengHandle, GX_FLOAT_GAIN, &range);
        GXSetFloat(dahengHandle, GX_FLOAT_GAIN, std::trunc(range.dMin + (range.dMax - range.dMin) * double(g) / 64.0));
        break;
    }
    case MAKER_UEYE: ueye::is_SetHardwareGain(ueyeHandle, g, g, g, g); break;
    case MAKER_MINDVISION: {
        int mn = 0, mx = 0;
        mindvision::CameraGetAeAnalogGainRange(mindHandle, &mn, &mx);
        // 0.015625 is 1/64: with a range of 16..80, setting 32 gives 16 + 64 * 32 / 64 = 48. The
        // fraction is cut, as this SDK takes whole gain steps.
        mindvision::CameraSetAnalogGain(mindHandle, int(std::trunc(mn + (mx - mn) * 0.015625 * g)));
        break;
    }
    case MAKER_HIKVISION: {
        hikvision::MVCC_FLOATVALUE v;
        hikvision::MV_CC_GetGain(hikHandle, &v);
        // Automatic gain goes off before the value is written, or the camera would go on changing
        // it.
        hikvision::MV_CC_SetEnumValue(hikHandle, "GainAuto", 0);
        const float step = (v.fMax - v.fMin) * 0.015625f;
        hikvision::MV_CC_SetFloatValue(hikHandle, "Gain", step * float(g) + v.fMin);
        break;
    }
    default: break;
    }
    SetWB();
}

void CameraCore::SetSharp()
{
    if (!cameraHost().cameraOpened(camera))
        return;
    const int sh = cameraHost().setterRecord().sharp[slotOf(camera)];
    switch (gCameraID) {
    case MAKER_DAHENG: {
        using namespace galaxy;
        GX_FLOAT_RANGE range;
        GXGetFloatRange(dahengHandle, GX_FLOAT_SHARPNESS, &range);
        GXSetFloat(dahengHandle, GX_FLOAT_SHARPNESS, std::trunc(range.dMin + double(sh) * (range.dMax - range.dMin) / 100.0));
        break;
    }
    case MAKER_MINDVISION: {
        const mindvision::tSdkRange& r = mindCapability.sSharpnessRange;
        mindvision::CameraSetSharpness(mindHandle, sh * MindStep(r.iMin, r.iMax, 100) + r.iMin);
        break;
    }
    case MAKER_HIKVISION: {
        hikvision::MVCC_INTVALUE v;
        hikvision::MV_CC_GetSharpness(hikHandle, &v);
        const float step = (float(v.nMax) - float(v.nMin)) / 100.0f;
        // The step is fractional here and only the result is cut: with a range of 0..255, setting
        // 50 gives 127.5 and sends 127.
        hikvision::MV_CC_SetIntValue(hikHandle, "Sharpness", int64_t(std::trunc(float(sh) * step + float(v.nMin))));
        break;
    }
    case MAKER_V4L2: {
        // Held over both the text and the rebuilt graph, because RebuildFilters relies on its
        // caller for this lock.
        QMutexLocker lock(pMutex[camera]);
        std::snprintf(sharpFilter, sizeof sharpFilter, "unsharp=5:5:%f", double(V4l2Sharp(sh)));
        RebuildFilters();
        break;
    }
    default: break;
    }
}

void CameraCore::SetContrast()
{
    if (!cameraHost().cameraOpened(camera))
        return;
    const int c = cameraHost().setterRecord().contrast[slotOf(camera)];
    switch (gCameraID) {
    case MAKER_DAHENG: {
        // Applied in software by the grab loop to every frame.
        QMutexLocker lock(pMutex[camera]);
        gContrast[slotOf(camera)] = DahengContrastFactor(c);
        break;
    }
    case MAKER_MINDVISION: {
        const mindvision::tSdkRange& r = mindCapability.sContrastRange;
        mindvision::CameraSetContrast(mindHandle, c * MindStep(r.iMin, r.iMax, 200) + r.iMin);
        break;
    }
    case MAKER_V4L2: {
        QMutexLocker lock(pMutex[camera]);
        // The text ends in a colon because the gamma text follows as the next option of the same
        // eq filter.
        std::snprintf(contrastFilter, sizeof contrastFilter, "eq=contrast=%f:", double(V4l2Contrast(c)));
        RebuildFilters();
        break;
    }
    default: break;
    }
}

void CameraCore::SetGamma()
{
    if (!cameraHost().cameraOpened(camera))
        return;
    const int y = cameraHost().setterRecord().gamma[slotOf(camera)];
    switch (gCameraID) {
    case MAKER_DAHENG: {
        using namespace galaxy;
        GX_FLOAT_RANGE range;
        GXGetFloatRange(dahengHandle, GX_FLOAT_GAMMA, &range);
        GXSetFloat(dahengHandle, GX_FLOAT_GAMMA, range.dMin + (range.dMax - range.dMin) / 250.0 * double(y));
        break;
    }
    case MAKER_UEYE: {
        ueye::INT v = y;
        ueye::is_Gamma(ueyeHandle, ueye::IS_GAMMA_CMD_SET, &v, sizeof v);
        break;
    }
    case MAKER_MINDVISION: {
        const mindvision::tSdkRange& r = mindCapability.sGammaRange;
        mindvision::CameraSetGamma(mindHandle, y * MindStep(r.iMin, r.iMax, 250) + r.iMin);
        break;
    }
    case MAKER_HIKVISION: {
        hikvision::MVCC_FLOATVALUE v;
        hikvision::MV_CC_GetGamma(hikHandle, &v);
        hikvision::MV_CC_SetFloatValue(hikHandle, "Gamma", (v.fMax - v.fMin) / 250.0f * float(y) + v.fMin);
        break;
    }
    case MAKER_V4L2: {
        QMutexLocker lock(pMutex[camera]);
        // The comma closes the eq filter that the contrast text opened, so the sharpness filter
        // can follow.
        std::snprintf(gammaFilter, sizeof gammaFilter, "gamma=%f,", double(V4l2Gamma(y)));
        RebuildFilters();
        break;
    }
    default: break;
    }
}

// Joins the three filter texts in a fixed order, since they are fragments of one chain: contrast
// 150, gamma 25 and sharpness 20 give eq=contrast=1.000000:gamma=1.090000,unsharp=5:5:1.000000 and
// then filterTail. A setter changes its own fragment and the other two stay as they were.
void CameraCore::RebuildFilters()
{
    // Under pMutex[camera]: the grab loop never filters through a graph being replaced.
    const QByteArray chain = QByteArray(contrastFilter) + gammaFilter + sharpFilter + filterTail;
    qstrncpy(filterText, chain.constData(), sizeof filterText);
    init_filters(filterText);
}

// Starts the camera's own white balance on MindVision and Hikvision colour stations; the exposure
// and gain setters end with it.
void CameraCore::SetWB()
{
    if (!cameraHost().cameraOpened(camera) || !gisColor)
        return;
    if (gCameraID == MAKER_MINDVISION)
        mindvision::CameraSetOnceWB(mindHandle);
    else if (gCameraID == MAKER_HIKVISION)
        hikvision::MV_CC_SetBalanceWhiteAuto(hikHandle, 2);
}

// Direction 0 is the horizontal mirror and 1, in SetVMirror, the vertical one; for other makers
// both methods do nothing.
void CameraCore::SetHMirror()
{
    if (!cameraHost().cameraOpened(camera) || gCameraID != MAKER_MINDVISION)
        return;
    mindvision::CameraSetMirror(mindHandle, 0, cameraHost().setterRecord().hMirror[slotOf(camera)] != 0);
}

void CameraCore::SetVMirror()
{
    if (!cameraHost().cameraOpened(camera) || gCameraID != MAKER_MINDVISION)
        return;
    mindvision::CameraSetMirror(mindHandle, 1, cameraHost().setterRecord().vMirror[slotOf(camera)] != 0);
}

// ---------------------------------------------------------------------------------------------
// Capture speed and factory defaults

void CameraSetSpeed()
{
    const int v = cameraHost().liveRecord().captureSpeed;
    for (int slot = 0; slot < numCamera && slot < 8; ++slot) {
        CameraCore* c = CameraCore::Slot(slot);
        if (!c || !cameraHost().cameraOpened(slot))
            continue;
        // Each camera is stopped around the change, including makers that have no speed to set,
        // whose cameras are merely restarted.
        c->CameraStop();
        switch (gCameraID) {
        case MAKER_UEYE: {
            ueye::UINT mhz = ueye::UINT(v);
            ueye::is_PixelClock(c->ueyeHandle, ueye::IS_PIXELCLOCK_CMD_SET, &mhz, sizeof mhz);
            break;
        }
        case MAKER_MINDVISION: mindvision::CameraSetFrameSpeed(c->mindHandle, MindFrameSpeed(v, gisColor != 0)); break;
        case MAKER_HIKVISION:
            hikvision::MV_CC_SetBoolValue(c->hikHandle, "AcquisitionFrameRateEnable", true);
            hikvision::MV_CC_SetFloatValue(c->hikHandle, "AcquisitionFrameRate", HikFrameRate(v));
            break;
        default: break;  // Daheng, V4L2 and the camera-less station have no speed to set
        }
        c->CameraStart();
    }
}

// Puts the camera back to its defaults and then reads them into the edit record as settings-screen
// numbers, undoing the setters' scalings. Without an edit record the MindVision or Hikvision
// camera is still reset.
void CameraCore::RestoreDefaultSettings()
{
    if (!cameraHost().cameraOpened(camera))
        return;
    const int s = slotOf(camera);
    WizardPara* edit = cameraHost().editRecord();
    switch (gCameraID) {
    case MAKER_MINDVISION: {
        using namespace mindvision;
        CameraStop();
        CameraLoadParameter(mindHandle, 255);
        // The factory team also took the resolution back: the centred crop as the open makes it
        // (here also for the 2592-wide sensor), and the colour set-up.
        MindResolution(false);
        MindColourSetup();
        CameraSetAeState(mindHandle, cameraHost().liveRecord().autoExposure != 0);
        CameraSetFrameSpeed(mindHandle, 0);
        if (edit) {
            double exposure = 0;
            CameraGetExposureTime(mindHandle, &exposure);
            edit->exposeTime[s] = int(std::trunc(exposure / 1000.0));
            int gain = 0, gmin = 0, gmax = 0;
            CameraGetAnalogGain(mindHandle, &gain);
            CameraGetAeAnalogGainRange(mindHandle, &gmin, &gmax);
            // Both ways cut the fraction, so a setting can come back one lower: on a range of
            // 0..100, 10 was written as 15, and 15 / 1.5625 gives 9.
            edit->adjustPlus[s] = ReadBack(gain, gmin, (gmax - gmin) * 0.015625);
            // A range narrower than its divisor has no step: the setting reads back as 0, the
            // value the setter then writes (the range's minimum).
            int v = 0;
            const tSdkCameraCapability& cap = mindCapability;
            CameraGetSharpness(mindHandle, &v);
            // Uses the same whole-number step as SetSharp, so a written setting comes back
            // unchanged: 30 on a range of 0..250 is 60, and 60 / 2 is 30.
            edit->sharp[s] = ReadBack(v, cap.sSharpnessRange.iMin,
                                      MindStep(cap.sSharpnessRange.iMin, cap.sSharpnessRange.iMax, 100));
            CameraGetContrast(mindHandle, &v);
            edit->contrast[s] = ReadBack(v, cap.sContrastRange.iMin,
                                         MindStep(cap.sContrastRange.iMin, cap.sContrastRange.iMax, 200));
            CameraGetGamma(mindHandle, &v);
            edit->gamma[s] = ReadBack(v, cap.sGammaRange.iMin, MindStep(cap.sGammaRange.iMin, cap.sGammaRange.iMax, 250));
        }
        CameraStart();
        // Stops, sets and restarts every open slot, not just this one; this replaces the speed 0
        // written above.
        CameraSetSpeed();
        break;
    }
    case MAKER_HIKVISION: {
        using namespace hikvision;
        CameraStop();
        // The selector names the set that the load command takes, so it has to be written first.
        MV_CC_SetEnumValue(hikHandle, "UserSetSelector", 0);
        MV_CC_SetCommandValue(hikHandle, "UserSetLoad");
        // Loading a set can change the pixel format, so the station's own is written again while
        // the stream is stopped, as the camera refuses the change during acquisition: raw Bayer
        // when both sensor and station are colour, else Mono8.
        MV_CC_SetEnumValue(hikHandle, "PixelFormat",
                           (gSensorColor && gisColor) ? PixelType_Gvsp_BayerRG8 : PixelType_Gvsp_Mono8);
        CameraStart();
        if (edit) {
            MVCC_FLOATVALUE f;
            MV_CC_GetFloatValue(hikHandle, "ExposureTime", &f);
            edit->exposeTime[s] = int(std::trunc(f.fCurValue / 1000.0f));
            MV_CC_GetGain(hikHandle, &f);
            edit->adjustPlus[s] = ReadBack(f.fCurValue, f.fMin, (f.fMax - f.fMin) * 0.015625f);
            MVCC_INTVALUE i;
            MV_CC_GetSharpness(hikHandle, &i);
            edit->sharp[s] = ReadBack(i.nCurValue, i.nMin, (float(i.nMax) - float(i.nMin)) / 100.0f);
            MV_CC_GetGamma(hikHandle, &f);
            edit->gamma[s] = ReadBack(f.fCurValue, f.fMin, (f.fMax - f.fMin) / 250.0f);
            // The contrast has no camera setting on this maker: it stays.
        }
        break;
    }
    case MAKER_V4L2:
        if (edit) {
            // 140 is filter contrast 0.8, 40 is gamma 1.684 and 0 switches the sharpening off.
            edit->contrast[s] = 140;
            edit->gamma[s] = 40;
            edit->sharp[s] = 0;
            BuildFilterTexts(*edit);  // the graph follows at the next change of one of the three
        }
        break;
    default: break;  // Daheng and uEye keep their settings
    }
}

// ---------------------------------------------------------------------------------------------
// Serial number

QByteArray CameraCore::CameraSerialText()
{
    // An empty result stands for no serial: camera closed, query failed or maker without one.
    if (!cameraHost().cameraOpened(camera))
        return QByteArray();
    switch (gCameraID) {
    case MAKER_UEYE: {
        ueye::CAMINFO info;
        if (ueye::is_GetCameraInfo(ueyeHandle, &info) != ueye::IS_SUCCESS)
            return QByteArray();
        // The length is bounded by the field, so a serial that fills it without a NUL is still
        // read correctly.
        return QByteArray(info.SerNo, int(strnlen(info.SerNo, sizeof info.SerNo)));
    }
    case MAKER_MINDVISION: {
        mindvision::BYTE sn[32] = {};
        mindvision::CameraReadSN(mindHandle, sn, 0);
        const char* p = reinterpret_cast<const char*>(sn);
        return QByteArray(p, int(strnlen(p, 31)));
    }
    case MAKER_HIKVISION: {
        // GigE cameras carry their serial in the device record (a field that need not end in a
        // NUL, so it is read only up to its size); USB cameras are bound by position.
        if (!hikDeviceInfo || hikDeviceInfo->nTLayerType != hikvision::MV_GIGE_DEVICE)
            return QByteArray();
        const auto& field = hikDeviceInfo->stGigEInfo.chSerialNumber;
        const char* p = reinterpret_cast<const char*>(field);
        const int n = int(strnlen(p, sizeof field));
        return QByteArray(p, n < 31 ? n : 31);
    }
    default: return QByteArray();
    }
}
