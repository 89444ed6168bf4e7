/*
 * Keeps the record texts as one row per number and one column per language; callers fill any %1
 * and %2 with arg().
 */
#include "run/cycletexts.h"

#include "core/messagetable.h"

namespace {

// Per language: zh_CN, en, zh_TW.
const char* const kTexts[][3] = {
    {"相机%1：无新图像，判为NG", "Camera %1: no new picture, judged NG", "相機%1：無新圖像，判為NG"},
    {"相机%1：相机不可用，判为NG", "Camera %1: camera unavailable, judged NG", "相機%1：相機不可用，判為NG"},
    {"IO链路未确认，结果判为NG", "IO link not confirmed, verdict judged NG", "IO鏈路未確認，結果判為NG"},
    {"相机%1：检测出错，判为NG", "Camera %1: inspection failed, judged NG", "相機%1：檢測出錯，判為NG"},
    {"IO板确认放行前IO链路故障，判为NG", "IO link fault before the board confirmed the release, judged NG",
     "IO板確認放行前IO鏈路故障，判為NG"},
    {"相机%1：检测%2未训练，判为NG", "Camera %1: detection %2 not trained, judged NG", "相機%1：檢測%2未訓練，判為NG"},
};

}  // namespace

// Rows are indexed by the TEXT_ values, so the table and that enum must keep the same order.
QString CycleText(int which)
{
    // Six rows exist, so 6 or -1 yields a null string.
    if (which < 0 || which >= int(sizeof kTexts / sizeof kTexts[0]))
        return QString();
    // A gLan of 3 would read past the row, hence the fallback.
    const int lang = (gLan >= 0 && gLan < 3) ? gLan : LANG_EN;
    return QString::fromUtf8(kTexts[which][lang]);
}
