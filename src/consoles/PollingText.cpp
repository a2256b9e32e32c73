#include "consoles/PollingText.h"

// Joins every used query in order, each wrapped as "@C=" text, an optional "V1", then "@D=1S".
QString composePollingText(const QVector<PollingQuery> &queries)
{
    QString text;
    for (const PollingQuery &q : queries) {
        if (!q.used)
            continue;
        text += QStringLiteral("@C=") + q.text;
        if (q.modbusCrc)
            text += QStringLiteral("V1");
        text += QStringLiteral("@D=1S");
    }
    return text;
}
