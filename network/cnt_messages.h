#pragma once
// The bodies of the link's outbound messages, built from explicit inputs so that each can be
// checked key by key. JSON bodies are cJSON's formatted print; strings are UTF-8.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

struct param_roi;
class CammerSingleton;
class WizardPara;

namespace cntmsg {

// The run counters of the eight camera slots at one moment.
struct Counts {
    int all[8] = {};
    int fail[8] = {};
};
Counts ReadCounts();

// Sent in place of the user password: the password never leaves the station.
extern const char* const kPasswordMarker;

// 1: "device_id=..&operater=..&utc=..&description=.." (values as they are; the description may hold
// "&" and is the rest of the text).
QByteArray RecordForm(const QString& host, const QDateTime& time, const QString& level, const QString& text);
// 2: the parameter record, the language, counters and serial binding of the eight camera slots.
QByteArray ParamJson(const QString& host, const WizardPara& p, int lan, const Counts& counts,
                     const char (*serials)[100]);
// 8: the ROIs of detection `detect` of `set`.
QByteArray RoiJson(const QString& host, const CammerSingleton& set, int detect);
// 11: a deleted template.
QByteArray DelTempForm(const QString& host, int camera, int detect, const QString& name, qint64 utc,
                       const QString& operatorText);
// 15: NG video marker.
QByteArray NgVideoForm(const QString& host, int camera, const QString& product, int isng);
// 16: alarm message request.
QByteArray TelInfoForm(const QString& host, int detect, int ngCount, const QString& worker, const QString& mobile);
// 18: result of one inspection. Rows of cameras outside 0..numCamera-1 are skipped; rows of
// detections above 4 add only their camera.
QByteArray ResultJson(const QString& host, qint64 utc, int runState, int source, const WizardPara& p,
                      const QList<param_roi>& rows, bool result, int numCamera, const Counts& counts);
// 20: alarm released.
QByteArray CancelJson(const QString& host, qint64 bindUtc, qint64 utc, int resultState, const WizardPara& p);

// Texts of the result and release messages ("" for values without one).
const char* RunStateText(int runState);
const char* DetectMethodText(int source);
const char* ReleaseMethodText(int resultState);

// The text of a fixed text field of the parameter record (up to its first zero byte).
QString FieldText(const char* field);

}  // namespace cntmsg
