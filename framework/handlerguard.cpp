/*
 * RunHandler catches whatever a handler throws, FailureMessage rethrows it to pick the text by
 * type, and the error box shows the result.
 */
#include "framework/handlerguard.h"

#include "core/failure.h"
#include "framework/errorbox.h"

#include <new>

QString FailureMessage(std::exception_ptr failure)
{
    try {
        // The first matching clause wins, so bad_alloc must stand before its base std::exception;
        // the pointer must not be null.
        std::rethrow_exception(failure);
    } catch (const EFailure &failure) {
        return failure.Message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception &failure) {
        return QString::fromLocal8Bit(failure.what());
    } catch (...) {
        return QStringLiteral("Unexpected failure");
    }
}

void RunHandler(void (*body)(void *), void *context) noexcept
{
    QString message;
    try {
        body(context);
        return;
    } catch (...) {
        message = FailureMessage(std::current_exception());
    }
    TErrorBox::ShowFailure(message);
}
