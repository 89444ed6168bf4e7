/*
 * Turns a clear password into a self-describing salted hash string and checks entries against it.
 * Making a hash joins prefix, iteration count, salt and derived key with '$'; checking splits the
 * string again, derives a key from the entry with the stored salt and count, and compares the two
 * keys.
 */
#include "core/passwordhash.h"

#include "core/wizardpara.h"

#include <QCryptographicHash>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace PasswordHash {

namespace {

// Applies to new hashes only: each stored value carries its own count, so changing this leaves
// older hashes verifiable.
constexpr int kIterations = 20000;
// Must stay a multiple of 4, because the salt is filled as 32-bit words (12 / 4 = 3).
constexpr int kSaltBytes = 12;
constexpr int kKeyBytes = 32;
const QByteArray kPrefix = QByteArrayLiteral("$p2$");
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray derive(const QByteArray& clear, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, clear, salt, iterations, kKeyBytes);
}

struct Parts {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool split(const QByteArray& stored, Parts* out)
{
    if (!stored.startsWith(kPrefix))
        return false;
    // The base64url alphabet has no '$', so a well-formed value gives exactly three fields.
    const QList<QByteArray> f = stored.mid(kPrefix.size()).split('$');
    if (f.size() != 3)
        return false;
    bool ok = false;
    const int it = f[0].toInt(&ok);
    if (!ok || it < 1 || it > 10000000)
        return false;
    // Without the abort flag, invalid characters would be skipped and a corrupted field could
    // still decode.
    const auto salt = QByteArray::fromBase64Encoding(f[1], kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(f[2], kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.size() < 8 || key.decoded.size() != kKeyBytes)
        return false;
    if (out)
        *out = {it, salt.decoded, key.decoded};
    return true;
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered over the full length, so the time taken doesn't show where the
    // first mismatch lies.
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

QByteArray make(const QByteArray& clear)
{
    if (clear.isEmpty())
        return {};
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    return kPrefix + QByteArray::number(kIterations) + '$' + salt.toBase64(kBase64) + '$'
        + derive(clear, salt, kIterations).toBase64(kBase64);
}

bool isHashed(const QByteArray& stored) { return split(stored, nullptr); }

bool verify(const QByteArray& stored, const QByteArray& entry)
{
    Parts p;
    if (!split(stored, &p))
        return sameBytes(stored, entry);  // an old clear value, rewritten hashed at the next save
    return sameBytes(derive(entry, p.salt, p.iterations), p.key);
}

bool VerifyUserPassword(const WizardPara& record, const QString& entry)
{
    // The length is capped at WP_TEXT - 1, so a field without a terminating null isn't read past
    // its end.
    return verify(QByteArray(record.password, int(qstrnlen(record.password, WP_TEXT - 1))), entry.toLatin1());
}

}  // namespace PasswordHash
