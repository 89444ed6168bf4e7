#pragma once
// The stored form of the user password: a salted PBKDF2-SHA256 hash,
// "$p2$<iterations>$<salt>$<key>" (salt and key in unpadded base64url), 70 bytes, so it fits the
// record's 99-byte text field and PARAM.db as plain ASCII. A value without that form is an old
// clear password: it is still accepted, and the next save writes it hashed.
#include <QByteArray>

namespace PasswordHash {

// Hash of `clear` with a fresh random salt. An empty password stays empty (no password set).
QByteArray make(const QByteArray& clear);
// True when `stored` has the hashed form.
bool isHashed(const QByteArray& stored);
// True when `entry` is the password `stored` stands for (hashed, or an old clear value).
bool verify(const QByteArray& stored, const QByteArray& entry);

}  // namespace PasswordHash
