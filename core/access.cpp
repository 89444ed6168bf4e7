/*
 * Decides which access level a typed text grants, and prompts for one when an operation needs it.
 * JudgeEntry rates a text, trying the maintenance code before the user password of the live
 * record. The maintenance prefix is looked up in the settings file and compared through its hash.
 * MoJuWizard::CheckPassword and CheckRoot run the password box and then read accessLevel again,
 * which is how the result of the prompt reaches their callers.
 */
#include "core/access.h"

#include "core/mojuwizard.h"
#include "core/passwordhash.h"
#include "core/wizardpara.h"
#include "platform/clock.h"
#include "widgets/passwordbox.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#ifndef CLEARMOULD_FACTORY_MAINTENANCE_PREFIX
#error "the factory maintenance prefix comes from the build configuration (CLEARMOULD_MAINTENANCE_PREFIX)"
#endif

namespace accesslevel {

namespace {

const QString kPrefixKey = QStringLiteral("access/maintenancePrefix");

bool FourDigits(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}$"));
    return re.match(s).hasMatch();
}

void StorePrefixHash(QSettings& settings, const QByteArray& hash)
{
    settings.setValue(kPrefixKey, QString::fromLatin1(hash));
    settings.sync();
    // Done after sync, because until then the file may not exist.
    QFile::setPermissions(SettingsFile(), QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

QString SettingsFile() { return QStringLiteral("station.ini"); }

QByteArray MaintenancePrefixHash()
{
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    const QString stored = settings.value(kPrefixKey).toString();
    if (PasswordHash::isHashed(stored.toLatin1()))
        return stored.toLatin1();
    QByteArray hash;
    if (FourDigits(stored)) {
        hash = PasswordHash::make(stored.toLatin1());
    } else {
        if (!stored.isEmpty())
            qWarning() << "access: the maintenance prefix setting is not four digits; the factory value is used";
        hash = PasswordHash::make(QByteArrayLiteral(CLEARMOULD_FACTORY_MAINTENANCE_PREFIX));
    }
    StorePrefixHash(settings, hash);
    return hash;
}

bool IsMaintenanceCode(const QString& entry, bool withTime, const QDateTime& now)
{
    const int prefixLength = 4;
    QString prefix = entry;
    if (withTime) {
        // Length and time are compared first, so a mismatch ends here without reading the settings
        // or hashing. At 14:30 on 9 March the last six characters must be 030914.
        if (entry.size() != prefixLength + 6 || entry.right(6) != now.toString(QStringLiteral("MMddHH")))
            return false;
        prefix = entry.left(prefixLength);
    }
    if (prefix.size() != prefixLength)
        return false;
    return PasswordHash::verify(MaintenancePrefixHash(), prefix.toLatin1());
}

int JudgeEntry(const QString& entry, bool withTime)
{
    if (IsMaintenanceCode(entry, withTime, platform::now()))
        return ACCESS_ADVANCED;
    // The maintenance code above works without a parameter record; the user password needs one.
    if (!gpWPara)
        return ACCESS_UNLOGGED;
    return PasswordHash::VerifyUserPassword(*gpWPara, entry) ? ACCESS_PRIMARY : ACCESS_UNLOGGED;
}

}  // namespace accesslevel

int MoJuWizard::CheckPassword()
{
    if (!gpWPara || gpWPara->isPswUsed == 0)
        return ACCESS_ADVANCED;
    // Any level already reached is enough here, so the prompt appears only while nobody is logged
    // in.
    if (accessLevel != ACCESS_UNLOGGED)
        return accessLevel;
    if (gpPasswordBox)
        gpPasswordBox->exec();
    return accessLevel;
}

bool MoJuWizard::CheckRoot()
{
    // Unlike CheckPassword, primary access does not pass here and the password-use setting is not
    // consulted.
    if (accessLevel == ACCESS_ADVANCED)
        return true;
    if (gpPasswordBox)
        gpPasswordBox->exec();
    return accessLevel == ACCESS_ADVANCED;
}
