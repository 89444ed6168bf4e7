#pragma once
// The stored form of the user password: a salted PBKDF2-SHA256 hash,
// "$p2$<iterations>$<salt>$<key>" (salt and key in unpadded base64url), 70 bytes, so it fits the
// record's 99-byte text field and PARAM.db as plain ASCII. A value without that form is an old
// clear password: it is still accepted, and the next save writes it hashed.
#include <QByteArray>
#include <QString>

class WizardPara;

namespace PasswordHash {

// Hash of `clear` with a fresh random salt. An empty password stays empty (no password set).
QByteArray make(const QByteArray& clear);
// True when `stored` has the hashed form.
bool isHashed(const QByteArray& stored);
// True when `entry` is the secret that `stored` stands for (a hash, or an old clear value). The
// user password is checked through VerifyUserPassword, which builds on this.
bool verify(const QByteArray& stored, const QByteArray& entry);

// The one check of an entry against the stored user password; nothing else reads
// `WizardPara::password` to compare it. True when `entry`, as typed (taken as Latin-1 bytes, the
// form the password change stores), is the password that `record`'s stored value stands for: a
// salted hash, or an old clear value. An empty stored password is matched by an empty entry only.
// Callers: the password prompt (entry against the record in force), the password change (a new
// password that verifies against the record in force is no change), the network link.
bool VerifyUserPassword(const WizardPara& record, const QString& entry);

}  // namespace PasswordHash
