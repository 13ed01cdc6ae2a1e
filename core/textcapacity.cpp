/*
 * Throws out of line, so the header needs no EFailure declaration.
 */
#include "core/textcapacity.h"

#include "core/failure.h"

namespace TextCapacity {

void Refuse()
{
    throw EFailure(QStringLiteral("Text exceeds memo capacity"));
}

} // namespace TextCapacity
