/*
 * Reads the converter's bytes from the Qt resource built into the program, and throws Failure when
 * that resource cannot be opened.
 */
#include "EmbeddedConverter.h"

#include "ErrorReport.h"

#include <QFile>

namespace pictavia {

QByteArray LoadConverterResource() {
    QFile resource(QStringLiteral(":/pictavia/png2tiff"));
    if (!resource.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Resource with identifier 101 not found"));
    return resource.readAll();
}

} // namespace pictavia
