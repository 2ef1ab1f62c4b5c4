// The converter the program carries inside itself.
#pragma once

#include <QByteArray>

namespace pictavia {

// The bytes of the built png2tiff executable. Throws Failure if the program
// was built without them.
QByteArray LoadConverterResource();

} // namespace pictavia
