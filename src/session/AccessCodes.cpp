/*
 * Maps typed text to an access level by hashing it with SHA-256 and comparing the digest with two
 * stored digests.
 */
#include "session/AccessCodes.h"

#include <QCryptographicHash>

namespace accesscodes {

int levelFor(const QString &typed)
{
    static const QByteArray firstCode =
        QByteArray::fromHex("edfdf61e6753c1caf6d24c89207a0733e3e682a33798e36a2543a40a681c4923");
    static const QByteArray secondCode =
        QByteArray::fromHex("33f250171d74c89522bb57c9dd14ad7458b4ab96aaf9f96ec89c71e6e6baf1fb");
    // The text is hashed as UTF-8, so whatever the text holds is compared byte for byte.
    const QByteArray digest = QCryptographicHash::hash(typed.toUtf8(), QCryptographicHash::Sha256);
    if (digest == firstCode)
        return 2;
    if (digest == secondCode)
        return 1;
    return 0;
}

} // namespace accesscodes
